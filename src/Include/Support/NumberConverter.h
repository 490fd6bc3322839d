#ifndef KADRO_SUPPORT_NUMBERCONVERTER_H
#define KADRO_SUPPORT_NUMBERCONVERTER_H

#include "Support/kadro_wstring.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Kadro
{
    namespace Support
    {
        /// Integers and floating-point values to and from plain decimal text.
        class NumberConverter
        {
        public:
            /// 1 at the codes of the digits 0 to 9.
            static const unsigned char s_isDigitLookupTable[256];

            /// Right-aligned into the caller's buffer (terminator in its last byte); returns the
            /// text's first character. Throws when the text does not fit.
            template <typename T>
            static char* ConvertToString(T in_value, unsigned short in_bufferLength, char* io_buffer);

            static char* ConvertUInt32ToString(unsigned int in_value, unsigned short in_bufferLength, char* io_buffer)
            {
                return ConvertToString<unsigned int>(in_value, in_bufferLength, io_buffer);
            }

            template <typename T>
            static kadro_wstring ConvertToWString(T in_value);

            static kadro_wstring ConvertInt8ToWString(signed char in_value);
            static kadro_wstring ConvertInt16ToWString(short in_value);
            static kadro_wstring ConvertInt32ToWString(int in_value);
            static kadro_wstring ConvertInt64ToWString(long long in_value);
            static kadro_wstring ConvertIntNativeToWString(long long in_value);
            static kadro_wstring ConvertUInt16ToWString(unsigned short in_value);
            static kadro_wstring ConvertUInt32ToWString(unsigned int in_value);
            static kadro_wstring ConvertUInt64ToWString(unsigned long long in_value);
            static kadro_wstring ConvertUIntNativeToWString(unsigned long long in_value);
            static std::string ConvertInt32ToString(int in_value);
            static std::string ConvertUInt16ToString(unsigned short in_value);
            static std::string ConvertUInt32ToString(unsigned int in_value);

            // Parsers: in_strict true fails on any non-digit, false stops at it.
            static short ConvertStringToInt16(char const* in_value, size_t in_length, bool in_strict);
            static short ConvertWStringToInt16(kadro_wstring const& in_value, bool in_strict);
            static int ConvertStringToInt32(char const* in_value, bool in_strict);
            static int ConvertStringToInt32(std::string const& in_value, bool in_strict);
            static int ConvertWStringToInt32(kadro_wstring const& in_value, bool in_strict);
            static long long ConvertWStringToIntNative(kadro_wstring const& in_value, bool in_strict);
            static unsigned short ConvertStringToUInt16(char const* in_value, bool in_strict);
            static unsigned short ConvertStringToUInt16(std::string const& in_value, bool in_strict);
            static unsigned short ConvertWStringToUInt16(kadro_wstring const& in_value, bool in_strict);
            static unsigned int ConvertStringToUInt32(char const* in_value, size_t in_length, bool in_strict);
            static unsigned int ConvertStringToUInt32(std::string const& in_value, bool in_strict);
            static unsigned int ConvertWStringToUInt32(kadro_wstring const& in_value, bool in_strict);
            static unsigned long long ConvertStringToUInt64(char const* in_value, bool in_strict);
            static unsigned long long ConvertStringToUIntNative(std::string const& in_value, bool in_strict);
            static unsigned long long ConvertWStringToUIntNative(kadro_wstring const& in_value, bool in_strict);

            /// For column text the server produced: only digits may follow the optional sign;
            /// the range is tested, the characters are not.
            template <typename T>
            static T ConvertStringToIntegerTypeUnsafe(char const* in_value, size_t in_length);

            /// Decimal digits of the absolute value; 1 for zero.
            template <typename T>
            static unsigned char GetNumberOfDigits(T in_value);

            // Floating point: 7 significant digits for float, 15 for double; "NaN", "INFINITY",
            // "-INFINITY" for the non-finite values. The buffer holds at least 25 bytes.
            static size_t ConvertDouble32ToCharArray(float in_value, char* out_buffer);
            static size_t ConvertDouble64ToCharArray(double in_value, char* out_buffer);

            /// Parses decimal text or the words; on a failure without throwing the result is 0 and
            /// *out_failed (when given) is true.
            template <typename T>
            static T ConvertStringToFloatingPoint(char const* in_source, size_t in_length, bool in_throwOnError,
                                                  bool* out_failed = nullptr);

            template <typename T>
            static T ConvertStringToType(char const* in_source, size_t in_length, bool in_throwOnError);

            static bool IsNan(double const& in_value);
            static bool IsNan(float const& in_value);

        private:
            static double ConvertStringToDoubleImpl(char const* in_source, size_t in_length, bool in_throwOnError,
                                                    bool* out_failed);

            NumberConverter() = delete;
        };

        /// Narrows a length to int; the number-cast error when it does not fit.
        template <typename To, typename From>
        To kadro_number_cast_throw(From in_value, char const* in_context, char const* in_file, int in_line);

        template <>
        int kadro_number_cast_throw<int, unsigned long>(unsigned long in_value, char const* in_context,
                                                        char const* in_file, int in_line);

        namespace Impl
        {
            template <typename T>
            std::string SourceToStr(T in_value);

            /// Traces and throws the number-cast error (key "NumberCastError").
            [[noreturn]] void ThrowNumberCastException(char const* in_functionName, int in_line,
                                                       char const* in_sourceValue, char const* in_sourceType,
                                                       char const* in_destinationType, char const* in_fileName,
                                                       char const* in_failedCheck);
        }

        /// Words of the non-finite values, printed and accepted when parsing.
        extern const std::string POS_INF_STR;
        extern const std::string NEG_INF_STR;
        extern const std::string NAN_STR;
        extern const kadro_wstring POS_INF_WSTR;
        extern const kadro_wstring NEG_INF_WSTR;
        extern const kadro_wstring NAN_WSTR;
    }
}

/// Prints a double with in_precision (at most 15) digits; returns the text's length.
int modp_dtoa3(char* out_buffer, unsigned short in_precision, double in_value);

/// Fast decimal parser. With a length: on entry the text's length, on return the characters
/// consumed, or -1 when no number was found.
double atod(char const* in_text, int32_t* io_length);

/// The double nearest to the decimal number at the start of the NUL-terminated text.
double kadro_strtod(char const* in_text, char** out_end);

#endif
