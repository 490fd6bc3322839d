/*
 * Turns the text of a character column into one fixed-size C value picked by a target type code.
 * The narrow path reports the value's byte size through io_targetLength, parses into a local with
 * the shared Support parser, and copies that local to the target once the parse is known to have
 * worked. The wide path narrows its text and then runs the narrow path, so both follow the same
 * parsing rules. For integer, bit, date, time, timestamp and GUID targets the parse runs before
 * the null test, so a null target still gets its length and its errors.
 */
#include "Support/TypedDataWrapper/SqlToC/CharacterToValueFunctors.h"

#include "Support/KadroAssert.h"
#include "Support/TypedDataWrapper/Conversion/StringTypesConversion.h"
#include "Support/TypedDataWrapper/SqlToC/FixedCopyGuidFunctors.h"
#include "Support/TypedDataWrapper/SqlToC/NumericTypesConversion.h"

#include <climits>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        namespace SqlToC
        {
            namespace
            {
                /// The integer text into C integer type C through the shared parser, which knows T
                /// by the C++ type its instances are made for.
                template <typename C, typename T>
                void TextToInteger(const char* in_text, size_t in_length, void* io_target, int64_t& io_targetLength,
                                   IConversionListener& io_listener)
                {
                    // C and T may be distinct types of one width, such as long and long long where
                    // int64_t is long. Equal sizes mean the cast before Store changes the type and
                    // not the value.
                    static_assert(sizeof(C) == sizeof(T), "the same integer");
                    // Set before parsing, so the size is reported even when the text is malformed
                    // or io_target is null.
                    io_targetLength = sizeof(C);
                    // The parser posts to the watch, which is built on the caller's listener, so
                    // HasError can tell afterwards whether value may be stored.
                    ErrorWatch watch(io_listener);
                    T value = 0;
                    Support::StringTypesConversion::StringToInteger<T>(in_text, in_length, false, value, watch);
                    if (!watch.HasError() && (nullptr != io_target))
                    {
                        Store(io_target, static_cast<C>(value));
                    }
                }
            }

            // Each case either returns a helper's call or parses in its own block. The
            // using-declaration makes StringTypesConversion inside the body mean the shared
            // Support class, not the class this method belongs to. in_precision matters for
            // NUMERIC and TIMESTAMP, in_scale for NUMERIC alone.
            void StringTypesConversion::ConvertCharToValue(TDWType in_target, const char* in_text, int64_t in_length,
                                                           void* io_target, int64_t& io_targetLength,
                                                           int16_t in_precision, int16_t in_scale,
                                                           IConversionListener& io_listener)
            {
                using Support::StringTypesConversion;
                // A negative length must not reach the cast, where -1 would become the largest
                // size_t.
                const size_t length = static_cast<size_t>(NonNegative(in_length));
                switch (in_target)
                {
                // The code without a sign letter is read as signed, here and for SHORT and LONG
                // below.
                case TDW_C_STINYINT:
                case TDW_C_TINYINT:
                    return TextToInteger<int8_t, signed char>(in_text, length, io_target, io_targetLength, io_listener);
                case TDW_C_UTINYINT:
                    return TextToInteger<uint8_t, unsigned char>(in_text, length, io_target, io_targetLength,
                                                                 io_listener);
                case TDW_C_SSHORT:
                case TDW_C_SHORT:
                    return TextToInteger<int16_t, short>(in_text, length, io_target, io_targetLength, io_listener);
                case TDW_C_USHORT:
                    return TextToInteger<uint16_t, unsigned short>(in_text, length, io_target, io_targetLength,
                                                                   io_listener);
                // The 32-bit codes use int, because long has 8 bytes on many platforms and would
                // fail the size check in TextToInteger.
                case TDW_C_SLONG:
                case TDW_C_LONG:
                    return TextToInteger<int32_t, int>(in_text, length, io_target, io_targetLength, io_listener);
                case TDW_C_ULONG:
                    return TextToInteger<uint32_t, unsigned int>(in_text, length, io_target, io_targetLength,
                                                                 io_listener);
                case TDW_C_SBIGINT:
                    return TextToInteger<int64_t, long long>(in_text, length, io_target, io_targetLength, io_listener);
                case TDW_C_UBIGINT:
                    return TextToInteger<uint64_t, unsigned long long>(in_text, length, io_target, io_targetLength,
                                                                       io_listener);
                case TDW_C_FLOAT:
                case TDW_C_DOUBLE:
                    // One helper serves both widths; the last argument is true for DOUBLE and
                    // false for FLOAT.
                    return StringTypesConversion::ConvertCharToApproxNum(in_text, length, io_target, io_targetLength,
                                                                         io_listener, TDW_C_DOUBLE == in_target);
                case TDW_C_BIT:
                {
                    io_targetLength = 1;
                    ErrorWatch watch(io_listener);
                    unsigned char bit = 0;
                    // The bit goes through a local, so a failed parse leaves the caller's byte as
                    // it was.
                    StringTypesConversion::ConvertCharToBit(in_text, length, bit, watch);
                    if (!watch.HasError() && (nullptr != io_target))
                    {
                        Store(io_target, bit);
                    }
                    return;
                }
                case TDW_C_NUMERIC:
                {
                    io_targetLength = C_NUMERIC_SIZE;
                    TDWExactNumericType value;
                    const char* first = nullptr;
                    const char* last = nullptr;
                    // The return value, not an ErrorWatch, decides here whether value is usable,
                    // so the caller's listener is passed directly. first and last are outputs the
                    // parser asks for and are not read afterwards.
                    if (StringTypesConversion::DoConvertCharToSqlExactNumeric(in_text, length, value, io_listener,
                                                                              first, last))
                    {
                        // Parsing and fitting are two steps: the text becomes an exact numeric
                        // first, and the requested precision and scale are applied to that.
                        NumericTypesConversion::ConvertToExactNumeric(value, io_target, in_precision, in_scale,
                                                                      io_listener);
                    }
                    return;
                }
                case TDW_C_TYPE_DATE:
                {
                    io_targetLength = sizeof(CDate);
                    ErrorWatch watch(io_listener);
                    CDate date = {0, 0, 0};
                    StringTypesConversion::StringToDate(in_text, length, false, date.m_year, date.m_month, date.m_day,
                                                        watch);
                    if (!watch.HasError() && (nullptr != io_target))
                    {
                        Store(io_target, date);
                    }
                    return;
                }
                case TDW_C_TYPE_TIME:
                {
                    io_targetLength = sizeof(CTime);
                    ErrorWatch watch(io_listener);
                    CTime time = {0, 0, 0};
                    // The parser returns a fraction, but the stored CTime is filled from hour,
                    // minute and second, so the fraction is received and dropped.
                    uint32_t fraction = 0;
                    StringTypesConversion::StringToTime(in_text, length, false, 0, time.m_hour, time.m_minute,
                                                        time.m_second, fraction, watch);
                    if (!watch.HasError() && (nullptr != io_target))
                    {
                        Store(io_target, time);
                    }
                    return;
                }
                case TDW_C_TYPE_TIMESTAMP:
                {
                    io_targetLength = sizeof(CTimestamp);
                    ErrorWatch watch(io_listener);
                    TDWTimestamp timestamp;
                    // Unlike the date and time cases, this one passes the caller's precision to
                    // the parser.
                    StringTypesConversion::StringToTimestamp(in_text, length, false, in_precision, &timestamp, watch);
                    if (!watch.HasError() && (nullptr != io_target))
                    {
                        Store(io_target, timestamp);
                    }
                    return;
                }
                default:
                {
                    // Every target without a case of its own lands here, so a new type code needs
                    // its own case above or it would be parsed as a GUID.
                    KD_ASSERT(TDW_C_GUID == in_target);
                    TDWGuid guid;
                    int64_t guidLength = 0;
                    // The parser's own length goes to a local, since the length reported for a
                    // GUID is the fixed 16 set below.
                    StringTypesConversion::ConvertCharToSqlGuid(in_text, length, guid, guidLength, io_listener);
                    io_targetLength = 16;
                    // IsSet takes the place of the error watch: a text that gave no GUID leaves
                    // the target untouched.
                    if (guid.IsSet() && (nullptr != io_target))
                    {
                        int64_t ignored = 0;
                        GuidTypesConversion::ConvertGuidToGuid(guid, io_target, ignored);
                    }
                    return;
                }
                }
            }

            // in_length counts bytes, not characters. The text is narrowed into a temporary buffer
            // that lives until ConvertCharToValue has returned.
            void StringTypesConversion::ConvertWCharToValue(TDWType in_target, const void* in_text, int64_t in_length,
                                                            EncodingType in_encoding, void* io_target,
                                                            int64_t& io_targetLength, int16_t in_precision,
                                                            int16_t in_scale, IConversionListener& io_listener)
            {
                // Integers and GUID set their length once the text is narrowed, the others at once
                // (FLOAT and DOUBLE never).
                const bool lengthFirst = !IsCInteger(in_target) && (TDW_C_GUID != in_target) &&
                                         (TDW_C_FLOAT != in_target) && (TDW_C_DOUBLE != in_target);
                // With the length set here, a failed narrowing still reports it. For the excluded
                // types such a failure leaves the caller's length unchanged.
                if (lengthFirst)
                {
                    // TIME shares the last arm with DATE; once the text is narrowed,
                    // ConvertCharToValue sets the length again from sizeof(CTime).
                    io_targetLength = (TDW_C_BIT == in_target)              ? 1
                                      : (TDW_C_NUMERIC == in_target)        ? C_NUMERIC_SIZE
                                      : (TDW_C_TYPE_TIMESTAMP == in_target) ? int64_t(sizeof(CTimestamp))
                                                                            : int64_t(sizeof(CDate));
                }
                const int64_t unit = CodeUnitBytes(in_encoding);
                // The division drops an incomplete last unit: with two-byte units, 11 bytes give 5
                // units and 10 bytes are read.
                const int64_t units = NonNegative(in_length) / unit;
                std::vector<char> narrow;
                size_t narrowLength = 0;
                // The strict comparison keeps units + 1, the buffer size below, within INT_MAX.
                bool narrowed = units < INT_MAX;
                if (narrowed)
                {
                    // The extra element keeps the vector non-empty, so data() points at real
                    // storage even for an empty text.
                    narrow.resize(static_cast<size_t>(units) + 1);
                    narrowed = Support::StringTypesConversion::NarrowWideText(in_text, units * unit, in_encoding,
                                                                              narrow.data(), narrowLength);
                }
                // Text that is too long and text that cannot be narrowed end in the same error,
                // with the target unwritten.
                if (!narrowed)
                {
                    io_listener.Post(*ConversionResult::MAKE_INVALID_CHAR_VAL_FOR_CAST());
                    return;
                }
                ConvertCharToValue(in_target, narrow.data(), static_cast<int64_t>(narrowLength), io_target,
                                   io_targetLength, in_precision, in_scale, io_listener);
            }
        }
    }
}
