/*
 * Checks that a bulk converter gives the same outcome as the single-value converter for the same
 * source values. Corpus supplies raw value images for a source type, and SourceMetadata, Value and
 * Target build the objects around them. Compare first converts the values one at a time with
 * ConvertOne, then as one segment with a NULL row added, and matches bytes, length and posted
 * result row by row. It returns a report that is empty when both paths agree. Objects made along
 * the way are kept in the fixture's lists, so references to them stay usable across the steps.
 */
#include "BulkEquivalence.h"

#include "Support/ErrorException.h"
#include "Support/Platform.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/SqlConverterFactory.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/TDWDateTime.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"
#include "Support/TypedDataWrapper/TDWGuid.h"
#include "Support/TypedDataWrapper/TDWIntervals.h"
#include "Support/TypedDataWrapper/TypeConversionInfo.h"

#include <sqlext.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <sstream>

namespace BulkTest
{
    namespace
    {
        /// Transcoding targets go through the process's string converter, which the platform owns.
        class PlatformEnvironment : public ::testing::Environment
        {
        public:
            // GoogleTest calls this before the first test and TearDown after the last. It also
            // owns the registered environment and deletes it, so nothing here does.
            void SetUp() override { Platform::InitializePlatform(false); }
            void TearDown() override { Platform::UninitializePlatform(); }
        };

        ::testing::Environment* const s_platform = ::testing::AddGlobalTestEnvironment(new PlatformEnvironment);

        // Number of canary bytes before and after the element in ConvertOne, to catch writes
        // outside it.
        constexpr size_t FENCE = 16;

        // Copies the memory of a value as it is, so T must be trivially copyable. The size must
        // equal the data length of the SQL type, which Value() checks.
        template <typename T>
        std::vector<unsigned char> Image(const T& in_value)
        {
            std::vector<unsigned char> bytes(sizeof(T));
            std::memcpy(bytes.data(), &in_value, sizeof(T));
            return bytes;
        }

        std::vector<unsigned char> Text(const std::string& in_text, EncodingType in_encoding)
        {
            return EncodeText(in_text, in_encoding);
        }

        // States other than these two count as errors when BlockListener::Kept decides which
        // result wins.
        bool IsWarning(ConversionState in_state)
        {
            return (CONV_STRING_TRUNCATION == in_state) || (CONV_FRACTIONAL_TRUNCATION == in_state);
        }

        // Both paths turn their results into text here, so they can be compared as strings and
        // printed in the report.
        std::string ResultText(ConversionState in_state, const kadro_wstring& in_key)
        {
            return std::to_string(static_cast<int>(in_state)) + ":" + DAZTest::N(in_key);
        }

        /// Records every posted result of a block with its row.
        class BlockListener : public IBulkConversionListener
        {
        public:
            struct Entry
            {
                unsigned long long m_row;
                ConversionState m_state;
                std::string m_text;
            };

            // The row is whatever the register holds at this moment, so a converter has to set the
            // register before it posts.
            void Post(const ConversionResult& in_result) override
            {
                m_entries.push_back(Entry{m_register, in_result.GetConversionState(),
                                          ResultText(in_result.GetConversionState(), in_result.GetMessageKey())});
            }
            // Hands out the register itself, so the converter can write the row number through it.
            // The method is const, which is why m_register is mutable.
            unsigned long long& GetRowNumberSource() const override { return m_register; }
            // Takes over the value and not the reference; Post goes on reading the listener's own
            // register.
            void RegisterRowNumberSource(unsigned long long& in_value) override { m_register = in_value; }
            void Reset() override { m_entries.clear(); }

            /// The result a single-value listener would keep for the row: an error is never
            /// replaced by a later warning; otherwise the last one wins.
            std::string Kept(unsigned long long in_row) const
            {
                // Stays null if nothing was posted for the row, which gives an empty string, the
                // same as a single-value conversion that returned no result.
                const Entry* kept = nullptr;
                for (const Entry& entry : m_entries)
                {
                    if (entry.m_row != in_row)
                    {
                        continue;
                    }
                    // Error then warning keeps the error; warning then error, or two errors, keeps
                    // the second.
                    if ((nullptr != kept) && !IsWarning(kept->m_state) && IsWarning(entry.m_state))
                    {
                        continue;
                    }
                    kept = &entry;
                }
                return (nullptr == kept) ? std::string() : kept->m_text;
            }

            // Rows are counted from 1, so Compare looks up the row at index i under 1 + i.
            mutable unsigned long long m_register = 1;
            std::vector<Entry> m_entries;
        };

        void PushIntervalImages(size_t in_size, std::vector<std::vector<unsigned char>>& io_corpus)
        {
            // Interval values are unsigned 32-bit fields followed by the sign flag.
            const size_t fields = in_size / 4 - 1;
            // A set has five values, enough for the interval type with the most fields; types with
            // fewer use the first ones. The fourth set has zero in the middle, so a field that is
            // skipped or misplaced shows up.
            const std::vector<std::vector<uint32_t>> sets = {
                {0, 0, 0, 0, 0}, {1, 2, 3, 4, 5}, {123456, 23, 59, 59, 999999999}, {99, 11, 0, 7, 500000000}};
            for (const std::vector<uint32_t>& set : sets)
            {
                // Both signs are used for all sets, so a negative zero is covered too.
                for (unsigned char negative : {0, 1})
                {
                    // Filled with zeros first, so the padding after the sign flag has a fixed
                    // value.
                    std::vector<unsigned char> image(in_size, 0);
                    for (size_t f = 0; f < fields; ++f)
                    {
                        std::memcpy(image.data() + 4 * f, &set[f], 4);
                    }
                    // The flag follows the last field: with in_size 8 there is one field in bytes
                    // 0 to 3 and the flag is byte 4; with 24 there are five fields and it is byte
                    // 20.
                    image[4 * fields] = negative;
                    io_corpus.push_back(image);
                }
            }
        }
    }

    // Widens each character with zero bytes and does no real transcoding, so the text must be
    // ASCII. 'A' (0x41) becomes 41 00 in UTF-16LE, 00 41 in UTF-16BE and 41 00 00 00 in UTF-32LE;
    // encodings not named here get one byte per character.
    std::vector<unsigned char> EncodeText(const std::string& in_text, EncodingType in_encoding)
    {
        const bool wide16 = (ENC_UTF_16LE == in_encoding) || (ENC_UTF_16BE == in_encoding);
        const bool wide32 = (ENC_UTF_32LE == in_encoding) || (ENC_UTF_32BE == in_encoding);
        const size_t unit = wide16 ? 2 : wide32 ? 4 : 1;
        const bool bigEndian = (ENC_UTF_16BE == in_encoding) || (ENC_UTF_32BE == in_encoding);
        std::vector<unsigned char> bytes;
        for (char c : in_text)
        {
            if (bigEndian)
            {
                bytes.insert(bytes.end(), unit - 1, 0);
                bytes.push_back(static_cast<unsigned char>(c));
            }
            else
            {
                bytes.push_back(static_cast<unsigned char>(c));
                bytes.insert(bytes.end(), unit - 1, 0);
            }
        }
        return bytes;
    }

    std::string Describe(const RowOutcome& in_outcome)
    {
        std::ostringstream text;
        text << (in_outcome.m_threw ? "threw " : "") << "length " << in_outcome.m_length << " result '"
             << in_outcome.m_result << "' bytes";
        for (unsigned char byte : in_outcome.m_bytes)
        {
            // The cast makes the stream print a number and not a character. Hex is switched off
            // again after each byte so that it does not leak into later output.
            text << ' ' << std::hex << static_cast<int>(byte) << std::dec;
        }
        return text.str();
    }

    // Bound lengths from zero upwards, so that values meet targets that are too small as well as
    // ones with room to spare. The odd sizes cannot be filled evenly with two-byte characters.
    const std::vector<size_t>& ElementSizes()
    {
        static const std::vector<size_t> sizes = {0, 1, 2, 3, 5, 8, 11, 19, 20, 28, 37, 40, 74};
        return sizes;
    }

    // Gives the raw images to convert for a source type. The encoding matters for character types
    // only; a type with no case below gets an empty corpus, so there is nothing to compare for it.
    std::vector<std::vector<unsigned char>> Corpus(TDWType in_source, EncodingType in_encoding)
    {
        std::vector<std::vector<unsigned char>> corpus;
        // Relies on the character types, narrow and wide, being adjacent in the enum; a type added
        // between them would be treated as text.
        if ((TDW_SQL_CHAR <= in_source) && (in_source <= TDW_SQL_WLONGVARCHAR))
        {
            // The same texts go to all targets, so most of them do not fit a given one, and failed
            // parsing is compared as well as success. The row of twenty nines is above the largest
            // unsigned 64-bit value, 18446744073709551615.
            for (const char* text :
                 {"", "0", "1", "-17", "255", " 42 ", "3.75", "-1e3", "99999999999999999999", "2024-02-29", "23:59:58",
                  "2024-02-29 23:59:58.125", "1 02:03:04.5", "12:34", "-5", "x", "12345678-9ABC-DEF0-1234-56789ABCDEF0",
                  "INTERVAL '-5' YEAR", "INTERVAL -'-2.5' SECOND"})
            {
                corpus.push_back(Text(text, in_encoding));
            }
            return corpus;
        }
        switch (in_source)
        {
        case TDW_SQL_BIT:
            corpus = {{0}, {1}};
            break;
        case TDW_SQL_BINARY:
        case TDW_SQL_VARBINARY:
        case TDW_SQL_LONGVARBINARY:
            // Includes an empty value, an embedded zero byte and a value of 30 bytes that is
            // longer than many of the element sizes.
            corpus = {{}, {0x00, 0xAB}, {0xDE, 0xAD, 0xBE, 0xEF, 0x01}, std::vector<unsigned char>(30, 0x5A)};
            break;
        case TDW_SQL_NUMERIC:
        case TDW_SQL_DECIMAL:
            corpus = {Image(TDWExactNumericType(uint64_t(0), 0, 1)), Image(TDWExactNumericType(uint64_t(12345), 2, -1)),
                      Image(TDWExactNumericType(uint64_t(18446744073709551615ull), 0, 1)),
                      Image(TDWExactNumericType(uint64_t(7), 5, 1)), Image(TDWExactNumericType(uint64_t(300), 0, 1))};
            break;
        case TDW_SQL_STINYINT:
            // The integer cases use the limits of the type and values that do not fit narrower or
            // unsigned targets, so range checks are compared too.
            corpus = {Image(int8_t(0)), Image(int8_t(-128)), Image(int8_t(127)), Image(int8_t(-1)), Image(int8_t(9))};
            break;
        case TDW_SQL_UTINYINT:
            corpus = {Image(uint8_t(0)), Image(uint8_t(255)), Image(uint8_t(1)), Image(uint8_t(99))};
            break;
        case TDW_SQL_SSMALLINT:
            corpus = {Image(int16_t(0)), Image(int16_t(-32768)), Image(int16_t(32767)), Image(int16_t(-300))};
            break;
        case TDW_SQL_USMALLINT:
            corpus = {Image(uint16_t(0)), Image(uint16_t(65535)), Image(uint16_t(256))};
            break;
        case TDW_SQL_SINTEGER:
            corpus = {Image(int32_t(0)), Image(std::numeric_limits<int32_t>::min()),
                      Image(std::numeric_limits<int32_t>::max()), Image(int32_t(-70000)), Image(int32_t(12))};
            break;
        case TDW_SQL_UINTEGER:
            corpus = {Image(uint32_t(0)), Image(std::numeric_limits<uint32_t>::max()), Image(uint32_t(100000))};
            break;
        case TDW_SQL_SBIGINT:
            corpus = {Image(int64_t(0)), Image(std::numeric_limits<int64_t>::min()),
                      Image(std::numeric_limits<int64_t>::max()), Image(int64_t(-5000000000))};
            break;
        case TDW_SQL_UBIGINT:
            // 4294967296 is 2 to the power of 32, one more than an unsigned 32-bit target can
            // hold.
            corpus = {Image(uint64_t(0)), Image(std::numeric_limits<uint64_t>::max()), Image(uint64_t(4294967296ull))};
            break;
        case TDW_SQL_REAL:
            // NaN and infinity have no integer value, and 255.5 lies between the largest unsigned
            // byte and the next whole number, where rounding and truncation would differ.
            corpus = {Image(0.0f),   Image(-1.5f),         Image(3.4e38f),
                      Image(1e-30f), Image(std::nanf("")), Image(std::numeric_limits<float>::infinity()),
                      Image(255.5f)};
            break;
        case TDW_SQL_FLOAT:
        case TDW_SQL_DOUBLE:
            corpus = {Image(0.0),          Image(-1.5),         Image(1.7e308),
                      Image(1e-300),       Image(std::nan("")), Image(-std::numeric_limits<double>::infinity()),
                      Image(123456789.125)};
            break;
        case TDW_SQL_TYPE_DATE:
        {
            TDWDate date{};
            // 30 February 2023 does not exist and year -44 is negative. Neither has to convert;
            // the two paths just have to treat them alike.
            for (auto ymd : {std::vector<int>{2024, 2, 29}, {1, 1, 1}, {9999, 12, 31}, {-44, 3, 15}, {2023, 2, 30}})
            {
                date.m_year = static_cast<int16_t>(ymd[0]);
                date.m_month = static_cast<uint16_t>(ymd[1]);
                date.m_day = static_cast<uint16_t>(ymd[2]);
                corpus.push_back(Image(date));
            }
            break;
        }
        case TDW_SQL_TYPE_TIME:
        {
            TDWTime time;
            // Hour 24 is outside the range of a time of day and is there to compare how both paths
            // handle it.
            for (auto hmsf : {std::vector<uint32_t>{0, 0, 0, 0},
                              {23, 59, 59, 0},
                              {12, 30, 15, 123456789},
                              {1, 2, 3, 500000000},
                              {24, 0, 0, 0}})
            {
                time.m_hour = static_cast<uint16_t>(hmsf[0]);
                time.m_minute = static_cast<uint16_t>(hmsf[1]);
                time.m_second = static_cast<uint16_t>(hmsf[2]);
                time.m_fraction = hmsf[3];
                corpus.push_back(Image(time));
            }
            break;
        }
        case TDW_SQL_TYPE_TIMESTAMP:
        {
            TDWTimestamp stamp;
            // Covers a leap day, the first and last years of the four-digit range and a negative
            // year, each with a different fraction.
            for (auto v : {std::vector<int>{2024, 2, 29, 23, 59, 58, 125000000},
                           {1, 1, 1, 0, 0, 0, 0},
                           {9999, 12, 31, 12, 0, 0, 999999999},
                           {-1, 6, 1, 1, 2, 3, 4}})
            {
                stamp.m_year = static_cast<int16_t>(v[0]);
                stamp.m_month = static_cast<uint16_t>(v[1]);
                stamp.m_day = static_cast<uint16_t>(v[2]);
                stamp.m_hour = static_cast<uint16_t>(v[3]);
                stamp.m_minute = static_cast<uint16_t>(v[4]);
                stamp.m_second = static_cast<uint16_t>(v[5]);
                stamp.m_fraction = static_cast<uint32_t>(v[6]);
                corpus.push_back(Image(stamp));
            }
            break;
        }
        case TDW_SQL_GUID:
            // The first GUID is also in the character corpus, so the same value is tried from both
            // kinds of source.
            corpus = {Image(TDWGuid("12345678-9ABC-DEF0-1234-56789ABCDEF0", true)),
                      Image(TDWGuid("00000000-0000-0000-0000-000000000000", true)),
                      Image(TDWGuid("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", true))};
            break;
        case TDW_SQL_INTERVAL_DAY:
        case TDW_SQL_INTERVAL_HOUR:
        case TDW_SQL_INTERVAL_MINUTE:
        case TDW_SQL_INTERVAL_MONTH:
        case TDW_SQL_INTERVAL_YEAR:
            // The size of the struct tells PushIntervalImages how many fields to fill, so these
            // five types share one call.
            PushIntervalImages(sizeof(TDWSingleFieldInterval), corpus);
            break;
        case TDW_SQL_INTERVAL_SECOND:
            PushIntervalImages(sizeof(TDWSecondInterval), corpus);
            break;
        case TDW_SQL_INTERVAL_YEAR_TO_MONTH:
            PushIntervalImages(sizeof(TDWYearMonthInterval), corpus);
            break;
        case TDW_SQL_INTERVAL_DAY_TO_HOUR:
            PushIntervalImages(sizeof(TDWDayHourInterval), corpus);
            break;
        case TDW_SQL_INTERVAL_DAY_TO_MINUTE:
            PushIntervalImages(sizeof(TDWDayMinuteInterval), corpus);
            break;
        case TDW_SQL_INTERVAL_DAY_TO_SECOND:
            PushIntervalImages(sizeof(TDWDaySecondInterval), corpus);
            break;
        case TDW_SQL_INTERVAL_HOUR_TO_MINUTE:
            PushIntervalImages(sizeof(TDWHourMinuteInterval), corpus);
            break;
        case TDW_SQL_INTERVAL_HOUR_TO_SECOND:
            PushIntervalImages(sizeof(TDWHourSecondInterval), corpus);
            break;
        case TDW_SQL_INTERVAL_MINUTE_TO_SECOND:
            PushIntervalImages(sizeof(TDWMinuteSecondInterval), corpus);
            break;
        default:
            break;
        }
        return corpus;
    }

    // Creates metadata for a source type and keeps it in m_sqlMetadata. The reference is to the
    // object behind the stored pointer, so it is not affected when the list grows.
    SqlTypeMetadata& BulkEquivalence::SourceMetadata(TDWType in_type)
    {
        m_sqlMetadata.emplace_back(m_connection.GetSqlTypeMetadataFactory()->CreateNewSqlTypeMetadata(
            TypeConversionInfo::GetSqlTypeForTDWType(in_type), false, TDW_BUFFER_OWNED));
        SqlTypeMetadata& metadata = *m_sqlMetadata.back();
        // Set explicitly so that the exact type does not depend on what the factory derives from
        // the SQL type.
        metadata.SetTDWType(in_type);
        if ((TDW_SQL_CHAR <= in_type) && (in_type <= TDW_SQL_WLONGVARCHAR))
        {
            // Wide types start at TDW_SQL_WCHAR in the enum and hold UTF-16LE; the ones before it
            // hold UTF-8. A corpus for this metadata has to be made with the same encoding.
            metadata.SetEncoding((TDW_SQL_WCHAR <= in_type) ? ENC_UTF_16LE : ENC_UTF_8);
        }
        return metadata;
    }

    // Makes a non-NULL value from an image. NULL is not covered here; Compare adds it as a row of
    // the bulk segment.
    SqlData& BulkEquivalence::Value(SqlTypeMetadata& io_metadata, const std::vector<unsigned char>& in_bytes)
    {
        m_values.emplace_back(m_connection.GetSqlDataFactory()->CreateNewSqlData(&io_metadata));
        SqlData& data = *m_values.back();
        const TDWType type = io_metadata.GetTDWType();
        // The range takes in the character and binary types. TDW_SQL_BIT lies inside it but has a
        // fixed size, so it is taken out.
        const bool variable = (TDW_SQL_CHAR <= type) && (type <= TDW_SQL_LONGVARBINARY) && (TDW_SQL_BIT != type);
        if (variable)
        {
            // Must come before the copy, which is limited by GetLength().
            data.SetLength(static_cast<uint32_t>(in_bytes.size()));
        }
        if (!in_bytes.empty())
        {
            EXPECT_TRUE(variable || (data.GetLength() == in_bytes.size())) << "the image of a fixed-size value";
            // The smaller of both sizes is copied, so an image of the wrong size fails the check
            // above but does not write past the buffer.
            std::memcpy(data.GetBuffer(), in_bytes.data(), std::min<size_t>(in_bytes.size(), data.GetLength()));
        }
        data.SetNull(false);
        return data;
    }

    SqlCData& BulkEquivalence::Target(TDWType in_type, size_t in_size)
    {
        // C XML and custom types have no standard metadata: they start as C CHAR.
        const bool standard = (TDW_C_XML != in_type) && (TDW_C_CUSTOM != in_type);
        m_targets.emplace_back(new SqlCData(*m_connection.GetSqlCTypeMetadataFactory(),
                                            standard ? TypeConversionInfo::GetSqlTypeForTDWType(in_type) : SQL_C_CHAR));
        SqlCData& target = *m_targets.back();
        // Replaces the type derived from the C type, which for XML and custom targets is just the
        // C CHAR they started with.
        target.GetMetadata()->SetTDWType(in_type);
        // This is the bound length, which may be smaller than the memory a fixed-size type needs;
        // Compare allows for that.
        target.GetMetadata()->SetOctetLength(in_size);
        return target;
    }

    RowOutcome BulkEquivalence::ConvertOne(SqlData& io_value, SqlCData& io_target, size_t in_elementSize)
    {
        RowOutcome outcome;
        // The element lies between two fences: for 8 bytes the memory has 40, with the element at
        // 16 to 23. It starts out as FILL and the fences as CANARY, so unwritten bytes and stray
        // writes can both be seen.
        std::vector<unsigned char> memory(in_elementSize + 2 * FENCE, CANARY);
        std::memset(memory.data() + FENCE, FILL, in_elementSize);
        KadroFake::RecordingWarningListener listener;
        try
        {
            // Created inside the try block, so a pair of types refused at creation counts as
            // thrown, just like a failed conversion.
            AutoPtr<ISqlToCConverter> converter =
                m_connection.GetSqlConverterFactory()->CreateNewSqlToCConverter(io_value, io_target, &listener);
            io_target.SetDataPtr(memory.data() + FENCE);
            io_target.SetOffset(0);
            AutoPtr<ConversionResult> result = converter->Convert(io_value, io_target);
            // Read after Convert, which sets it. If Convert throws, this line is not reached and
            // the length keeps its initial value.
            outcome.m_length = io_target.GetConvertedLength();
            // No result object means the conversion had nothing to report, and m_result stays
            // empty.
            if (!result.IsNull())
            {
                outcome.m_result = ResultText(result->GetConversionState(), result->GetMessageKey());
            }
        }
        catch (const ErrorException&)
        {
            outcome.m_threw = true;
        }
        // The target stays in m_targets after this method returns, while memory does not, so the
        // pointer must not remain in it.
        io_target.SetDataPtr(nullptr);
        for (size_t i = 0; i < FENCE; ++i)
        {
            // Checked after an exception too, since a converter may write before it throws.
            EXPECT_EQ(CANARY, memory[i]);
            EXPECT_EQ(CANARY, memory[FENCE + in_elementSize + i]);
        }
        // The whole element is kept, including bytes the converter left at FILL, so both paths
        // must also agree on what they do not touch.
        outcome.m_bytes.assign(memory.begin() + FENCE, memory.begin() + FENCE + static_cast<long>(in_elementSize));
        return outcome;
    }

    // For bulk rows that are the source values themselves. Passing the same vector twice matters:
    // the longer overload recognises this case by its address.
    std::string BulkEquivalence::Compare(SqlTypeMetadata& io_source,
                                         const std::vector<std::vector<unsigned char>>& in_values, TDWType in_target,
                                         size_t in_elementSize, const MakeBulk& in_make)
    {
        return Compare(io_source, in_values, io_source, in_values, in_target, in_elementSize, in_make);
    }

    // Runs both paths and reports the differences. The bulk rows may have another source type than
    // the single values, for instance the same values as text, but row i must mean the same as
    // value i.
    std::string BulkEquivalence::Compare(SqlTypeMetadata& io_source,
                                         const std::vector<std::vector<unsigned char>>& in_values,
                                         SqlTypeMetadata& io_bulkSource,
                                         const std::vector<std::vector<unsigned char>>& in_bulkRows, TDWType in_target,
                                         size_t in_elementSize, const MakeBulk& in_make)
    {
        // A fixed-size C type's element has its size whatever length is bound (ODBC); the bound
        // length is still what the converters are given.
        const SqlCTypeMetadata& probe = *Target(in_target, in_elementSize).GetMetadata();
        // So has a GUID, although its metadata does not mark it fixed-size.
        const size_t fixedSize = probe.IsFixedLength()       ? static_cast<size_t>(probe.GetFixedOctetLength())
                                 : (TDW_C_GUID == in_target) ? 16
                                                             : 0;
        // Memory for the element is never less than the fixed size: a GUID target bound with
        // length 5 still gets 16 bytes, while the converters are told 5.
        const size_t element = std::max(in_elementSize, fixedSize);
        // The single-value path, one value at a time.
        std::vector<RowOutcome> expected;
        std::vector<SqlData*> values;
        for (const std::vector<unsigned char>& bytes : in_values)
        {
            values.push_back(&Value(io_source, bytes));
            // A fresh target for each value, so nothing a conversion leaves in it can influence
            // the next one.
            SqlCData& target = Target(in_target, in_elementSize);
            expected.push_back(ConvertOne(*values.back(), target, element));
        }
        // The bulk path: the same values as one segment, a NULL row second.
        std::vector<DataLengthColumn> rows;
        // Gives memcpy a valid source for an empty text, whose data() may be null; memcpy does not
        // allow null even for zero bytes.
        static const unsigned char s_empty = 0;
        std::vector<std::unique_ptr<unsigned char[]>> texts;
        for (size_t i = 0; i < in_bulkRows.size(); ++i)
        {
            // Compares addresses, not contents. For the same vector the segment points straight at
            // the buffers of the values made above, in the layout the single-value path has just
            // read.
            if (&in_bulkRows == &in_values)
            {
                rows.push_back(DataLengthColumn{values[i]->GetBuffer(), static_cast<int64_t>(values[i]->GetLength())});
            }
            else
            {
                // The server's text as the driver's segments carry it: not terminated, in memory of
                // exactly its length, so a read past it is an address-sanitizer report.
                const std::vector<unsigned char>& text = in_bulkRows[i];
                texts.emplace_back(new unsigned char[text.size() + (text.empty() ? 1 : 0)]);
                std::memcpy(texts.back().get(), text.empty() ? &s_empty : text.data(), text.size());
                rows.push_back(DataLengthColumn{texts.back().get(), static_cast<int64_t>(text.size())});
            }
            if (0 == i)
            {
                // Goes in after the first value, so the rows are value 0, NULL, value 1 and so on,
                // and a converter has to carry on after a NULL. With no values there is no NULL
                // row either.
                rows.push_back(DataLengthColumn{nullptr, COLUMN_SEGMENT_NULL_LENGTH});
            }
        }
        PairSegment segment(rows);
        // Uses the enlarged element size, while Convert below is given the bound length and takes
        // the distance between elements from the block.
        Block block(rows.size(), static_cast<int64_t>(element));
        SqlCData& bulkTarget = Target(in_target, in_elementSize);
        AutoPtr<ISqlToCBulkConverter> converter = in_make(io_bulkSource, *bulkTarget.GetMetadata());
        // A pair of types without a bulk converter is reported as its own text, so the caller can
        // tell it from a difference in results.
        if (converter.IsNull())
        {
            return "no bulk converter";
        }
        BlockListener listener;
        bool threw = false;
        try
        {
            converter->Convert(segment.m_segment, block.Buffer(), static_cast<int64_t>(in_elementSize), block.Stride(),
                               block.Lengths(), Block::LENGTH_STRIDE, listener);
        }
        catch (const ErrorException&)
        {
            threw = true;
        }
        std::ostringstream report;
        // Checked before the early return below, so a write outside the elements is reported even
        // when the conversion threw.
        if (!block.CanariesIntact())
        {
            report << "a canary changed\n";
        }
        // The single-value path carries on after a value that threw, so one such value anywhere in
        // the list counts.
        const bool anyThrew =
            std::any_of(expected.begin(), expected.end(), [](const RowOutcome& o) { return o.m_threw; });
        if (threw || anyThrew)
        {
            // An exception ends the block; only whether both paths raised one is compared.
            if (threw != anyThrew)
            {
                report << "bulk " << (threw ? "threw" : "did not throw") << ", single-value "
                       << (anyThrew ? "threw" : "did not throw") << "\n";
            }
            return report.str();
        }
        // Counts the values without the NULL row, so it falls behind i: the row at index 2 is
        // compared with expected[1].
        size_t row = 0;
        for (size_t i = 0; i < rows.size(); ++i)
        {
            if (COLUMN_SEGMENT_NULL_LENGTH == rows[i].m_length)
            {
                // For a NULL row -1 is ODBC's SQL_NULL_DATA, and the element must still be all
                // FILL.
                if ((-1 != block.LengthOf(i)) || (std::vector<unsigned char>(element, FILL) != block.All(i)))
                {
                    report << "NULL row " << i << " not -1 and untouched\n";
                }
                continue;
            }
            RowOutcome actual;
            actual.m_bytes = block.All(i);
            actual.m_length = block.LengthOf(i);
            // Reduces the results posted for the row to the one a single-value conversion would
            // have returned.
            actual.m_result = listener.Kept(1 + i);
            RowOutcome want = expected[row++];
            if (0 > want.m_length)
            {
                // Any negative length from the single-value path is taken as "total not known",
                // for which the bulk path must write -4, ODBC's SQL_NO_TOTAL.
                want.m_length = -4;
            }
            if (!(want == actual))
            {
                report << "row " << i << ": single-value " << Describe(want) << "\n          bulk " << Describe(actual)
                       << "\n";
            }
        }
        // Empty if the paths agree, so a test can expect an empty string and gets the details
        // printed when it fails.
        return report.str();
    }
}
