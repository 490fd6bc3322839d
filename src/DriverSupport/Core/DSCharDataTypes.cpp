/*
 * Converts between character text and typed values: bits, floating-point and exact numbers, GUIDs,
 * times and day-second intervals. Each traits type pairs Parse, which reads a value from text
 * bounded by a length, with Render, which writes the value into the owned text of a
 * DSCharBaseDataType. The Render methods reserve a buffer, fill it and then set its length without
 * the terminator, except that exact numerics hand over a finished array. Shared helpers write
 * zero-filled fields and clock text, and rewrite floating-point text that would lose digits.
 */
#include "DriverSupport/DSCharDataTypes.h"

#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"
#include "Support/ProductException.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace Kadro
{
    namespace DriverSupport
    {
        using namespace Kadro::Support;

        namespace
        {
            // Text buffer sizes, terminator included.
            constexpr uint32_t BIT_TEXT_SIZE = 2;
            // Nine digits in "%.*g" need at most 15 characters: sign, nine digits, point and a
            // four-character exponent.
            constexpr uint32_t REAL_TEXT_SIZE = 25;
            // Seventeen digits need at most 24 characters, with a sign, a point and an exponent
            // such as e-308, plus the terminator.
            constexpr uint32_t DOUBLE_TEXT_SIZE = 26;
            // Thirty-two hexadecimal digits, four hyphens and the terminator.
            constexpr uint32_t GUID_TEXT_SIZE = 37;
            constexpr uint32_t TIME_TEXT_SIZE = 9;
            constexpr uint32_t TIME_TEXT_LENGTH = 8;
            // Sign, ten day digits, blank, "HH:MM:SS", point and terminator around the fraction:
            // two more than precision + 20, which a negative ten-digit day count with a fraction
            // would outgrow.
            constexpr uint32_t INTERVAL_TEXT_OVERHEAD = 22;

            /// The value right-aligned in in_width digits, zero-filled, followed by a NUL at
            /// io_text[in_width]; a value with more digits raises the number converter's error.
            void WriteZeroFilled(char* io_text, uint32_t in_value, uint16_t in_width)
            {
                if (0 == in_width)
                {
                    // No place at all: the converter's own error, which it cannot be asked for
                    // with a field this small.
                    KDTHROW(NumberConversionInvalidDataException(kadro_wstring("NumToStrConvFailed")));
                }
                // The converter writes only the value's own digits, so the places before them must
                // hold zeros already. 7 in width 2 becomes "07", with the NUL at index 2; the size
                // passed is one more than the width to count that NUL.
                std::memset(io_text, '0', in_width);
                NumberConverter::ConvertToString<unsigned int>(in_value, static_cast<unsigned short>(in_width + 1),
                                                               io_text);
            }

            /// "HH:MM:SS" at io_text, NUL-terminated; returns the characters written.
            uint32_t WriteClock(char* io_text, uint32_t in_hour, uint32_t in_minute, uint32_t in_second)
            {
                // Each field ends with a NUL where the next colon belongs, so the parts must be
                // written left to right. 9, 5 and 7 give "09:05:07"; the NUL of the seconds ends
                // the text. An hour of 100 has too many digits and raises the converter's error.
                WriteZeroFilled(io_text, in_hour, 2);
                io_text[2] = ':';
                WriteZeroFilled(io_text + 3, in_minute, 2);
                io_text[5] = ':';
                WriteZeroFilled(io_text + 6, in_second, 2);
                return 8;
            }

            /// The text of a finite value, when its short form (7 or 15 significant digits) reads back
            /// as another value, written again with in_digits digits (9 for a float, 17 for a
            /// double: enough for any value), so that a value sent as text reaches the server whole.
            /// A negative zero is another value too: the short form drops its sign.
            template <typename T>
            size_t ExactFloatingText(T in_value, char* io_text, size_t in_length, size_t in_size, int in_digits)
            {
                // Infinities and NaN have no digits to restore, and NaN would fail the comparison
                // below each time.
                if (!std::isfinite(in_value))
                {
                    return in_length;
                }
                T const read = NumberConverter::ConvertStringToFloatingPoint<T>(io_text, in_length, false);
                // -0.0 == 0.0 is true, hence the separate sign test.
                if ((in_value == read) && (std::signbit(in_value) == std::signbit(read)))
                {
                    return in_length;
                }
                // The float 16777216 in 7 digits reads back as 16777220, so it is written again as
                // "16777216". The double 0.1 + 0.2 needs 17 digits, "0.30000000000000004", since
                // 15 give 0.3. in_size must have room for the whole result, because snprintf
                // returns the full length even when it cuts the text.
                int const length = std::snprintf(io_text, in_size, "%.*g", in_digits, static_cast<double>(in_value));
                return static_cast<size_t>(length);
            }

            uint16_t FractionDigits(SqlTypeMetadata const* in_metadata)
            {
                int16_t const precision = (nullptr == in_metadata) ? 0 : in_metadata->GetPrecision();
                return (precision < 0) ? 0 : static_cast<uint16_t>(precision);
            }
        }

        void DSCharBitTraits::Parse(ValueType& out_value, char const* in_text, uint32_t in_length,
                                    SqlTypeMetadata const*)
        {
            out_value = ((in_length > 0) && ('0' == in_text[0])) ? 0 : 1;
        }

        void DSCharBitTraits::Render(ValueType const& in_value, SqlTypeMetadata const*, DSCharBaseDataType& io_owner)
        {
            char* text = io_owner.ReserveOwnedText(BIT_TEXT_SIZE);
            text[0] = (0 == in_value) ? '0' : '1';
            text[1] = '\0';
            io_owner.SetOwnedTextLength(1);
        }

        void DSCharRealTraits::Parse(ValueType& out_value, char const* in_text, uint32_t in_length,
                                     SqlTypeMetadata const*)
        {
            out_value = NumberConverter::ConvertStringToFloatingPoint<float>(in_text, in_length, true);
        }

        void DSCharRealTraits::Render(ValueType const& in_value, SqlTypeMetadata const*, DSCharBaseDataType& io_owner)
        {
            char* text = io_owner.ReserveOwnedText(REAL_TEXT_SIZE);
            size_t length = NumberConverter::ConvertDouble32ToCharArray(in_value, text);
            // The short text stays when it reads back as the same float, so 0.1 is sent in its
            // short form and not as 0.100000001.
            length = ExactFloatingText(in_value, text, length, REAL_TEXT_SIZE, 9);
            io_owner.SetOwnedTextLength(static_cast<uint32_t>(length));
        }

        void DSCharDoubleTraits::Parse(ValueType& out_value, char const* in_text, uint32_t in_length,
                                       SqlTypeMetadata const*)
        {
            out_value = NumberConverter::ConvertStringToFloatingPoint<double>(in_text, in_length, true);
        }

        void DSCharDoubleTraits::Render(ValueType const& in_value, SqlTypeMetadata const*, DSCharBaseDataType& io_owner)
        {
            char* text = io_owner.ReserveOwnedText(DOUBLE_TEXT_SIZE);
            size_t length = NumberConverter::ConvertDouble64ToCharArray(in_value, text);
            length = ExactFloatingText(in_value, text, length, DOUBLE_TEXT_SIZE, 17);
            io_owner.SetOwnedTextLength(static_cast<uint32_t>(length));
        }

        void DSCharExactNumericTraits::Parse(ValueType& out_value, char const* in_text, uint32_t in_length,
                                             SqlTypeMetadata const*)
        {
            out_value.Set(in_text, in_length, true);
        }

        void DSCharExactNumericTraits::Render(ValueType const& in_value, SqlTypeMetadata const*,
                                              DSCharBaseDataType& io_owner)
        {
            size_t length = 0;
            // The array comes ready made from ToCharArray; the unique_ptr holds it until
            // AdoptText, whose owner later frees it with delete[]. The capacity counts the
            // terminator, the length does not.
            std::unique_ptr<char[]> text(in_value.ToCharArray(length, true));
            uint32_t const textLength = static_cast<uint32_t>(length);
            io_owner.AdoptText(text.release(), textLength, textLength + 1);
        }

        void DSCharGuidTraits::Parse(ValueType& out_value, char const* in_text, uint32_t in_length,
                                     SqlTypeMetadata const*)
        {
            out_value.Set(in_text, in_length, true);
        }

        void DSCharGuidTraits::Render(ValueType const& in_value, SqlTypeMetadata const*, DSCharBaseDataType& io_owner)
        {
            char* text = io_owner.ReserveOwnedText(GUID_TEXT_SIZE);
            in_value.ToCharArray(text, true);
            io_owner.SetOwnedTextLength(GUID_TEXT_SIZE - 1);
        }

        // "12:34:56.789" is read as "12:34:56"; "12:34" passes its own length of 5.
        void DSCharTimeTraits::Parse(ValueType& out_value, char const* in_text, uint32_t in_length,
                                     SqlTypeMetadata const*)
        {
            // Hours, minutes and seconds only; never past the end of a shorter text.
            out_value.Set(in_text, std::min(in_length, TIME_TEXT_LENGTH), true);
        }

        void DSCharTimeTraits::Render(ValueType const& in_value, SqlTypeMetadata const*, DSCharBaseDataType& io_owner)
        {
            char* text = io_owner.ReserveOwnedText(TIME_TEXT_SIZE);
            io_owner.SetOwnedTextLength(WriteClock(text, in_value.m_hour, in_value.m_minute, in_value.m_second));
        }

        void DSCharIntervalDaySecondTraits::Parse(ValueType& out_value, char const* in_text, uint32_t in_length,
                                                  SqlTypeMetadata const*)
        {
            // Bounded by the length: an attached text has no terminator.
            out_value.Set(in_text, in_length, true);
        }

        // A negative value of 3 days, 04:05:06 and fraction 7 with precision 3 becomes "-3
        // 04:05:06.007", 15 characters in a buffer of 25. The length stays 0, as ReserveOwnedText
        // left it, until the end, so an error on the way leaves an empty text and not a partial
        // one.
        void DSCharIntervalDaySecondTraits::Render(ValueType const& in_value, SqlTypeMetadata const* in_metadata,
                                                   DSCharBaseDataType& io_owner)
        {
            uint16_t const digits = FractionDigits(in_metadata);
            char* text = io_owner.ReserveOwnedText(digits + INTERVAL_TEXT_OVERHEAD);
            uint32_t length = 0;
            if (in_value.m_isNegative)
            {
                text[length++] = '-';
            }
            unsigned char const dayDigits = NumberConverter::GetNumberOfDigits<unsigned int>(in_value.m_day);
            // The field size counts a NUL, which the blank after the days then overwrites.
            NumberConverter::ConvertToString<unsigned int>(in_value.m_day, static_cast<unsigned short>(dayDigits + 1),
                                                           text + length);
            length += dayDigits;
            text[length++] = ' ';
            length += WriteClock(text + length, in_value.m_hour, in_value.m_minute, in_value.m_second);
            // A zero fraction is left out with its point. Otherwise it counts units of the last
            // fraction digit: 5 with precision 3 is ".005". With precision 0 a fraction other than
            // 0 raises the error in WriteZeroFilled.
            if (0 != in_value.m_fraction)
            {
                text[length++] = '.';
                WriteZeroFilled(text + length, in_value.m_fraction, digits);
                length += digits;
            }
            io_owner.SetOwnedTextLength(length);
        }
    }
}
