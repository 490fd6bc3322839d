/*
 * Turns an exact numeric into text, a bit, an ODBC numeric structure, a single-field interval or a
 * fixed byte image. Text and bit conversion are handed to the general numeric conversions, with a
 * wrapped listener or a marker value showing how the call went. The structure and interval paths
 * work in a local object and copy it out once it is filled, so a null target still gets the checks
 * and messages. Sign-dependent messages take their direction from the source value.
 */
#include "Support/TypedDataWrapper/SqlToC/NumericTypesConversion.h"

#include "Support/ConversionUtilities.h"
#include "Support/TypedDataWrapper/Conversion/NumericTypesConversion.h"

#include <cstring>
#include <memory>
#include <sqltypes.h>

namespace Kadro
{
    namespace Support
    {
        namespace SqlToC
        {
            // The conversions copy sizeof(SQL_NUMERIC_STRUCT) bytes but callers are told
            // C_NUMERIC_SIZE, so the two must agree.
            static_assert(sizeof(SQL_NUMERIC_STRUCT) == C_NUMERIC_SIZE, "the ODBC numeric layout");

            namespace
            {
                /// Forwards every result and notes the ones a caller reacts to.
                class WatchingListener : public IConversionListener
                {
                public:
                    explicit WatchingListener(IConversionListener& io_listener) : m_listener(io_listener) {}

                    void Post(const ConversionResult& in_result) override
                    {
                        // Once set the flag stays set, so a later result of another kind does not
                        // hide an earlier truncation.
                        m_truncated = m_truncated || (CONV_STRING_TRUNCATION == in_result.GetConversionState());
                        m_listener.Post(in_result);
                    }

                    bool m_truncated = false;

                private:
                    // Held by reference: the wrapped listener must outlive this object, which
                    // therefore suits a local variable.
                    IConversionListener& m_listener;
                };
            }

            // Gives the length in characters, without a terminator, of the full text of the value.
            // It has to follow the same leading-zero and zero-truncation switches as the text
            // conversion, or the length reported for a cut text would not match.
            int64_t NumericTypesConversion::TextLength(const TDWExactNumericType& in_value)
            {
                const bool leadingZero = ConversionUtilities::s_keepNumstringLeadingZero;
                if (in_value.IsZero())
                {
                    // Zero is "0", or the point and scale zeros (a 0 first with the switch).
                    const int64_t scale = in_value.GetScale();
                    // At scale 2 a zero is ".00", 3 characters, or "0.00", 4 characters, with the
                    // leading zero switched on. Truncated zeros and scales of 0 or less give 1.
                    return (ConversionUtilities::s_numstringTruncateZero || (scale <= 0))
                               ? 1
                               : (leadingZero ? 1 : 0) + 1 + scale;
                }
                size_t length = 0;
                // For other values the text is really produced, just to be measured, and freed on
                // return.
                const std::unique_ptr<char[]> text(in_value.ToCharArray(length, leadingZero));
                return static_cast<int64_t>(length);
            }

            void NumericTypesConversion::ConvertToText(const TDWExactNumericType& in_value, void* io_target,
                                                       int64_t& io_targetLength, bool in_isWide,
                                                       EncodingType in_encoding, IConversionListener& io_listener)
            {
                WatchingListener watching(io_listener);
                char* target = static_cast<char*>(io_target);
                if (in_isWide)
                {
                    Support::NumericTypesConversion::ConvertExactNumericToWChar(&in_value, 0, target, io_targetLength,
                                                                                in_encoding, watching, true);
                }
                else
                {
                    Support::NumericTypesConversion::ConvertExactNumericToChar(&in_value, 0, target, io_targetLength,
                                                                               watching, true);
                }
                if (watching.m_truncated)
                {
                    // A cut text reports the length of the whole value.
                    io_targetLength = TextLength(in_value) * (in_isWide ? CodeUnitBytes(in_encoding) : 1);
                }
            }

            void NumericTypesConversion::ConvertToBit(const TDWExactNumericType& in_value, void* io_target,
                                                      int64_t& io_targetLength, IConversionListener& io_listener)
            {
                io_targetLength = 1;
                // Neither 0 nor 1, so finding it unchanged after the call shows that no bit was
                // produced. The target is then left alone.
                const unsigned char NOT_SET = 0xFF;
                unsigned char bit = NOT_SET;
                Support::NumericTypesConversion::ConvertNumToBit(in_value, bit, io_listener);
                if ((NOT_SET != bit) && (nullptr != io_target))
                {
                    Store(io_target, bit);
                }
            }

            // Rescaling is done by ToSqlNumericStruct, which reports through two flags. Overflow
            // ends the call with the target unwritten; truncation keeps the shortened value and
            // adds a warning. The target's length is left to the caller.
            void NumericTypesConversion::ConvertToExactNumeric(const TDWExactNumericType& in_value, void* io_target,
                                                               int16_t in_precision, int16_t in_scale,
                                                               IConversionListener& io_listener)
            {
                const bool isNegative = !in_value.IsPositive();
                SQL_NUMERIC_STRUCT numeric;
                // Clears the value bytes and any the call does not set, as the whole structure is
                // copied out.
                std::memset(&numeric, 0, sizeof(numeric));
                bool overflow = false;
                bool truncated = false;
                in_value.ToSqlNumericStruct(numeric, in_precision, in_scale, overflow, truncated);
                if (overflow)
                {
                    PostNumericOutOfRangeBySign(io_listener, isNegative);
                    return;
                }
                if (nullptr != io_target)
                {
                    std::memcpy(io_target, &numeric, sizeof(numeric));
                }
                if (truncated)
                {
                    PostFractionalTruncationBySign(io_listener, isNegative);
                }
            }

            void NumericTypesConversion::ConvertExactNumToSingleFieldInterval(
                const TDWExactNumericType& in_value, TDWType in_target, void* io_target, int64_t& io_targetLength,
                int16_t in_fractionPrecision, uint64_t in_leadingPrecision, IConversionListener& io_listener)
            {
                const IntervalKind kind = GetIntervalKind(in_target);
                const bool isNegative = !in_value.IsPositive();
                io_targetLength = C_INTERVAL_SIZE;
                // The precision becomes a power of ten: one outside ODBC's 0 to 9 is refused.
                if (kind.HasSeconds() && ((in_fractionPrecision < 0) || (9 < in_fractionPrecision)))
                {
                    io_listener.Post(*ConversionResult::MAKE_INVALID_FRACTIONAL_PRECISION());
                    return;
                }
                CInterval interval;
                interval.m_sign = isNegative ? 1 : 0;
                bool overflow = false;
                const int64_t integerPart = in_value.GetInt32(overflow);
                // Negated in 64 bits, so even the lowest 32-bit value, -2147483648, has a
                // magnitude here.
                const uint64_t magnitude = static_cast<uint64_t>((integerPart < 0) ? -integerPart : integerPart);
                // Three separate limits: the 32-bit read, the largest leading field, and the
                // number of digits the leading precision allows.
                if (overflow || (magnitude > TDW_INTERVAL_LEADING_MAX) || (DigitCount(magnitude) > in_leadingPrecision))
                {
                    PostIntervalFieldOverflowBySign(io_listener, isNegative);
                    if (nullptr != io_target)
                    {
                        // On overflow a structure is still stored. It carries the sign, while the
                        // type and the leading field have not been assigned yet.
                        Store(io_target, interval);
                    }
                    return;
                }
                interval.m_type = kind.m_code;
                interval.m_fields[GetCIntervalField(kind.m_lead)] = static_cast<uint32_t>(magnitude);
                bool dropped = false;
                if (kind.HasSeconds())
                {
                    // With a scale of 0 or less there are no digits after the point, so the
                    // fraction field is left alone.
                    if (0 < in_value.GetScale())
                    {
                        bool fractionOverflow = false;
                        interval.m_fields[CIF_FRACTION] = in_value.GetFraction(
                            dropped, fractionOverflow, static_cast<uint16_t>(in_fractionPrecision));
                    }
                }
                else
                {
                    // A field other than seconds has nowhere to keep a fraction: with 12.5 hours
                    // the .5 is reported as dropped.
                    dropped = in_value.HasFraction();
                }
                if (nullptr != io_target)
                {
                    Store(io_target, interval);
                }
                if (dropped)
                {
                    // The seconds' cut fraction is rounded down whatever the sign.
                    PostFractionalTruncationBySign(io_listener, isNegative && !kind.HasSeconds());
                }
            }

            // Lays the value out at fixed offsets: exponent at 0, coefficient words from 4, word
            // count at 60, sign at 64 and an invalid flag at 65. The caller's buffer must hold
            // EXACT_IMAGE_SIZE bytes.
            void NumericTypesConversion::WriteExactImage(const TDWExactNumericType& in_value, unsigned char* out_image)
            {
                unsigned char image[EXACT_IMAGE_SIZE];
                // Gaps and coefficient words not in use stay zero, so the image depends only on
                // the value's own parts.
                std::memset(image, 0, sizeof(image));
                const int32_t exponent = in_value.GetExponent();
                std::memcpy(image, &exponent, 4);
                const LargeInteger& coefficient = in_value.GetCoefficient();
                const uint16_t wordCount = coefficient.GetWordCount();
                // The 56 bytes between offsets 4 and 60 have room for 14 words of 4 bytes.
                std::memcpy(image + 4, coefficient.GetWords(), static_cast<size_t>(wordCount) * 4u);
                std::memcpy(image + 60, &wordCount, 2);
                image[64] = static_cast<unsigned char>(in_value.GetSign());
                image[65] = in_value.IsValid() ? 0 : 1;
                std::memcpy(out_image, image, sizeof(image));
            }
        }
    }
}
