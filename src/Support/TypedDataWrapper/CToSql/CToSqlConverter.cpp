/*
 * Supplies C-to-SQL conversion with its choice of character converter and with the checking and
 * copying of binary images of SQL values. CToSqlIdentCharCvtBuilder compares the two encodings and
 * picks a functor by code unit size when they match, or CToSqlDiffEncodingFunctor when they
 * differ. CopyBinaryImage takes raw bytes as a value only when their length fits the target type
 * and, for exact numerics, when IsValidExactNumericImage accepts them. InvalidImage and
 * TooLongToHold build error results that the caller owns.
 */
#include "Support/TypedDataWrapper/ConversionFunctors/CToSqlConverter.h"

#include "Support/KadroAssert.h"

#include <cstddef>
#include <cstring>

namespace Kadro
{
    namespace Support
    {
        // The capacity is worked out once, from the column length and the most bytes a code point
        // can take in the target encoding.
        CToSqlDiffEncodingFunctor::CToSqlDiffEncodingFunctor(const SqlCTypeMetadata& in_source,
                                                             const SqlTypeMetadata& in_target) :
            m_columnCapacity(CToSqlColumnBytes(in_target.GetLengthOrIntervalPrecision(),
                                               EncodingInfo::GetMaxBytesInCodePoint(in_target.GetEncoding()))),
            m_sourceEncoding(in_source.GetEncoding()), m_targetEncoding(in_target.GetEncoding())
        {
        }

        // io_targetLength brings in the room and takes out the total that the conversion reports;
        // written is not passed on.
        void CToSqlDiffEncodingFunctor::operator()(const void* in_source, int64_t in_sourceLength, void* io_target,
                                                   int64_t& io_targetLength, IConversionListener& in_listener)
        {
            // A text cut by the room is refused whole: the total stays 0 and so does the value.
            const int64_t room = io_targetLength;
            int64_t written = 0;
            int64_t total = 0;
            StringTypesConversion::ConvertCharHelper(in_source, in_sourceLength, m_sourceEncoding, io_target, room,
                                                     m_targetEncoding, written, &total, false, true, m_converter,
                                                     in_listener);
            io_targetLength = total;
        }

        // Encodings must match exactly: UTF-16LE to UTF-16BE has the same unit size but still goes
        // through the converting functor.
        AutoPtr<ICToSqlConverter> CToSqlIdentCharCvtBuilder(const SqlCTypeMetadata& in_source,
                                                            const SqlTypeMetadata& in_target)
        {
            if (in_source.GetEncoding() == in_target.GetEncoding())
            {
                switch (EncodingInfo::GetNumBytesInCodeUnit(in_target.GetEncoding()))
                {
                case 1:
                    return AutoPtr<ICToSqlConverter>(
                        new KdnCToSqlConverter<CToSqlIdentEncodingFunctor<1>>(in_source, in_target));
                case 2:
                    return AutoPtr<ICToSqlConverter>(
                        new KdnCToSqlConverter<CToSqlIdentEncodingFunctor<2>>(in_source, in_target));
                default:
                    return AutoPtr<ICToSqlConverter>(
                        new KdnCToSqlConverter<CToSqlIdentEncodingFunctor<4>>(in_source, in_target));
                }
            }
            return AutoPtr<ICToSqlConverter>(new KdnCToSqlConverter<CToSqlDiffEncodingFunctor>(in_source, in_target));
        }

        namespace CToSqlFrame
        {
            namespace
            {
                // The parts of the 68-byte exact numeric record, read from raw bytes (an image need
                // not be aligned): exponent, 14 words, their count, 2 padding bytes, sign, invalid mark.
                constexpr size_t EXPONENT_AT = 0;
                constexpr size_t WORDS_AT = 4;
                // 4 + 14 * 4 puts the count at 60, so the sign is at 64 and the invalid mark at
                // 65.
                constexpr size_t COUNT_AT = WORDS_AT + LargeInteger::WORD_ARRAY_SIZE * sizeof(uint32_t);
                constexpr size_t SIGN_AT = COUNT_AT + 4;
                constexpr size_t INVALID_AT = SIGN_AT + 1;
                // 65 + 3 = 68: the mark and two more bytes end the record. A change of the
                // struct's size or the word count stops the build here instead of shifting the
                // fields read below.
                static_assert(68 == sizeof(TDWExactNumericType) && INVALID_AT + 3 == sizeof(TDWExactNumericType),
                              "the exact numeric record's layout");

                /// The image of a time: hour, minute, second and fraction without padding.
                constexpr int64_t TIME_IMAGE_SIZE = 10;
            }

            bool IsValidExactNumericImage(const unsigned char* in_image)
            {
                int32_t exponent = 0;
                uint16_t count = 0;
                int8_t sign = 0;
                unsigned char invalid = 0;
                std::memcpy(&exponent, in_image + EXPONENT_AT, sizeof(exponent));
                std::memcpy(&count, in_image + COUNT_AT, sizeof(count));
                std::memcpy(&sign, in_image + SIGN_AT, sizeof(sign));
                std::memcpy(&invalid, in_image + INVALID_AT, sizeof(invalid));
                // The count is bounded first because it is used below as an index into words.
                if (count > LargeInteger::WORD_ARRAY_SIZE || (1 != sign && -1 != sign) || 0 != invalid)
                {
                    return false;
                }
                // The scale is a 16-bit number everywhere a value is used.
                if (exponent < -32767 || exponent > 32767)
                {
                    // An exponent of -32768 is refused too, so the negated value also fits 16
                    // bits.
                    return false;
                }
                uint32_t words[LargeInteger::WORD_ARRAY_SIZE] = {};
                std::memcpy(words, in_image + WORDS_AT, sizeof(words));
                // Operations expect the words above the count clear and the top counted word set,
                // and no more digits than a value may hold.
                for (uint16_t i = count; i < LargeInteger::WORD_ARRAY_SIZE; ++i)
                {
                    if (0 != words[i])
                    {
                        return false;
                    }
                }
                // Count 2 with the words 5, 0 is refused, since that number must come as count 1.
                // A count of 0 with all words clear has no top word to test.
                if (count > 0 && 0 == words[count - 1])
                {
                    return false;
                }
                return LargeInteger(words, count).DigitCount() <= TDWExactNumericType::MAX_DIGITS;
            }

            // Returns false before touching io_target, which must otherwise have room for the
            // whole value.
            bool CopyBinaryImage(TDWType in_target, uint32_t in_size, const unsigned char* in_source,
                                 int64_t in_sourceLength, void* io_target)
            {
                if (TDW_SQL_TYPE_TIME == in_target)
                {
                    // A time is measured against the 10-byte image, not in_size. The image has the
                    // fraction at offset 6, while a struct with a 4-byte aligned fraction holds it
                    // at offset 8, so the fields are copied one by one.
                    if (TIME_IMAGE_SIZE != in_sourceLength)
                    {
                        return false;
                    }
                    TDWTime& time = *static_cast<TDWTime*>(io_target);
                    std::memcpy(&time.m_hour, in_source, 2);
                    std::memcpy(&time.m_minute, in_source + 2, 2);
                    std::memcpy(&time.m_second, in_source + 4, 2);
                    std::memcpy(&time.m_fraction, in_source + 6, 4);
                    return true;
                }
                const int64_t size = in_size;
                if (size != in_sourceLength)
                {
                    return false;
                }
                // Comes after the length check because the validation reads the full record;
                // in_size must therefore be the record's size for these types.
                if ((TDW_SQL_NUMERIC == in_target || TDW_SQL_DECIMAL == in_target) &&
                    !IsValidExactNumericImage(in_source))
                {
                    return false;
                }
                std::memcpy(io_target, in_source, static_cast<size_t>(size));
                return true;
            }

            // Clone gives the caller a result of its own to hold.
            AutoPtr<ConversionResult> InvalidImage()
            {
                return ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_INVALID)->Clone();
            }

            AutoPtr<ConversionResult> TooLongToHold()
            {
                return ConversionResult::MAKE_STRING_TRUNCATION_ERR()->Clone();
            }
        }
    }
}
