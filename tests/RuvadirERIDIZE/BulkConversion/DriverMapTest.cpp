// The driver's bulk map: the cells it fills, the functors it picks for the server's text, and,
// for every filled cell, the same bytes, lengths and results as the single-value converter of the
// pair given the typed value the text stands for (or, for character targets, given the text as a
// character column); text that is no value of its type is an error of its row.

#include "BulkEquivalence.h"

#include "BulkConversion/ZEVSqlToCBulkConverterFactory.h"

#include "DAZ/DAZSqlToCBulkConverterFactory.h"
#include "DataEngine/CustomDataTypes/ZEVDataTypes.h"
#include "DriverSupport/DSCharConverter.h"
#include "Support/TypedDataWrapper/TDWDateTime.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"
#include "Support/TypedDataWrapper/TDWGuid.h"

#include <cmath>
#include <limits>
#include <utility>

using namespace BulkTest;
using namespace Kadro::DAZ;
using namespace Kadro::RuvadirERIDIZE;

namespace
{
    using DefaultFactory = DAZSqlToCBulkConverterFactory<DefaultSqlToCBulkBuilderFuncGenerator>;

    // Copies the object as it lies in memory, padding included, so T has to be trivially copyable
    // and be exactly the type a converter reads for the source: int8_t(9) gives one byte, a plain
    // 9 would give four.
    template <typename T>
    std::vector<unsigned char> Image(const T& in_value)
    {
        std::vector<unsigned char> bytes(sizeof(T));
        std::memcpy(bytes.data(), &in_value, sizeof(T));
        return bytes;
    }

    // The text alone, with no terminator: a row's length is the size of its vector, so "300" is
    // three bytes.
    std::vector<unsigned char> Bytes(const std::string& in_text)
    {
        return std::vector<unsigned char>(in_text.begin(), in_text.end());
    }

    // Takes plain ints so the tables below stay free of casts. The year is signed because a BC
    // year is held as its negative: 44 BC is -44, and 1 BC is -1 with no year zero between.
    TDWDate Date(int in_year, int in_month, int in_day)
    {
        TDWDate date{};
        date.m_year = static_cast<int16_t>(in_year);
        date.m_month = static_cast<uint16_t>(in_month);
        date.m_day = static_cast<uint16_t>(in_day);
        return date;
    }

    // The fraction counts nanoseconds, not digits: ".1" stands for 100000000.
    TDWTime Time(int in_hour, int in_minute, int in_second, uint32_t in_fraction)
    {
        TDWTime time;
        time.m_hour = static_cast<uint16_t>(in_hour);
        time.m_minute = static_cast<uint16_t>(in_minute);
        time.m_second = static_cast<uint16_t>(in_second);
        time.m_fraction = in_fraction;
        return time;
    }

    // Field by field like Date and Time, with the same signed year and nanosecond fraction. No
    // zone is kept, since the structure has no field for one here.
    TDWTimestamp Stamp(int in_year, int in_month, int in_day, int in_hour, int in_minute, int in_second,
                       uint32_t in_fraction)
    {
        TDWTimestamp stamp;
        stamp.m_year = static_cast<int16_t>(in_year);
        stamp.m_month = static_cast<uint16_t>(in_month);
        stamp.m_day = static_cast<uint16_t>(in_day);
        stamp.m_hour = static_cast<uint16_t>(in_hour);
        stamp.m_minute = static_cast<uint16_t>(in_minute);
        stamp.m_second = static_cast<uint16_t>(in_second);
        stamp.m_fraction = in_fraction;
        return stamp;
    }

    /// The server's text of values of a source type and the typed values it stands for.
    struct TextCorpus
    {
        // Parallel lists: the text at an index and the value at the same index describe one row.
        // Fill them through Add, which keeps them the same length.
        std::vector<std::vector<unsigned char>> m_texts;
        std::vector<std::vector<unsigned char>> m_values;

        // T is taken from the argument, so the cast at each call decides how many bytes the typed
        // row has.
        template <typename T>
        void Add(const std::string& in_text, const T& in_value)
        {
            m_texts.push_back(Bytes(in_text));
            m_values.push_back(Image(in_value));
        }
    };

    // Each type needs its own typed literals because the image must have that type's width; types
    // that share a representation here share a case. Extremes of the range are included so that a
    // parser with too narrow an accumulator shows up.
    TextCorpus ServerText(TDWType in_source)
    {
        TextCorpus corpus;
        switch (in_source)
        {
        case TDW_SQL_NUMERIC:
        case TDW_SQL_DECIMAL:
            corpus.Add("0", TDWExactNumericType(uint64_t(0), 0, 1));
            // The arguments are the unscaled digits, the scale and the sign: 12345 with scale 2
            // and sign -1 is -123.45.
            corpus.Add("-123.45", TDWExactNumericType(uint64_t(12345), 2, -1));
            // The largest uint64_t, 2^64 - 1: the whole magnitude is used and no digit is left for
            // a scale.
            corpus.Add("18446744073709551615", TDWExactNumericType(uint64_t(18446744073709551615ull), 0, 1));
            // Leading zeros after the point count only towards the scale: seven with scale 5.
            corpus.Add("0.00007", TDWExactNumericType(uint64_t(7), 5, 1));
            // Money columns arrive as the server formats money.
            corpus.Add("$1,234.56", TDWExactNumericType(uint64_t(123456), 2, 1));
            // The sign stands before the currency sign, so both have to be passed over before the
            // digits: 25 with scale 2, negative.
            corpus.Add("-$0.25", TDWExactNumericType(uint64_t(25), 2, -1));
            // C BINARY shows an exact number's inner form, in which text keeps trailing zeros
            // as a power of ten: the typed value is made from the same text.
            corpus.Add("300", TDWExactNumericType("300", 3, true));
            break;
        case TDW_SQL_STINYINT:
            corpus.Add("0", int8_t(0));
            corpus.Add("-128", int8_t(-128));
            corpus.Add("127", int8_t(127));
            corpus.Add("9", int8_t(9));
            break;
        case TDW_SQL_UTINYINT:
            corpus.Add("0", uint8_t(0));
            corpus.Add("255", uint8_t(255));
            corpus.Add("99", uint8_t(99));
            break;
        case TDW_SQL_SSMALLINT:
            corpus.Add("-32768", int16_t(-32768));
            corpus.Add("32767", int16_t(32767));
            corpus.Add("-300", int16_t(-300));
            break;
        case TDW_SQL_USMALLINT:
            corpus.Add("65535", uint16_t(65535));
            corpus.Add("256", uint16_t(256));
            break;
        case TDW_SQL_SINTEGER:
            corpus.Add("-2147483648", std::numeric_limits<int32_t>::min());
            corpus.Add("2147483647", std::numeric_limits<int32_t>::max());
            corpus.Add("12", int32_t(12));
            break;
        case TDW_SQL_UINTEGER:
            corpus.Add("4294967295", std::numeric_limits<uint32_t>::max());
            corpus.Add("100000", uint32_t(100000));
            break;
        case TDW_SQL_SBIGINT:
            corpus.Add("-9223372036854775808", std::numeric_limits<int64_t>::min());
            corpus.Add("9223372036854775807", std::numeric_limits<int64_t>::max());
            corpus.Add("0", int64_t(0));
            break;
        case TDW_SQL_UBIGINT:
            corpus.Add("18446744073709551615", std::numeric_limits<uint64_t>::max());
            // 2^32, the first value whose low 32 bits are all zero, so a result cut to 32 bits
            // would read 0.
            corpus.Add("4294967296", uint64_t(4294967296ull));
            break;
        case TDW_SQL_REAL:
            // These fractions are exact in binary (255.5 is 511/2), so the parsed value and the
            // literal have the same bits. The float suffix matters: a double literal would give an
            // eight-byte image.
            corpus.Add("0", 0.0f);
            corpus.Add("-1.5", -1.5f);
            corpus.Add("255.5", 255.5f);
            corpus.Add("Infinity", std::numeric_limits<float>::infinity());
            corpus.Add("-Infinity", -std::numeric_limits<float>::infinity());
            break;
        case TDW_SQL_FLOAT:
        case TDW_SQL_DOUBLE:
            corpus.Add("0", 0.0);
            corpus.Add("-1.5", -1.5);
            corpus.Add("123456789.125", 123456789.125);
            // Not exact in binary, so the parser has to round to the same nearest double as the
            // literal for the bytes to agree.
            corpus.Add("1e+300", 1e300);
            corpus.Add("-Infinity", -std::numeric_limits<double>::infinity());
            break;
        case TDW_SQL_TYPE_DATE:
            corpus.Add("2024-02-29", Date(2024, 2, 29));
            corpus.Add("0001-01-01", Date(1, 1, 1));
            corpus.Add("9999-12-31", Date(9999, 12, 31));
            // The era follows the date, so the sign of the year is known only at the end of the
            // text.
            corpus.Add("0044-03-15 BC", Date(-44, 3, 15));
            corpus.Add("9999-01-01 BC", Date(-9999, 1, 1));
            break;
        case TDW_SQL_TYPE_TIME:
            corpus.Add("00:00:00", Time(0, 0, 0, 0));
            corpus.Add("23:59:59", Time(23, 59, 59, 0));
            // Nine digits fill the nanosecond fraction completely; the next row has one digit,
            // which has to be scaled up by 10^8.
            corpus.Add("12:30:15.123456789", Time(12, 30, 15, 123456789));
            corpus.Add("10:20:30.1", Time(10, 20, 30, 100000000));
            break;
        case TDW_SQL_TYPE_TIMESTAMP:
            corpus.Add("2024-02-29 23:59:58.125", Stamp(2024, 2, 29, 23, 59, 58, 125000000));
            // Six digits are microseconds: 999999 becomes 999999000, with no rounding up into the
            // next second.
            corpus.Add("2021-06-30 23:59:59.999999", Stamp(2021, 6, 30, 23, 59, 59, 999999000));
            // The zone offset is read over and not applied: the hour stays 10 and does not become
            // 5.
            corpus.Add("2020-01-01 10:00:00+05", Stamp(2020, 1, 1, 10, 0, 0, 0));
            corpus.Add("0001-01-01 00:00:00 BC", Stamp(-1, 1, 1, 0, 0, 0, 0));
            // The blank after the date is part of the case: the time is missing and reads as
            // midnight. The same date without the blank is listed as an error in
            // TextThatIsNoValueIsAnErrorOfItsRowAndWritesNothing.
            corpus.Add("2021-06-30 ", Stamp(2021, 6, 30, 0, 0, 0, 0));
            // What the result set puts for the server's infinities.
            corpus.Add("9999-12-31 23:59:59", Stamp(9999, 12, 31, 23, 59, 59, 0));
            corpus.Add("9999-01-01 00:00:00 BC", Stamp(-9999, 1, 1, 0, 0, 0, 0));
            break;
        case TDW_SQL_GUID:
            // Digits in lower case, and in the next row braces around them, have to give the same
            // value as the plain upper-case form.
            corpus.Add("00112233-4455-6677-8899-aabbccddeeff", TDWGuid("00112233-4455-6677-8899-AABBCCDDEEFF", true));
            corpus.Add("{12345678-9ABC-DEF0-1234-56789ABCDEF0}", TDWGuid("12345678-9ABC-DEF0-1234-56789ABCDEF0", true));
            break;
        // An unlisted type gives an empty corpus, which
        // ParsedTextConvertsAsTheTypedValueInEveryCell turns into a failure.
        default:
            break;
        }
        return corpus;
    }

    class DriverMapTest : public DAZTest::FakeStoreTest
    {
    protected:
        // Both members are built from the connection in the initializer list, so the base class
        // must have made it in its constructor; SetUp would be too late.
        DriverMapTest() : m_factory(*m_connection), m_paths(*m_connection) {}

        // Hands the driver's factory to Compare as a callable, and the tests also call it
        // directly. The lambda keeps the fixture's address, so it must not outlive the test; the
        // direct callers put the converter it returns into an AutoPtr.
        BulkEquivalence::MakeBulk Make()
        {
            return [this](const SqlTypeMetadata& in_source, const SqlCTypeMetadata& in_target)
            { return m_factory.Create(in_source, in_target, m_connectionListener); };
        }

        /// A text source as the driver describes it: its text in UTF-8.
        SqlTypeMetadata& TextSource(TDWType in_type)
        {
            // The metadata is changed in place through the reference, so the encoding is set
            // before any converter is made from it.
            SqlTypeMetadata& metadata = m_paths.SourceMetadata(in_type);
            metadata.SetEncoding(ENC_UTF_8);
            return metadata;
        }

        ZEVSqlToCBulkConverterFactory m_factory;
        BulkEquivalence m_paths;
    };

    // Each type listed here needs a case in ServerText. TheOtherSourcesConvertAsInTheDefaultMap
    // skips whatever IsZEVTextSource accepts, so a type accepted there and absent here would have
    // its conversions compared by neither group of tests.
    const std::vector<TDWType> TEXT_SOURCES = {
        TDW_SQL_NUMERIC,        TDW_SQL_DECIMAL,  TDW_SQL_STINYINT, TDW_SQL_UTINYINT,  TDW_SQL_SSMALLINT,
        TDW_SQL_USMALLINT,      TDW_SQL_SINTEGER, TDW_SQL_UINTEGER, TDW_SQL_SBIGINT,   TDW_SQL_UBIGINT,
        TDW_SQL_REAL,           TDW_SQL_FLOAT,    TDW_SQL_DOUBLE,   TDW_SQL_TYPE_DATE, TDW_SQL_TYPE_TIME,
        TDW_SQL_TYPE_TIMESTAMP, TDW_SQL_GUID,
    };
}

// Compares only whether a cell is filled, over the whole square of types; which functor fills it
// and what it does is for the tests below.
TEST_F(DriverMapTest, FillsTheSameCellsAsTheDefaultMap)
{
    // GetTable is reached through the concrete factory type, so the cast has to succeed before the
    // loops can use it; ASSERT ends the test if the connection has another factory.
    const DefaultFactory* defaults = dynamic_cast<const DefaultFactory*>(m_connection->GetSqlToCBulkConverterFactory());
    ASSERT_NE(nullptr, defaults);
    for (int source = 0; source < TDW_TYPE_COUNT; ++source)
    {
        for (int target = 0; target < TDW_TYPE_COUNT; ++target)
        {
            EXPECT_EQ(nullptr != defaults->GetTable().m_cells[source][target],
                      nullptr != m_factory.GetTable().m_cells[source][target])
                << "cell [" << source << "][" << target << "]";
        }
    }
}

// The functor is a template argument of the converter's class, so a dynamic_cast to one
// instantiation succeeds only when the map picked that very functor. Nothing is converted here.
TEST_F(DriverMapTest, TextSourcesCopyIntoCCharTranscodeIntoCWCharAndParseForTheRest)
{
    SqlTypeMetadata& date = TextSource(TDW_SQL_TYPE_DATE);
    AutoPtr<ISqlToCBulkConverter> toChar = Make()(date, *m_paths.Target(TDW_C_CHAR, 20).GetMetadata());
    EXPECT_NE(nullptr, dynamic_cast<SqlToCBulkConverter<CharToCharIdentEncCvtFunctor<1>>*>(toChar.Get()));
    AutoPtr<ISqlToCBulkConverter> toWide = Make()(date, *m_paths.Target(TDW_C_WCHAR, 20).GetMetadata());
    EXPECT_NE(nullptr, dynamic_cast<SqlToCBulkConverter<CharToFromWCharCvtFunctor>*>(toWide.Get()));
    // A number's text is fitted, never cut to another number.
    SqlTypeMetadata& numeric = TextSource(TDW_SQL_NUMERIC);
    AutoPtr<ISqlToCBulkConverter> numberToChar = Make()(numeric, *m_paths.Target(TDW_C_CHAR, 20).GetMetadata());
    EXPECT_NE(nullptr, dynamic_cast<SqlToCBulkConverter<ZEVNumberTextFunctor<TDW_C_CHAR>>*>(numberToChar.Get()));
    AutoPtr<ISqlToCBulkConverter> numberToWide = Make()(numeric, *m_paths.Target(TDW_C_WCHAR, 20).GetMetadata());
    EXPECT_NE(nullptr, dynamic_cast<SqlToCBulkConverter<ZEVNumberTextFunctor<TDW_C_WCHAR>>*>(numberToWide.Get()));
    AutoPtr<ISqlToCBulkConverter> toLong = Make()(numeric, *m_paths.Target(TDW_C_SLONG, 4).GetMetadata());
    using Parsed = ConvertFromCharFunctor<TDW_SQL_NUMERIC, TDW_C_SLONG, NumericConverter<TDWExactNumericType>,
                                          TDWExactNumericType>;
    // The alias must repeat the four arguments exactly as the map has them: with another argument
    // it names another class, and the cast gives null.
    EXPECT_NE(nullptr, dynamic_cast<SqlToCBulkConverter<Parsed>*>(toLong.Get()));
}

// Two roads to the same target: the typed images through the typed metadata are the reference, the
// texts through the UTF-8 metadata are what the driver's map converts. Compare describes the
// differences, and an empty string means none.
TEST_F(DriverMapTest, ParsedTextConvertsAsTheTypedValueInEveryCell)
{
    for (TDWType source : TEXT_SOURCES)
    {
        const TextCorpus corpus = ServerText(source);
        // With an empty corpus the loops below would compare no rows and still pass.
        ASSERT_FALSE(corpus.m_texts.empty()) << source;
        SqlTypeMetadata& typed = m_paths.SourceMetadata(source);
        SqlTypeMetadata& text = TextSource(source);
        // Walks the C types as consecutive enumerators from TDW_C_CHAR to TDW_C_GUID; a type
        // numbered outside that range is not visited.
        for (int target = TDW_C_CHAR; target <= TDW_C_GUID; ++target)
        {
            // Character targets get the text as sent, which need not be how the typed value would
            // be formatted: "2020-01-01 10:00:00+05" keeps its offset as text and loses it as a
            // timestamp. Empty cells have no converter to run.
            if ((TDW_C_CHAR == target) || (TDW_C_WCHAR == target) ||
                (nullptr == m_factory.GetTable().m_cells[source][target]))
            {
                continue;
            }
            for (size_t size : ElementSizes())
            {
                // Rows are paired by index, so the two corpora have to come from the same
                // ServerText call.
                const std::string differences = m_paths.Compare(typed, corpus.m_values, text, corpus.m_texts,
                                                                static_cast<TDWType>(target), size, Make());
                EXPECT_EQ("", differences) << "cell [" << source << "][" << target << "] element of " << size;
            }
        }
    }
}

TEST_F(DriverMapTest, TextIntoCharacterTargetsIsDeliveredAsTheServerSentIt)
{
    // As a UTF-8 character column into the same buffers: copied byte for byte, or transcoded.
    SqlTypeMetadata& varchar = m_paths.SourceMetadata(TDW_SQL_VARCHAR);
    // The reference column must have the same encoding as the driver's text; the same texts then
    // go down both roads, and only the source type differs.
    varchar.SetEncoding(ENC_UTF_8);
    for (TDWType source : TEXT_SOURCES)
    {
        // A character column may be cut anywhere, a number may not, so the two would rightly
        // differ in short buffers.
        if (ZEVBulk::IsZEVNumberTextSource(source))
        {
            // Numbers keep their integer digits: NumberTextIsNeverCutToAnotherNumber.
            continue;
        }
        const TextCorpus corpus = ServerText(source);
        SqlTypeMetadata& text = TextSource(source);
        for (TDWType target : {TDW_C_CHAR, TDW_C_WCHAR})
        {
            for (size_t size : ElementSizes())
            {
                const std::string differences =
                    m_paths.Compare(varchar, corpus.m_texts, text, corpus.m_texts, target, size, Make());
                EXPECT_EQ("", differences) << "cell [" << source << "][" << target << "] element of " << size;
            }
        }
    }
}

TEST_F(DriverMapTest, TheOtherSourcesConvertAsInTheDefaultMap)
{
    for (int source = TDW_SQL_CHAR; source <= TDW_SQL_GUID; ++source)
    {
        // Text sources are compared by the tests above; what remains is converted from the same
        // corpus and metadata on both sides, hence the shorter Compare.
        if (IsZEVTextSource(static_cast<TDWType>(source)))
        {
            continue;
        }
        SqlTypeMetadata& metadata = m_paths.SourceMetadata(static_cast<TDWType>(source));
        // The corpus is made for the encoding the metadata already has, as character bytes are
        // only meaningful together with it.
        const std::vector<std::vector<unsigned char>> corpus =
            Corpus(static_cast<TDWType>(source), metadata.GetEncoding());
        for (int target = TDW_C_CHAR; target <= TDW_C_GUID; ++target)
        {
            if (nullptr == m_factory.GetTable().m_cells[source][target])
            {
                continue;
            }
            for (size_t size : ElementSizes())
            {
                const std::string differences =
                    m_paths.Compare(metadata, corpus, static_cast<TDWType>(target), size, Make());
                EXPECT_EQ("", differences) << "cell [" << source << "][" << target << "] element of " << size;
            }
        }
    }
}

// The bad row comes first and the good one second, so a converter that stopped at the first error
// would leave the second row unwritten and fail.
TEST_F(DriverMapTest, TextThatIsNoValueIsAnErrorOfItsRowAndWritesNothing)
{
    struct Case
    {
        TDWType m_source;
        TDWType m_target;
        // Bytes of one element, which serves as the target's size, the block's row and the buffer
        // length passed to Convert.
        int64_t m_size;
        std::string m_bad;
        std::string m_good;
    };
    // Each pair marks a border of what is accepted: year 40000 does not fit a signed 16-bit year
    // (at most 32767), an offset of one digit is refused where "+02" passes, a point needs a digit
    // after it, and a GUID of 35 characters is one short. Text after a full date is let through,
    // as in "2021-06-30 trailing".
    const Case cases[] = {
        {TDW_SQL_TYPE_DATE, TDW_C_TYPE_DATE, 6, "40000-01-01", "2021-06-30"},
        {TDW_SQL_TYPE_DATE, TDW_C_TYPE_TIMESTAMP, 16, "21-06-30", "2021-06-30 trailing"},
        {TDW_SQL_TYPE_TIMESTAMP, TDW_C_TYPE_TIMESTAMP, 16, "2021-06-30 08:00:00+5", "2021-06-30 08:00:00+02"},
        {TDW_SQL_TYPE_TIMESTAMP, TDW_C_TYPE_DATE, 6, "40000-06-30 08:00:00", "2021-06-30 08:00:00"},
        {TDW_SQL_TYPE_TIMESTAMP, TDW_C_BINARY, 16, "2021-06-30", "2021-06-30 00:00:00"},
        {TDW_SQL_TYPE_TIME, TDW_C_TYPE_TIMESTAMP, 16, "10:20", "10:20:30"},
        {TDW_SQL_TYPE_TIME, TDW_C_BINARY, 10, "10:20:30.", "10:20:30.5"},
        {TDW_SQL_GUID, TDW_C_GUID, 16, "00112233-4455-6677-8899-AABBCCDDEEF", "00112233-4455-6677-8899-AABBCCDDEEFF"},
        {TDW_SQL_GUID, TDW_C_BINARY, 20, "not a guid", " {00112233-4455-6677-8899-AABBCCDDEEFF} "},
        {TDW_SQL_SINTEGER, TDW_C_SLONG, 4, "12x", "12"},
        {TDW_SQL_DOUBLE, TDW_C_DOUBLE, 8, "one", "1"},
        {TDW_SQL_NUMERIC, TDW_C_NUMERIC, 19, "1.2.3", "1.23"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_bad);
        SqlTypeMetadata& text = TextSource(c.m_source);
        AutoPtr<ISqlToCBulkConverter> converter = Make()(text, *m_paths.Target(c.m_target, c.m_size).GetMetadata());
        ASSERT_FALSE(converter.IsNull());
        // The segment points into the strings of the case and copies nothing here, so they have to
        // live until Convert returns.
        PairSegment segment({DataLengthColumn{c.m_bad.data(), static_cast<int64_t>(c.m_bad.size())},
                             DataLengthColumn{c.m_good.data(), static_cast<int64_t>(c.m_good.size())}});
        Block block(2, c.m_size);
        // Starting at row 7 and not at the default shows that errors carry the caller's row
        // number: the bad row is 7, the good one 8.
        RecordingBulkListener listener(7);
        converter->Convert(segment.m_segment, block.Buffer(), c.m_size, block.Stride(), block.Lengths(),
                           Block::LENGTH_STRIDE, listener);
        EXPECT_TRUE(block.Written(0).empty()) << "no marker value reaches the application";
        // The length is still expected for a refused row, as the size of the element: 6 for a
        // date, 20 for the GUID record.
        EXPECT_EQ(c.m_size, block.LengthOf(0));
        EXPECT_FALSE(block.Written(1).empty()) << "the next row converts";
        // Guards the access to the first posting below.
        ASSERT_FALSE(listener.m_posted.empty());
        EXPECT_EQ((Posted{7, CONV_INVALID_CHAR_VAL_FOR_CAST}), listener.m_posted[0]);
        // The good row may post something of its own, such as for a time that a date target cannot
        // hold, so further postings are allowed but only for row 8.
        for (size_t i = 1; i < listener.m_posted.size(); ++i)
        {
            EXPECT_EQ(8u, listener.m_posted[i].m_row) << "only the bad row has an error";
        }
        EXPECT_TRUE(block.CanariesIntact());
    }
}

TEST_F(DriverMapTest, AGuidRecordFromTextHasItsPaddingZeroed)
{
    SqlTypeMetadata& text = TextSource(TDW_SQL_GUID);
    AutoPtr<ISqlToCBulkConverter> converter = Make()(text, *m_paths.Target(TDW_C_BINARY, 20).GetMetadata());
    const std::string guid = "00112233-4455-6677-8899-AABBCCDDEEFF";
    PairSegment segment({DataLengthColumn{guid.data(), static_cast<int64_t>(guid.size())}});
    // The row is 24 bytes while Convert is told 20, which leaves four bytes to show a write past
    // the record.
    Block block(1, 24);
    RecordingBulkListener listener;
    converter->Convert(segment.m_segment, block.Buffer(), 20, block.Stride(), block.Lengths(), Block::LENGTH_STRIDE,
                       listener);
    EXPECT_EQ(20, block.LengthOf(0));
    const std::vector<unsigned char> all = block.All(0);
    // The first three groups are integers stored little-endian, so 00112233 lies as 33 22 11 00,
    // 4455 as 55 44 and 6677 as 77 66; the other eight bytes keep the order of the text. After
    // these 16 come a 1 and three zero bytes, which make up the 20.
    const std::vector<unsigned char> expected = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66, 0x88, 0x99,
                                                 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 1,    0,    0,    0};
    EXPECT_EQ(expected, std::vector<unsigned char>(all.begin(), all.begin() + 20));
    // The four bytes beyond the record must still hold the fill value.
    EXPECT_EQ(std::vector<unsigned char>(4, FILL), std::vector<unsigned char>(all.begin() + 20, all.end()));
    EXPECT_TRUE(listener.m_posted.empty());
}

TEST_F(DriverMapTest, FixedRowSegmentsGiveWhatPairSegmentsGive)
{
    // Three timestamps laid out at 32 bytes a row, the second NULL.
    const std::string texts[] = {"2024-02-29 23:59:58.125", "", "2020-01-01 10:00:00+05"};
    // Filled with a letter so that reading beyond a row's length, or reading the NULL row at all,
    // meets text that is no timestamp. The longest text has 23 characters and fits its 32 bytes.
    std::vector<unsigned char> data(3 * 32, 'Z');
    // NULL is told by the length alone; a length of 0 would be an empty text.
    int64_t lengths[3] = {static_cast<int64_t>(texts[0].size()), COLUMN_SEGMENT_NULL_LENGTH,
                          static_cast<int64_t>(texts[2].size())};
    std::memcpy(data.data(), texts[0].data(), texts[0].size());
    // The third row begins at 2 * 32 = 64; the second row's bytes stay as filled.
    std::memcpy(data.data() + 64, texts[2].data(), texts[2].size());
    // The segment only points to the data and the lengths, so both arrays have to outlive the call
    // to Convert.
    FixedRowSizeColumnSegment fixed;
    fixed.m_kind = AbstractColumnSegment::FIXED_ROW_SIZE;
    fixed.m_rowCount = 3;
    fixed.m_data = data.data();
    fixed.m_dataStride = 32;
    fixed.m_lengths = lengths;
    // The distance between lengths in bytes, the size of an int64_t, not a count of elements.
    fixed.m_lengthStride = 8;
    PairSegment pairs({DataLengthColumn{texts[0].data(), lengths[0]}, DataLengthColumn{nullptr, lengths[1]},
                       DataLengthColumn{texts[2].data(), lengths[2]}});

    SqlTypeMetadata& text = TextSource(TDW_SQL_TYPE_TIMESTAMP);
    SqlCData& target = m_paths.Target(TDW_C_TYPE_TIMESTAMP, 16);
    AutoPtr<ISqlToCBulkConverter> converter = Make()(text, *target.GetMetadata());
    // Separate blocks and listeners, but one converter for both calls, so the second also shows
    // that nothing is left over from the first.
    Block fromFixed(3, 16);
    Block fromPairs(3, 16);
    RecordingBulkListener fixedListener;
    RecordingBulkListener pairListener;
    converter->Convert(fixed, fromFixed.Buffer(), 16, fromFixed.Stride(), fromFixed.Lengths(), Block::LENGTH_STRIDE,
                       fixedListener);
    converter->Convert(pairs.m_segment, fromPairs.Buffer(), 16, fromPairs.Stride(), fromPairs.Lengths(),
                       Block::LENGTH_STRIDE, pairListener);
    for (size_t r = 0; r < 3; ++r)
    {
        // Every byte of the row is compared, so the NULL row has to be left alike by both segments
        // too.
        EXPECT_EQ(fromPairs.All(r), fromFixed.All(r)) << r;
        EXPECT_EQ(fromPairs.LengthOf(r), fromFixed.LengthOf(r)) << r;
    }
    EXPECT_EQ(-1, fromFixed.LengthOf(1));
    // A check against a known value: two segments that went wrong in the same way would pass the
    // comparison above.
    EXPECT_EQ(Image(Stamp(2020, 1, 1, 10, 0, 0, 0)), fromFixed.All(2));
    EXPECT_EQ(pairListener.m_posted, fixedListener.m_posted);
}

// A number's text into a text buffer too small for it: fraction digits may go (01004, the whole
// length reported), the sign, the integer digits and the exponent may not (22003, nothing
// written). The bulk converter and the single-value converters of the driver agree on each.
TEST_F(DriverMapTest, NumberTextIsNeverCutToAnotherNumber)
{
    struct Case
    {
        TDWType m_source;
        std::string m_text;
        int64_t m_size;          ///< characters, the terminator's included
        ConversionState m_state; ///< CONV_LOGIC_ERROR for none
        // Without the terminator, which is added when the expected bytes are built; empty where
        // the number is refused.
        std::string m_written;
    };
    const ConversionState NONE = CONV_LOGIC_ERROR;
    // The room for text is the size less one. "1.5e+300" at 7 has room for 6, just "1" and
    // "e+300"; at 8 a seventh character would be a bare point, so the result is the same; at 5 the
    // exponent no longer fits. Digits are cut, not rounded: "-123.456" gives "-123.45". "Infinity"
    // has no fraction to lose, and "$1,234" needs 7 with its terminator.
    const Case cases[] = {
        {TDW_SQL_SBIGINT, "123456789012", 3, CONV_NUMERIC_OUT_OF_RANGE, ""},
        {TDW_SQL_SBIGINT, "123456789012", 12, CONV_NUMERIC_OUT_OF_RANGE, ""},
        {TDW_SQL_SBIGINT, "123456789012", 13, NONE, "123456789012"},
        {TDW_SQL_SINTEGER, "-42", 2, CONV_NUMERIC_OUT_OF_RANGE, ""},
        {TDW_SQL_SINTEGER, "-42", 3, CONV_NUMERIC_OUT_OF_RANGE, ""},
        {TDW_SQL_USMALLINT, "42", 3, NONE, "42"},
        {TDW_SQL_DOUBLE, "1.5e+300", 5, CONV_NUMERIC_OUT_OF_RANGE, ""},
        {TDW_SQL_DOUBLE, "1.5e+300", 7, CONV_STRING_TRUNCATION, "1e+300"},
        {TDW_SQL_DOUBLE, "1.5e+300", 8, CONV_STRING_TRUNCATION, "1e+300"},
        {TDW_SQL_FLOAT, "-1.25e-05", 9, CONV_STRING_TRUNCATION, "-1.2e-05"},
        {TDW_SQL_REAL, "Infinity", 8, CONV_NUMERIC_OUT_OF_RANGE, ""},
        {TDW_SQL_REAL, "Infinity", 9, NONE, "Infinity"},
        {TDW_SQL_NUMERIC, "-123.456", 9, NONE, "-123.456"},
        {TDW_SQL_NUMERIC, "-123.456", 8, CONV_STRING_TRUNCATION, "-123.45"},
        {TDW_SQL_NUMERIC, "-123.456", 7, CONV_STRING_TRUNCATION, "-123.4"},
        {TDW_SQL_NUMERIC, "-123.456", 6, CONV_STRING_TRUNCATION, "-123"}, // a point left last goes too
        {TDW_SQL_NUMERIC, "-123.456", 5, CONV_STRING_TRUNCATION, "-123"},
        {TDW_SQL_NUMERIC, "-123.456", 4, CONV_NUMERIC_OUT_OF_RANGE, ""},
        {TDW_SQL_DECIMAL, "0.00007", 4, CONV_STRING_TRUNCATION, "0.0"},
        {TDW_SQL_NUMERIC, "$1,234.56", 6, CONV_NUMERIC_OUT_OF_RANGE, ""},
    };
    for (const Case& c : cases)
    {
        for (TDWType target : {TDW_C_CHAR, TDW_C_WCHAR})
        {
            // Sizes in the table count characters while the buffers and lengths count bytes; a
            // UTF-16 unit takes two.
            const int64_t unit = (TDW_C_CHAR == target) ? 1 : 2;
            const int64_t size = c.m_size * unit;
            SCOPED_TRACE(c.m_text + " into " + std::to_string(size) + " bytes of " + std::to_string(target));
            SqlTypeMetadata& text = TextSource(c.m_source);
            SqlCData& bulkTarget = m_paths.Target(target, static_cast<size_t>(size));
            // The encoding has to be set before the converter is made, since the factory is given
            // this metadata.
            bulkTarget.GetMetadata()->SetEncoding((TDW_C_CHAR == target) ? ENC_UTF_8 : ENC_UTF_16LE);
            AutoPtr<ISqlToCBulkConverter> converter = Make()(text, *bulkTarget.GetMetadata());
            ASSERT_FALSE(converter.IsNull());
            PairSegment segment({DataLengthColumn{c.m_text.data(), static_cast<int64_t>(c.m_text.size())}});
            Block block(1, size);
            RecordingBulkListener listener;
            converter->Convert(segment.m_segment, block.Buffer(), size, block.Stride(), block.Lengths(),
                               Block::LENGTH_STRIDE, listener);
            EXPECT_TRUE(block.CanariesIntact());
            std::vector<unsigned char> expected;
            for (char ch : c.m_written)
            {
                expected.push_back(static_cast<unsigned char>(ch));
                // Widens ASCII to UTF-16LE by a zero byte after each character: '4' becomes 34 00.
                // For the narrow target this adds nothing.
                expected.insert(expected.end(), static_cast<size_t>(unit - 1), 0);
            }
            if (CONV_NUMERIC_OUT_OF_RANGE != c.m_state)
            {
                // A text that was written, cut or whole, ends in a terminator of one unit; a
                // refused one leaves the buffer untouched.
                expected.insert(expected.end(), static_cast<size_t>(unit), 0);
            }
            EXPECT_EQ(expected, block.Written(0));
            if (NONE == c.m_state)
            {
                EXPECT_TRUE(listener.m_posted.empty());
            }
            else
            {
                ASSERT_EQ(1u, listener.m_posted.size());
                EXPECT_EQ(c.m_state, listener.m_posted[0].m_state);
            }
            if (CONV_NUMERIC_OUT_OF_RANGE != c.m_state)
            {
                // Length of the text before any cut, in bytes and without the terminator:
                // "-123.456" cut to "-123" still reports 8, or 16 for the wide target.
                EXPECT_EQ(static_cast<int64_t>(c.m_text.size()) * unit, block.LengthOf(0)) << "the whole length";
            }

            // The single-value road: the driver's text value through its character converters.
            ZEVCharDoubleType value(&text);
            SqlCData& source = m_paths.Target(TDW_C_CHAR, c.m_text.size());
            // The cast only satisfies the setter; this object is the source of the conversion
            // below, and the bytes still belong to the case.
            source.SetDataPtr(reinterpret_cast<unsigned char*>(const_cast<char*>(c.m_text.data())));
            source.SetOffset(0);
            source.SetLength(static_cast<int64_t>(c.m_text.size()));
            source.SetNull(false);
            // A null result means nothing to report; the value must hold the whole text before it
            // is converted back out.
            ASSERT_TRUE(Kadro::DriverSupport::DSCharConverter(0).Convert(source, value).IsNull());
            // The expected bytes never exceed the size, so the extra 8 keep the byte after them
            // inside the vector even when the buffer is exactly full.
            std::vector<unsigned char> memory(static_cast<size_t>(size) + 8, FILL);
            SqlCData& single = m_paths.Target(target, static_cast<size_t>(size));
            single.SetDataPtr(memory.data());
            single.SetOffset(0);
            AutoPtr<ConversionResult> result =
                (TDW_C_CHAR == target)
                    ? Kadro::DriverSupport::DSCharConverter(size).Convert(value, single)
                    : Kadro::DriverSupport::DSWCharConverter(size, ENC_UTF_16LE).Convert(value, single);
            EXPECT_EQ(c.m_state, result.IsNull() ? NONE : result->GetConversionState());
            std::vector<unsigned char> written(memory.begin(), memory.begin() + static_cast<long>(expected.size()));
            EXPECT_EQ(expected, written) << "single value";
            // For a refused number nothing is expected, the comparison above is of two empty
            // vectors, and it is this check of the first byte that shows the buffer was left
            // alone.
            EXPECT_EQ(FILL, memory[expected.size()]) << "single value: nothing after";
            if (CONV_NUMERIC_OUT_OF_RANGE != c.m_state)
            {
                // Both roads have to report the same length, which the bulk one was already held
                // to above; a refused number has no length to compare.
                EXPECT_EQ(block.LengthOf(0), single.GetConvertedLength()) << "single value";
            }
        }
    }
}
