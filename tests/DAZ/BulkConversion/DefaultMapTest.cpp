// The default bulk map, through the bulk converter factory a data store connection makes: which
// cells it fills (written out by hand), the choices its builders
// make, and, for every filled cell, the same bytes, lengths and results as the single-value
// converter of the pair on a corpus of boundary values.

#include "BulkEquivalence.h"

#include "DAZ/DAZSqlToCBulkConverterFactory.h"
#include "Support/SupportException.h"
#include "Support/TypedDataWrapper/TDWGuid.h"
#include "Support/TypedDataWrapper/TDWIntervals.h"
#include "Support/TypedDataWrapper/TypeConversionInfo.h"

#include <initializer_list>
#include <set>
#include <utility>

using namespace BulkTest;
using namespace Kadro::DAZ;

namespace
{
    // An inclusive span of C type numbers. A single number is a span whose ends are equal.
    struct Range
    {
        // Left implicit so that a row can list bare numbers beside pairs: in {0, {2, 15}, 31} the
        // 0 and the 31 convert through this constructor. Marking it explicit would stop the table
        // from compiling.
        Range(int in_type) : m_first(in_type), m_last(in_type) {}
        Range(int in_first, int in_last) : m_first(in_first), m_last(in_last) {}
        int m_first;
        int m_last;
    };

    // A block of cells: each source is paired with each target, so {{46, 47, 48}, {0, 2, 3}}
    // stands for nine cells. The initializer lists only refer to their elements. Those arrays live
    // as long as the static ROWS, but a Row assigned from a temporary would be left dangling.
    struct Row
    {
        std::initializer_list<int> m_sources;
        std::initializer_list<Range> m_targets;
    };

    // The C targets with a bulk converter, per SQL source, written out by hand.
    const Row ROWS[] = {
        {{39, 40, 42, 43, 44}, {{0, 14}, {16, 34}}},
        {{41}, {{0, 34}}},
        {{45, 51, 52, 53, 54, 56, 57, 58, 59, 60, 61}, {{0, 17}, {21, 33}}},
        {{46, 47, 48}, {0, 2, 3}},
        {{49, 50}, {{0, 14}, 16, 17, {21, 33}}},
        {{55}, {{0, 17}, {21, 28}, {30, 33}}},
        {{62}, {0, 2, 3, 18, 20}},
        {{63}, {0, 2, 3, 19, 20}},
        {{64}, {0, 2, 3, 18, 19, 20}},
        {{65, 69, 75}, {0, {2, 15}, {21, 29}, 31}},
        {{72}, {0, {2, 6}, {8, 15}, {21, 29}, 31}},
        {{66, 67, 68, 70, 71, 73}, {0, 2, 3, {21, 29}, 31}},
        {{74, 76}, {0, {2, 15}, 30, 32, 33}},
        {{77}, {0, 2, 3, 30, 32, 33}},
        {{78}, {0, 2, 3, 34}},
    };

    // Expands ROWS into (source, target) pairs, the expected side of the tests that walk the map.
    // The set merges pairs listed twice and iterates by source, then by target.
    std::set<std::pair<int, int>> TranscribedCells()
    {
        std::set<std::pair<int, int>> cells;
        for (const Row& row : ROWS)
        {
            for (int source : row.m_sources)
            {
                for (const Range& range : row.m_targets)
                {
                    // The upper end belongs to the range: {30, 33} gives 30, 31, 32 and 33, and a
                    // bare 16 gives one pass. With < a bare number would add no cell.
                    for (int target = range.m_first; target <= range.m_last; ++target)
                    {
                        cells.insert({source, target});
                    }
                }
            }
        }
        return cells;
    }

    using DefaultFactory = DAZSqlToCBulkConverterFactory<DefaultSqlToCBulkBuilderFuncGenerator>;

    /// Text at a C type's limits and one past them, and text that is no value of it.
    std::vector<std::string> BoundaryTexts(TDWType in_target)
    {
        // These go to every target: empty, blanks only, a letter, a digit followed by a letter, a
        // sign alone, an explicit plus, and a number between blanks.
        std::vector<std::string> texts = {"", "  ", "x", "1x", "-", "+1", " 7 "};
        auto add = [&texts](std::initializer_list<const char*> in_more)
        { texts.insert(texts.end(), in_more.begin(), in_more.end()); };
        switch (in_target)
        {
        case TDW_C_BIT:
            // 2 and -1 lie just outside the two bit values, while 0.5 and 1.5 carry a fraction
            // that a bit cannot hold.
            add({"0", "1", "2", "-1", "0.5", "1.5"});
            break;
        case TDW_C_STINYINT:
        case TDW_C_TINYINT:
            // 127.9 sits between the limit and the first value past it: dropping the fraction
            // gives 127, which fits, but rounding gives 128, which does not. Both paths have to
            // decide alike.
            add({"-128", "127", "-129", "128", "127.9"});
            break;
        case TDW_C_UTINYINT:
            // -0.5 is below zero, yet becomes 0 once its fraction is dropped, so it probes whether
            // the sign or the truncated value decides.
            add({"0", "255", "-1", "256", "-0.5"});
            break;
        case TDW_C_SSHORT:
        case TDW_C_SHORT:
            add({"-32768", "32767", "-32769", "32768"});
            break;
        case TDW_C_USHORT:
            add({"65535", "65536", "-1"});
            break;
        case TDW_C_SLONG:
        case TDW_C_LONG:
            add({"-2147483648", "2147483647", "-2147483649", "2147483648", "2147483647.5"});
            break;
        case TDW_C_ULONG:
            add({"4294967295", "4294967296", "-1"});
            break;
        case TDW_C_SBIGINT:
            // Both limits and their neighbours have 19 digits, so a digit count cannot tell them
            // apart and the overflow check itself is exercised.
            add({"-9223372036854775808", "9223372036854775807", "-9223372036854775809", "9223372036854775808"});
            break;
        case TDW_C_UBIGINT:
            add({"18446744073709551615", "18446744073709551616", "-1"});
            break;
        case TDW_C_FLOAT:
            // 3.4028235e38 rounds to the largest float and 3.5e38 is beyond it. 1e-46 is less than
            // half the smallest subnormal, so it rounds to zero.
            add({"3.4028235e38", "-3.4028235e38", "3.5e38", "1e-46", "Infinity", "NaN"});
            break;
        case TDW_C_DOUBLE:
            // 1.8e308 is past the largest double, while 4.9e-324 is the smallest subnormal and
            // still differs from zero.
            add({"1.7976931348623157e308", "-1.7976931348623157e308", "1.8e308", "4.9e-324", "-Infinity"});
            break;
        case TDW_C_NUMERIC:
            add({"99999999999999999999999999999999999999", "999999999999999999999999999999999999999",
                 "-0.00000000000000000000000000000000000001", "1e5"});
            break;
        case TDW_C_TYPE_DATE:
            // February 29 is missing from 2023 but not from 2024, February 30 from both. The year
            // 10000 is one past the four-digit limit and needs a fifth digit.
            add({"0001-01-01", "9999-12-31", "2024-02-30", "2023-02-29", "10000-01-01", "2024-13-01"});
            break;
        case TDW_C_TYPE_TIME:
            add({"00:00:00", "23:59:59", "24:00:00", "23:60:00", "23:59:59.999999999"});
            break;
        case TDW_C_TYPE_TIMESTAMP:
            // The last text has ten fraction digits, one more than nanoseconds can hold, on a leap
            // day just before midnight. Rounding up would carry into the next day.
            add({"0001-01-01 00:00:00", "9999-12-31 23:59:59.999999999", "9999-12-31 24:00:00",
                 "2024-02-29 23:59:59.9999999999"});
            break;
        case TDW_C_GUID:
            // After the two extremes come a braced form, a last group one digit short, and a first
            // character that is not hexadecimal.
            add({"00000000-0000-0000-0000-000000000000", "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF",
                 "{12345678-9ABC-DEF0-1234-56789ABCDEF0}", "12345678-9ABC-DEF0-1234-56789ABCDEF",
                 "G2345678-9ABC-DEF0-1234-56789ABCDEF0"});
            break;
        case TDW_C_INTERVAL_YEAR:
        case TDW_C_INTERVAL_MONTH:
        case TDW_C_INTERVAL_DAY:
        case TDW_C_INTERVAL_HOUR:
        case TDW_C_INTERVAL_MINUTE:
            // 99 and 100 lie on either side of two leading digits, 999999999 and 1000000000 on
            // either side of nine. The literals put a minus inside the quotes, or both inside and
            // before them. All five kinds get both literals, so a DAY target also meets YEAR and
            // MONTH.
            add({"99", "100", "-99", "-100", "999999999", "1000000000", "INTERVAL '-5' YEAR", "INTERVAL -'-5' MONTH"});
            break;
        case TDW_C_INTERVAL_SECOND:
            // 99.9999999 has seven fraction digits against the six of 99.999999, so a converter
            // that rounds to six would carry it to 100.
            add({"99.999999", "100", "99.9999999", "-0.5", "INTERVAL -'-2.5' SECOND"});
            break;
        case TDW_C_INTERVAL_YEAR_TO_MONTH:
            // Months within a year run from 0 to 11, so 99-12 is one past the limit and 100-0
            // needs a third leading digit.
            add({"99-11", "99-12", "100-0", "-1-6"});
            break;
        // 99 24:00:00 breaks the hour limit and 100 00:00:00 needs a third leading digit. For
        // character and binary targets the same texts serve as strings of varied length.
        default:
            // The other interval kinds, text and binary buffers.
            add({"99 23:59:59.999999", "99 24:00:00", "100 00:00:00", "-1 02:03:04.5", "23:59", "12345678901234567890",
                 "-1234.5678"});
            break;
        }
        return texts;
    }

    class DefaultMapTest : public DAZTest::FakeStoreTest
    {
    protected:
        // The connection is dereferenced here, so the base class must have made it in its
        // constructor; SetUp would be too late.
        DefaultMapTest() : m_paths(*m_connection) {}

        ISqlToCBulkConverterFactory& Factory() { return *m_connection->GetSqlToCBulkConverterFactory(); }

        // Builds a converter as the connection would. A pair without a cell comes back as a null
        // pointer, so callers check the result before using it.
        AutoPtr<ISqlToCBulkConverter> Create(const SqlTypeMetadata& in_source, const SqlCTypeMetadata& in_target)
        {
            return Factory().Create(in_source, in_target, m_connectionListener);
        }

        // Holds a reference to the connection. As a member of the derived class it is destroyed
        // before the base's connection.
        BulkEquivalence m_paths;
    };
}

TEST_F(DefaultMapTest, TheConnectionsFactoryFillsExactlyTheDesignedCells)
{
    // The cast to the concrete type gives access to the table. It is asserted because the loops
    // below dereference the pointer.
    const DefaultFactory* factory = dynamic_cast<const DefaultFactory*>(&Factory());
    ASSERT_NE(nullptr, factory) << "a data store connection uses the default map";
    const std::set<std::pair<int, int>> expected = TranscribedCells();
    for (int source = 0; source < TDW_TYPE_COUNT; ++source)
    {
        for (int target = 0; target < TDW_TYPE_COUNT; ++target)
        {
            // Checks both directions: a listed cell that is empty fails, and so does a filled cell
            // that is not listed. For source 46, targets 0, 2 and 3 must be filled and target 1
            // must be empty.
            EXPECT_EQ(expected.count({source, target}) == 1, nullptr != factory->GetTable().m_cells[source][target])
                << "cell [" << source << "][" << target << "]";
        }
    }
}

TEST_F(DefaultMapTest, EveryCellMatchesTheSingleValueConverter)
{
    for (const std::pair<int, int>& cell : TranscribedCells())
    {
        const TDWType source = static_cast<TDWType>(cell.first);
        const TDWType target = static_cast<TDWType>(cell.second);
        SqlTypeMetadata& metadata = m_paths.SourceMetadata(source);
        const std::vector<std::vector<unsigned char>> corpus = Corpus(source, metadata.GetEncoding());
        // An empty corpus would leave no rows to compare, and the cell would pass untested.
        ASSERT_FALSE(corpus.empty()) << source;
        for (size_t size : ElementSizes())
        {
            SCOPED_TRACE("cell [" + std::to_string(source) + "][" + std::to_string(target) + "] element of " +
                         std::to_string(size));
            const std::string differences =
                m_paths.Compare(metadata, corpus, target, size,
                                [this](const SqlTypeMetadata& in_source, const SqlCTypeMetadata& in_target)
                                { return Create(in_source, in_target); });
            EXPECT_EQ("", differences) << "cell [" << source << "][" << target << "] element of " << size;
        }
    }
}

TEST_F(DefaultMapTest, PairsWithoutACellGiveNoConverter)
{
    const std::vector<std::pair<TDWType, TDWType>> cases = {
        {TDW_SQL_CHAR, TDW_C_LONG},
        {TDW_SQL_NUMERIC, TDW_C_LONG},
        {TDW_SQL_DECIMAL, TDW_C_LONG},
        {TDW_SQL_SINTEGER, TDW_C_INTERVAL_MINUTE_TO_SECOND},
        {TDW_SQL_INTERVAL_MINUTE, TDW_C_TINYINT},
        {TDW_SQL_TYPE_DATE, TDW_C_TYPE_TIME},
        {TDW_SQL_VARCHAR, TDW_C_XML},
        {TDW_SQL_GUID, TDW_C_CUSTOM},
    };
    for (const auto& pair : cases)
    {
        SqlCData& target = m_paths.Target(pair.second, 8);
        EXPECT_TRUE(Create(m_paths.SourceMetadata(pair.first), *target.GetMetadata()).IsNull())
            << pair.first << " to " << pair.second;
    }
    // Near neighbours of the empty cells above that do have converters: a timestamp gives a time
    // though a date does not, and LONGVARCHAR gives a long though CHAR does not. A factory that
    // returned null for everything would fail here.
    SqlCData& time = m_paths.Target(TDW_C_TYPE_TIME, 6);
    EXPECT_FALSE(Create(m_paths.SourceMetadata(TDW_SQL_TYPE_TIMESTAMP), *time.GetMetadata()).IsNull());
    SqlCData& longTarget = m_paths.Target(TDW_C_LONG, 4);
    EXPECT_FALSE(Create(m_paths.SourceMetadata(TDW_SQL_LONGVARCHAR), *longTarget.GetMetadata()).IsNull());
}

TEST_F(DefaultMapTest, CDefaultPicksTheSourcesDefaultCellAndPassesTheMetadataUnchanged)
{
    SqlCData& target = m_paths.Target(TDW_C_CHAR, 40);
    target.GetMetadata()->SetTDWType(TDW_C_DEFAULT);
    AutoPtr<ISqlToCBulkConverter> numeric = Create(m_paths.SourceMetadata(TDW_SQL_NUMERIC), *target.GetMetadata());
    using NumericToChar = SqlToCBulkConverter<SqlToCFunctor<TDW_SQL_NUMERIC, TDW_C_CHAR>>;
    // The converter's dynamic type tells which cell built it: NUMERIC read as C DEFAULT must land
    // in the C CHAR cell.
    EXPECT_NE(nullptr, dynamic_cast<NumericToChar*>(numeric.Get()));
    // The custom type's default C type is C BINARY, whose cell is empty.
    EXPECT_TRUE(Create(m_paths.SourceMetadata(TDW_SQL_CUSTOM), *target.GetMetadata()).IsNull());
    // A source without a type is an error, unlike an empty cell, which just gives null.
    EXPECT_THROW(Create(m_paths.SourceMetadata(TDW_SQL_NOTYPE), *target.GetMetadata()), InvalidArgumentException);
}

TEST_F(DefaultMapTest, AnIntervalReadAsCDefaultIntoItsOwnKindGetsLeadingPrecisionTwo)
{
    SqlTypeMetadata& day = m_paths.SourceMetadata(TDW_SQL_INTERVAL_DAY);
    using DayConverter = SqlToCBulkConverter<SqlToCFunctor<TDW_SQL_INTERVAL_DAY, TDW_C_INTERVAL_DAY>>;

    SqlCData& asDefault = m_paths.Target(TDW_C_INTERVAL_DAY, 28);
    // The 5 differs from the expected 2, so reading 2 back shows that the bound precision was not
    // used for C DEFAULT.
    asDefault.GetMetadata()->SetLengthOrIntervalPrecision(5);
    asDefault.GetMetadata()->SetTDWType(TDW_C_DEFAULT);
    AutoPtr<ISqlToCBulkConverter> byDefault = Create(day, *asDefault.GetMetadata());
    ASSERT_NE(nullptr, dynamic_cast<DayConverter*>(byDefault.Get()));
    EXPECT_EQ(2u, dynamic_cast<DayConverter*>(byDefault.Get())->GetFunctor().m_targetLeadingPrecision);

    // The counterpart: same source, element size and precision, but the target type is named, so
    // the 5 must reach the functor.
    SqlCData& named = m_paths.Target(TDW_C_INTERVAL_DAY, 28);
    named.GetMetadata()->SetLengthOrIntervalPrecision(5);
    AutoPtr<ISqlToCBulkConverter> byName = Create(day, *named.GetMetadata());
    ASSERT_NE(nullptr, dynamic_cast<DayConverter*>(byName.Get()));
    EXPECT_EQ(5u, dynamic_cast<DayConverter*>(byName.Get())->GetFunctor().m_targetLeadingPrecision);
}

TEST_F(DefaultMapTest, CharacterColumnsCopyWhenTheEncodingsAgreeAndTranscodeOtherwise)
{
    struct Case
    {
        EncodingType m_source;
        EncodingType m_target;
        int m_unit; ///< 0: transcoded
    };
    const Case cases[] = {
        {ENC_UTF_16LE, ENC_UTF_16LE, 2}, {ENC_UTF_16BE, ENC_UTF_16BE, 2}, {ENC_UTF_32LE, ENC_UTF_32LE, 4},
        {ENC_UTF_32BE, ENC_UTF_32BE, 4}, {ENC_UTF_8, ENC_UTF_8, 1},       {ENC_LATIN1, ENC_LATIN1, 1},
        {ENC_UTF_8, ENC_UTF_16LE, 0},    {ENC_UTF_16LE, ENC_UTF_8, 0},
    };
    for (const Case& c : cases)
    {
        // Both C types expect the same unit, since the encodings make the choice: a C CHAR target
        // in UTF-16LE is still copied in two-byte units.
        for (TDWType targetType : {TDW_C_CHAR, TDW_C_WCHAR})
        {
            SqlTypeMetadata& source = m_paths.SourceMetadata(TDW_SQL_VARCHAR);
            source.SetEncoding(c.m_source);
            SqlCData& target = m_paths.Target(targetType, 16);
            target.GetMetadata()->SetEncoding(c.m_target);
            AutoPtr<ISqlToCBulkConverter> converter = Create(source, *target.GetMetadata());
            ISqlToCBulkConverter* made = converter.Get();
            // Each functor gives a distinct converter type, so at most one cast succeeds. A null
            // or unexpected converter yields -1, which matches no case.
            const int unit =
                (nullptr != dynamic_cast<SqlToCBulkConverter<CharToCharIdentEncCvtFunctor<1>>*>(made))   ? 1
                : (nullptr != dynamic_cast<SqlToCBulkConverter<CharToCharIdentEncCvtFunctor<2>>*>(made)) ? 2
                : (nullptr != dynamic_cast<SqlToCBulkConverter<CharToCharIdentEncCvtFunctor<4>>*>(made)) ? 4
                : (nullptr != dynamic_cast<SqlToCBulkConverter<CharToFromWCharCvtFunctor>*>(made))       ? 0
                                                                                                         : -1;
            EXPECT_EQ(c.m_unit, unit) << c.m_source << " to " << c.m_target << " as " << targetType;
        }
    }
}

TEST_F(DefaultMapTest, BinaryImagesOfGuidsAndIntervalsCarryNoPaddingBytesOfTheSource)
{
    struct Case
    {
        TDWType m_source;
        size_t m_size;        ///< the value's image
        size_t m_meaningful;  ///< bytes before the padding
        unsigned char m_flag; ///< the byte before the padding
    };
    const Case cases[] = {
        {TDW_SQL_GUID, sizeof(TDWGuid), 17, 1},
        {TDW_SQL_INTERVAL_DAY, sizeof(TDWSingleFieldInterval), 5, 1},
        {TDW_SQL_INTERVAL_DAY_TO_SECOND, sizeof(TDWDaySecondInterval), 21, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_source);
        // The source's padding holds stale bytes, as a record in a segment may.
        std::vector<unsigned char> image(c.m_size, 0xCC);
        // Stops one byte short of the flag. For the day interval, bytes 0 to 3 become 1 to 4, byte
        // 4 takes the flag, and the rest stays 0xCC. The distinct values reveal a byte copied to
        // the wrong place.
        for (size_t i = 0; i + 1 < c.m_meaningful; ++i)
        {
            image[i] = static_cast<unsigned char>(i + 1);
        }
        image[c.m_meaningful - 1] = c.m_flag;
        SqlTypeMetadata& source = m_paths.SourceMetadata(c.m_source);
        SqlCData& target = m_paths.Target(TDW_C_BINARY, c.m_size);
        AutoPtr<ISqlToCBulkConverter> converter = Create(source, *target.GetMetadata());
        ASSERT_FALSE(converter.IsNull());
        PairSegment segment({DataLengthColumn{image.data(), static_cast<int64_t>(image.size())}});
        Block block(1, static_cast<int64_t>(c.m_size));
        RecordingBulkListener listener;
        converter->Convert(segment.m_segment, block.Buffer(), static_cast<int64_t>(c.m_size), block.Stride(),
                           block.Lengths(), Block::LENGTH_STRIDE, listener);
        const std::vector<unsigned char> written = block.All(0);
        EXPECT_EQ(std::vector<unsigned char>(image.begin(), image.begin() + c.m_meaningful),
                  std::vector<unsigned char>(written.begin(), written.begin() + c.m_meaningful));
        // Bytes after the flag must be zero; a plain copy of the image would leave 0xCC here.
        EXPECT_EQ(std::vector<unsigned char>(c.m_size - c.m_meaningful, 0),
                  std::vector<unsigned char>(written.begin() + c.m_meaningful, written.end()));
        // The length counts the whole image, including the zeroed padding.
        EXPECT_EQ(static_cast<int64_t>(c.m_size), block.LengthOf(0));
        EXPECT_TRUE(block.CanariesIntact());
    }
}

// Character sources in every Unicode encoding a column may have, UTF-8 for the narrow types and
// UTF-16 and UTF-32 of both byte orders for the wide ones, at each target's limits, one past them
// and with text that is no value: the bulk converters give what the single-value converters give.
TEST_F(DefaultMapTest, CharacterSourcesInEveryEncodingMatchTheSingleValueConverterAtTheLimits)
{
    struct Source
    {
        TDWType m_type;
        EncodingType m_encoding;
    };
    const Source sources[] = {
        {TDW_SQL_VARCHAR, ENC_UTF_8},  {TDW_SQL_WVARCHAR, ENC_UTF_16LE},     {TDW_SQL_WVARCHAR, ENC_UTF_16BE},
        {TDW_SQL_WCHAR, ENC_UTF_32LE}, {TDW_SQL_WLONGVARCHAR, ENC_UTF_32BE},
    };
    const std::set<std::pair<int, int>> cells = TranscribedCells();
    for (const Source& source : sources)
    {
        SqlTypeMetadata& metadata = m_paths.SourceMetadata(source.m_type);
        // Replaces the encoding SourceMetadata gave. It must agree with the one passed to
        // EncodeText below, or the converters would read the bytes in the wrong encoding.
        metadata.SetEncoding(source.m_encoding);
        // Walks the numeric span between the two enumerators and skips targets that have no cell
        // for this source.
        for (int target = TDW_C_CHAR; target <= TDW_C_GUID; ++target)
        {
            if (0 == cells.count({source.m_type, target}))
            {
                continue;
            }
            std::vector<std::vector<unsigned char>> corpus;
            for (const std::string& text : BoundaryTexts(static_cast<TDWType>(target)))
            {
                corpus.push_back(EncodeText(text, source.m_encoding));
            }
            // An element of 0 bytes has no room at all, and 3 and 19 are not whole numbers of
            // two-byte or four-byte units, so truncation has to agree there as well.
            for (size_t size : {size_t(0), size_t(3), size_t(8), size_t(19), size_t(40), size_t(74)})
            {
                const std::string differences =
                    m_paths.Compare(metadata, corpus, static_cast<TDWType>(target), size,
                                    [this](const SqlTypeMetadata& in_source, const SqlCTypeMetadata& in_target)
                                    { return Create(in_source, in_target); });
                EXPECT_EQ("", differences) << "source " << source.m_type << " in encoding " << source.m_encoding
                                           << " into " << target << ", element of " << size;
            }
        }
    }
}
