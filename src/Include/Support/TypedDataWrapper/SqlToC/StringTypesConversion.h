#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_STRINGTYPESCONVERSION_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_STRINGTYPESCONVERSION_H

// Text read as a value or copied as text: the integer parser of character sources, the
// narrowing of wide text to one byte a code unit, and the copy of text into a buffer of the same
// encoding, cut at a whole code unit and terminated.

#include "Support/EncodingType.h"
#include "Support/TypedDataWrapper/SqlToC/SqlToCFrame.h"

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        namespace SqlToC
        {
            class StringTypesConversion
            {
            public:
                /// Text of code units of N bytes into a buffer of in_bufferLength bytes of the same
                /// encoding. With room for the value and a terminator it is copied whole; else the
                /// whole code units that fit before a terminator are copied and 01004 is posted
                /// (TRUNCATION_IS_ERROR posts 22001 instead and writes nothing). A buffer below one
                /// code unit receives nothing. The length out is the whole value's, in bytes.
                template <int N, bool TERMINATE, bool TRUNCATION_IS_ERROR>
                static void CharIdenticalHelper(const void* in_source, int64_t in_sourceLength, void* io_target,
                                                int64_t in_bufferLength, int64_t& out_targetLength,
                                                IConversionListener& io_listener)
                {
                    static_assert((1 == N) || (2 == N) || (4 == N), "code units of 1, 2 or 4 bytes");
                    const int64_t length = Capacity(in_sourceLength);
                    out_targetLength = length;
                    if (nullptr == io_target)
                    {
                        return;
                    }
                    const int64_t buffer = Capacity(in_bufferLength);
                    const int64_t terminator = TERMINATE ? N : 0;
                    int64_t copied = length;
                    if (buffer < length + terminator)
                    {
                        if (TRUNCATION_IS_ERROR)
                        {
                            io_listener.Post(*ConversionResult::MAKE_STRING_TRUNCATION_ERR());
                            return;
                        }
                        PostStringTruncation(io_listener);
                        if (buffer < terminator)
                        {
                            return;
                        }
                        copied = ((buffer - terminator) / N) * N;
                    }
                    std::memcpy(io_target, in_source, static_cast<size_t>(copied));
                    if (TERMINATE)
                    {
                        std::memset(static_cast<char*>(io_target) + copied, 0, N);
                    }
                }

                /// Decimal text (blanks around it trimmed) into integer type T, into the target or a
                /// scratch value when it is null. Empty text and text that is not a number are
                /// 22018; the infinity words and NaN, and values outside T, are 22003; a dropped
                /// non-zero fraction is 01S07 by sign (22001 when strict).
                template <typename T>
                static void StringToInteger(const char* in_text, int64_t in_length, bool in_strict, void* io_target,
                                            IConversionListener& io_listener)
                {
                    int64_t value = 0;
                    uint64_t unsignedValue = 0;
                    if (!ParseInteger(in_text, in_length, in_strict, std::is_signed<T>::value, sizeof(T) * 8, value,
                                      unsignedValue, io_listener))
                    {
                        return;
                    }
                    if (nullptr != io_target)
                    {
                        Store(io_target,
                              std::is_signed<T>::value ? static_cast<T>(value) : static_cast<T>(unsignedValue));
                    }
                }

                /// Wide text narrowed to one byte a code unit (a character above 255 is 22018,
                /// nothing written, the length left as it was), then StringToInteger.
                template <typename T>
                static void ConvertWCharToCNum(const void* in_source, int64_t in_length, void* io_target,
                                               int64_t& io_targetLength, EncodingType in_encoding,
                                               IConversionListener& io_listener)
                {
                    std::vector<char> narrow;
                    if (!NarrowWideText(in_source, in_length, in_encoding, narrow, io_listener))
                    {
                        return;
                    }
                    io_targetLength = sizeof(T);
                    StringToInteger<T>(narrow.data(), static_cast<int64_t>(narrow.size()), false, io_target,
                                       io_listener);
                }

                /// Wide text as one byte a code unit into out_text (no terminator); posts 22018 and
                /// answers false when a code unit holds a character above 255.
                static bool NarrowWideText(const void* in_source, int64_t in_length, EncodingType in_encoding,
                                           std::vector<char>& out_text, IConversionListener& io_listener);

                /// Text without the blanks around it; out_length 0 when only blanks remain.
                static const char* TrimBlanks(const char* in_text, int64_t in_length, int64_t& out_length);

            private:
                /// The integer steps for a type of in_bits bits: the value in out_signed (signed
                /// types) or out_unsigned; false after posting a result that ends the conversion.
                static bool ParseInteger(const char* in_text, int64_t in_length, bool in_strict, bool in_isSigned,
                                         unsigned int in_bits, int64_t& out_signed, uint64_t& out_unsigned,
                                         IConversionListener& io_listener);
            };
        }
    }
}

#endif
