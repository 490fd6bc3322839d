// The result side's parts that need no server: the char-carried data types, the column segment
// builders over copied rows, and the bulk-conversion pool.

#include "DriverTestSupport.h"

#include "DAZ/IBulkProcessor.h"
#include "DataEngine/CustomDataTypes/ZEVDataTypes.h"
#include "DataEngine/ZEVBulkConversionPool.h"
#include "DataEngine/ZEVColumnSegment.h"
#include "Support/SingletonWrapperT.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using namespace Kadro::DriverSupport;
using namespace Kadro::RuvadirERIDIZE;
using namespace DriverTest;

namespace
{
    // Fixture for values that carry their cell as text and parse it on demand. Make builds a
    // value, Attach puts it in the state of a freshly fetched cell, GetBuffer then gives the
    // parsed form, and Rendered turns it back into text.
    class DataTypeTest : public DriverFixture
    {
    protected:
        /// A value of the SQL type as the driver's data factory makes it.
        std::unique_ptr<SqlData> Make(int16_t in_sqlType, int16_t in_sourceType = 0)
        {
            // The metadata goes into the fixture's list before the value is made, because the
            // value factory gets a bare pointer to it. The source type is also set first, so it is
            // in place when the factory chooses what to build.
            m_metadata.emplace_back(SingletonWrapperT<SqlTypeMetadataFactory>::GetInstance()->CreateNewSqlTypeMetadata(
                in_sqlType, false, TDW_BUFFER_OWNED));
            m_metadata.back()->SetDataSourceType(in_sourceType);
            return std::unique_ptr<SqlData>(
                SingletonWrapperT<SqlDataFactory>::GetInstance()->CreateNewSqlData(m_metadata.back().get()));
        }

        // The cast is to a reference, so a value that is not char-carried throws std::bad_cast
        // here instead of giving a null pointer to the helpers below.
        static DSCharBaseDataType& Carried(SqlData& in_value) { return dynamic_cast<DSCharBaseDataType&>(in_value); }

        /// Attaches a cell's text the way a result set does.
        static void Attach(SqlData& in_value, char* in_text, size_t in_length)
        {
            DSCharBaseDataType& carried = Carried(in_value);
            // The length excludes the terminating zero, which is why callers pass sizeof text - 1
            // or a digit count. The text stays in the caller's array, so that array has to live as
            // long as the value is read.
            carried.AttachText(in_text, static_cast<uint32_t>(in_length));
            // Both flags are set again on each attach. A value used before has already been parsed
            // and handed out, and the second text in a test must not be answered from that earlier
            // state.
            carried.SetTextNewer(true);
            carried.SetValueHandedOut(false);
        }

        static std::string Rendered(SqlData& in_value)
        {
            DSCharBaseDataType& carried = Carried(in_value);
            // The buffer has to be brought up to date before the text is read: after a caller
            // wrote through GetBuffer, the attached text no longer matches the value.
            carried.InitializeCharBuffer();
            return std::string(carried.GetText(), carried.GetTextLength());
        }

        // Owns the metadata of each value made in a test. The elements are unique_ptrs, so the
        // metadata objects stay at their addresses when the vector grows.
        std::vector<std::unique_ptr<SqlTypeMetadata>> m_metadata;
    };
}

TEST_F(DataTypeTest, TheDataFactoryHandsOutTheCharCarriedValueOfEachType)
{
    struct Case
    {
        int16_t m_type;
        bool m_carried;
    };
    for (Case const c : {Case{-7, true}, Case{2, true}, Case{3, true}, Case{5, true}, Case{4, true}, Case{-5, true},
                         Case{7, true}, Case{6, true}, Case{8, true}, Case{91, true}, Case{92, true}, Case{93, true},
                         Case{-11, true}, Case{12, false}, Case{-3, false}})
    {
        std::unique_ptr<SqlData> value = Make(c.m_type);
        // The pointer form of dynamic_cast gives null for a value of another kind, so the two
        // types expected not to be carried are an ordinary outcome here and not an exception.
        EXPECT_EQ(c.m_carried, nullptr != dynamic_cast<DSCharBaseDataType*>(value.get())) << c.m_type;
    }
}

TEST_F(DataTypeTest, IntegersParseOnceAndRenderAfterTheValueWasHandedOut)
{
    std::unique_ptr<SqlData> value = Make(4);
    char text[] = "-42";
    Attach(*value, text, 3);
    // The first GetBuffer parses the text. The next line writes through the returned pointer, and
    // the rendering must then show 2147483647 and not the attached "-42".
    EXPECT_EQ(-42, *static_cast<int32_t*>(value->GetBuffer()));
    *static_cast<int32_t*>(value->GetBuffer()) = 2147483647;
    EXPECT_EQ("2147483647", Rendered(*value));
    std::unique_ptr<SqlData> big = Make(-5);
    // The smallest 64-bit integer. Its digits without the sign are one more than the largest
    // int64_t, so a parser that built the positive number first and negated it afterwards would
    // overflow.
    char large[] = "-9223372036854775808";
    Attach(*big, large, sizeof large - 1);
    EXPECT_EQ(std::numeric_limits<int64_t>::min(), *static_cast<int64_t*>(big->GetBuffer()));
    EXPECT_EQ("-9223372036854775808", Rendered(*big));
}

TEST_F(DataTypeTest, TheServersLargestDoubleIsTheLargestFiniteDouble)
{
    std::unique_ptr<SqlData> value = Make(6);
    // Fifteen significant digits, rounded up: the text is slightly above the largest double,
    // 1.7976931348623157e+308, and a plain conversion would overflow to infinity. The value must
    // come out as the largest finite double instead.
    char text[] = "1.79769313486232e+308";
    Attach(*value, text, sizeof text - 1);
    EXPECT_EQ(std::numeric_limits<double>::max(), *static_cast<double*>(value->GetBuffer()));
    char plain[] = "2.5";
    // A second, shorter text on the same value: the parsed result of the first one must be
    // replaced, and no more than three characters may be read.
    Attach(*value, plain, 3);
    EXPECT_EQ(2.5, *static_cast<double*>(value->GetBuffer()));
}

TEST_F(DataTypeTest, MoneyKeepsItsFractionAndPlainNumericRefusesMoneyText)
{
    // The result set describes money with its currency's fraction digits as the scale.
    std::unique_ptr<SqlData> money = Make(3, 790);
    // The scale has to be set before the text is parsed, as it decides how many fraction digits
    // are kept: 2 gives "1234.56", with the currency sign and the grouping comma gone.
    money->GetMetadata()->SetScale(2);
    char text[] = "$1,234.56";
    Attach(*money, text, sizeof text - 1);
    // The result is not used. The call forces the parse, so that the rendering below comes from
    // the parsed number and not from the attached text.
    money->GetBuffer();
    EXPECT_EQ("1234.56", Rendered(*money));
    std::unique_ptr<SqlData> dinar = Make(3, 790);
    dinar->GetMetadata()->SetScale(3);
    // A currency written as letters with a space before the amount. With a scale of 3 the trailing
    // zeros stay, so the result is "1.000" and not "1".
    char dinars[] = "BD 1.000";
    Attach(*dinar, dinars, sizeof dinars - 1);
    dinar->GetBuffer();
    EXPECT_EQ("1.000", Rendered(*dinar));
    // The same text that parses as money must throw here. This value has a different SQL type and
    // source type, and its parser takes no currency sign.
    std::unique_ptr<SqlData> plain = Make(2, 1700);
    char same[] = "$1,234.56";
    Attach(*plain, same, sizeof same - 1);
    EXPECT_ANY_THROW(plain->GetBuffer());
}

TEST_F(DataTypeTest, DatesAndTimestampsRenderInTheServersForm)
{
    std::unique_ptr<SqlData> date = Make(91);
    // No text has been attached yet, so GetBuffer returns the value's starting date, whose year is
    // 1900. The reference stays usable for the write below.
    TDWDate& d = *static_cast<TDWDate*>(date->GetBuffer());
    EXPECT_EQ(1900, d.m_year);
    // Year -44 renders as 44 BC, so the year number is the BC year negated, without the shift by
    // one of astronomical year counting.
    d = TDWDate{-44, 3, 15};
    EXPECT_EQ("0044-03-15 BC", Rendered(*date));
    *static_cast<TDWDate*>(date->GetBuffer()) = TDWDate{2021, 1, 5};
    EXPECT_EQ("2021-01-05", Rendered(*date));

    std::unique_ptr<SqlData> stamp = Make(93);
    struct Case
    {
        // Counted in billionths of a second: 5000 renders as .000005. The text has six digits, so
        // 999 is cut to .000000, not rounded up, and the digits still appear because the fraction
        // is not zero. A fraction of 0 writes no point at all.
        uint32_t m_fraction;
        char const* m_text;
    };
    for (Case const c : {Case{0, "2021-01-05 10:11:12"}, Case{5000, "2021-01-05 10:11:12.000005"},
                         Case{999, "2021-01-05 10:11:12.000000"}})
    {
        // The buffer is fetched anew in each round, because the rendering at the end of the
        // previous round came after the last time it was handed out.
        TDWTimestamp& t = *static_cast<TDWTimestamp*>(stamp->GetBuffer());
        t.m_year = 2021;
        t.m_month = 1;
        t.m_day = 5;
        t.m_hour = 10;
        t.m_minute = 11;
        t.m_second = 12;
        t.m_fraction = c.m_fraction;
        EXPECT_EQ(c.m_text, Rendered(*stamp));
    }
    // Zone offsets with minutes and five-digit years parse.
    char zoned[] = "2021-01-05 10:11:12+05:30";
    Attach(*stamp, zoned, sizeof zoned - 1);
    // The hour stays 10: the offset +05:30 is accepted but not applied to the time.
    EXPECT_EQ(10, static_cast<TDWTimestamp*>(stamp->GetBuffer())->m_hour);
    char bad[] = "not a date";
    // This value still holds the date written above. Text that is no date must raise an error and
    // not leave that older date to be read as the cell's.
    Attach(*date, bad, sizeof bad - 1);
    EXPECT_ANY_THROW(date->GetBuffer());
}

namespace
{
    /// One column's cells (null: NULL), as the builders' iterators hand them over.
    typedef std::vector<char const*> CellList;

    CellList Rows(std::vector<char const*> const& in_cells)
    {
        return in_cells;
    }

    /// Walks a CellList as the result iterators walk a server result's column.
    class CellListIterator
    {
    public:
        // The iterator refers to the list and does not copy it, so the list must outlive the
        // builder that holds the iterator. A Rows() temporary passed straight to Populate lives
        // until that whole expression ends, which is long enough.
        explicit CellListIterator(CellList const& in_cells) : m_cells(in_cells), m_current(0) {}
        void Position(uint64_t in_row) { m_current = in_row; }
        // Compares with >= because Position takes a row beyond the end without complaint; a start
        // of 99 in five rows is simply at the end.
        bool AtEnd() const { return m_current >= m_cells.size(); }
        // Does not check the bounds, so AtEnd has to be asked first. A NULL cell comes with an
        // empty text, not a null pointer, and with the length -1.
        ZEVCell Next()
        {
            char const* const text = m_cells[m_current++];
            return (nullptr == text) ? ZEVCell{"", -1, true}
                                     : ZEVCell{text, static_cast<int64_t>(std::strlen(text)), false};
        }

    private:
        CellList const& m_cells;
        uint64_t m_current;
    };

    // Copies the cells out of a segment as strings, which is needed because the segment belongs to
    // a builder that is gone once Populate returns. The cast is unchecked, so it must be given a
    // segment from a string builder.
    std::vector<std::string> Texts(AbstractColumnSegment const& in_segment)
    {
        std::vector<std::string> texts;
        auto const& segment = static_cast<DataLengthColumnSegment const&>(in_segment);
        for (uint64_t i = 0; i < segment.m_rowCount; ++i)
        {
            DataLengthColumn const& cell = segment.m_columns[i];
            // The null marker is tested before the length is used, since it is a mark and not a
            // size that a string could be built with.
            texts.push_back((COLUMN_SEGMENT_NULL_LENGTH == cell.m_length)
                                ? std::string("<null>")
                                : std::string(static_cast<char const*>(cell.m_data), cell.m_length));
        }
        return texts;
    }

    // Runs one block through a string builder with the given cell policy and returns its texts.
    // The start row and the row count must be set before PopulateColumnSegment. A count larger
    // than the rows left is allowed and gives a shorter result. A policy that needs a date style
    // is passed as an object; the others are default-made.
    template <class Cell>
    std::vector<std::string> Populate(CellList const& in_rows, uint64_t in_start, uint64_t in_count,
                                      Cell const& in_cell = Cell())
    {
        StringColumnSegmentBuilder<CellListIterator, Cell> builder{CellListIterator(in_rows), in_cell};
        builder.m_startRow = in_start;
        builder.m_requestedRowCount = in_count;
        builder.PopulateColumnSegment();
        EXPECT_EQ(builder.m_populatedRowCount, builder.GetPopulatedColumnSegment().m_rowCount);
        return Texts(builder.GetPopulatedColumnSegment());
    }
}

TEST(ColumnSegmentTest, CellPoliciesRewriteUnboundedDatesAndBooleans)
{
    // The rewrite needs the whole word, so "inf" passes unchanged. With the template argument true
    // the replaced texts also get a time of day, the last second for infinity and midnight for
    // -infinity, while an ordinary date without a time gets none added.
    CellList const dates = Rows({"infinity", "-infinity", "2020-01-01", nullptr, "inf"});
    EXPECT_EQ((std::vector<std::string>{"9999-12-31", "9999-01-01 BC", "2020-01-01", "<null>", "inf"}),
              Populate<DateTimeCellBuilder<false>>(dates, 0, 10));
    EXPECT_EQ(
        (std::vector<std::string>{"9999-12-31 23:59:59", "9999-01-01 00:00:00 BC", "2020-01-01", "<null>", "inf"}),
        Populate<DateTimeCellBuilder<true>>(dates, 0, 10));
    // The texts "t", "true" and "1" become "1". Anything else, even the unknown "x", becomes "0"
    // and raises no error, but a NULL stays NULL.
    CellList const bools = Rows({"t", "true", "1", "f", "0", "x", nullptr});
    EXPECT_EQ((std::vector<std::string>{"1", "1", "1", "0", "0", "0", "<null>"}),
              Populate<BoolAsCharCellBuilder>(bools, 0, 7));
}

// A timestamp with time zone reads as the timestamp it is described as: every form of offset the
// server writes goes, the fraction and the era stay; an era after the offset is put together in
// the builder's store, which holds every such text of the block at once.
TEST(ColumnSegmentTest, ZonedTimestampsLoseTheirOffsets)
{
    // The hyphens of the date must not be taken for the sign of an offset, so the sign counts only
    // after the time. The five-digit year moves all later positions by one, which rules out
    // cutting at a fixed column. One offset also has seconds.
    CellList const rows = Rows({"2011-02-16 14:49:18+00", "2011-02-16 14:49:18.5+05:30", "1850-01-01 00:00:00-00:53:28",
                                "0044-03-15 12:00:00+00 BC", "0044-03-15 12:00:00.25-03:30 BC", "infinity", "-infinity",
                                nullptr, "2011-02-16 14:49:18", "12345-01-01 00:00:00+00"});
    EXPECT_EQ(
        (std::vector<std::string>{"2011-02-16 14:49:18", "2011-02-16 14:49:18.5", "1850-01-01 00:00:00",
                                  "0044-03-15 12:00:00 BC", "0044-03-15 12:00:00.25 BC", "9999-12-31 23:59:59",
                                  "9999-01-01 00:00:00 BC", "<null>", "2011-02-16 14:49:18", "12345-01-01 00:00:00"}),
        Populate<ZonedTimestampCellBuilder>(rows, 0, 10));
    // A later block starts afresh.
    EXPECT_EQ((std::vector<std::string>{"0044-03-15 12:00:00.25 BC", "9999-12-31 23:59:59"}),
              Populate<ZonedTimestampCellBuilder>(rows, 4, 2));
}

// In a result of another DateStyle than ISO, dates and timestamps (with time zone or without) go
// to the converters as the ISO text they read, every rewritten text of a block in place at once;
// what no style writes goes as the server sent it.
TEST(ColumnSegmentTest, AnotherDateStyleGoesAsIsoText)
{
    ZEVDateStyle const german = ZEVDateStyle::FromReport("German, DMY");
    // The infinite date is rewritten in this style too, and text already in ISO form passes
    // through. "29.02.24" has a two-digit year, is not a form of this style, and stays as it is.
    CellList const dates = Rows({"29.02.2024", "infinity", "2024-02-29", "15.03.0044 BC", nullptr, "29.02.24"});
    EXPECT_EQ(
        (std::vector<std::string>{"2024-02-29", "9999-12-31", "2024-02-29", "0044-03-15 BC", "<null>", "29.02.24"}),
        Populate(dates, 0, 10, DateTimeCellBuilder<false>(german)));
    // The second part of the report decides the order of day and month: under MDY "03/04/2024" is
    // March 4 and gives 2024-03-04.
    ZEVDateStyle const sql = ZEVDateStyle::FromReport("SQL, MDY");
    CellList const stamps = Rows({"02/29/2024 13:45:00.5", "-infinity", "03/04/2024 00:00:00"});
    EXPECT_EQ((std::vector<std::string>{"2024-02-29 13:45:00.5", "9999-01-01 00:00:00 BC", "2024-03-04 00:00:00"}),
              Populate(stamps, 0, 10, DateTimeCellBuilder<true>(sql)));
    ZEVDateStyle const postgres = ZEVDateStyle::FromReport("Postgres, DMY");
    // Here the year comes after the time and the zone is an abbreviation, so the text has to be
    // put together anew: weekday and zone go, the fraction stays with the time, and BC moves
    // behind it. The third cell is ISO text and still loses its offset.
    CellList const zoned = Rows({"Thu 29 Feb 13:45:00.25 2024 CET", "Tue 15 Mar 12:00:00 0044 LMT BC",
                                 "2011-02-16 14:49:18+05:30", "infinity"});
    std::vector<std::string> const expected = {"2024-02-29 13:45:00.25", "0044-03-15 12:00:00 BC",
                                               "2011-02-16 14:49:18", "9999-12-31 23:59:59"};
    EXPECT_EQ(expected, Populate(zoned, 0, 10, ZonedTimestampCellBuilder(postgres)));
    // Starting at row 1 with two rows must give elements 1 and 2 of the full result, so a block's
    // rewritten texts do not depend on the rows before it.
    EXPECT_EQ(std::vector<std::string>(expected.begin() + 1, expected.begin() + 3),
              Populate(zoned, 1, 2, ZonedTimestampCellBuilder(postgres)));
    // Under ISO another style's text is not rewritten: it is no text of the result's style.
    EXPECT_EQ((std::vector<std::string>{"29.02.2024"}),
              Populate(Rows({"29.02.2024"}), 0, 1, DateTimeCellBuilder<false>()));
}

// A time with time zone reads as the time it is described as: the offset goes, the fraction stays.
TEST(ColumnSegmentTest, ZonedTimesLoseTheirOffsets)
{
    // A time has no hyphen of its own, so the first plus or minus begins the offset, whether that
    // has hours alone, minutes or seconds too.
    CellList const rows = Rows({"14:49:18+02", "14:49:18.5-03:30", "00:00:00+05:53:28", "23:59:59.999999-12", nullptr,
                                "14:49:18", "14:49:18.12"});
    EXPECT_EQ((std::vector<std::string>{"14:49:18", "14:49:18.5", "00:00:00", "23:59:59.999999", "<null>", "14:49:18",
                                        "14:49:18.12"}),
              Populate<ZonedTimeCellBuilder>(rows, 0, 10));
}

TEST(ColumnSegmentTest, ABlockHoldsOnlyTheRowsLeftFromItsStart)
{
    CellList const rows = Rows({"a", "b", "c", "d", "e"});
    // With five rows, start 1 and count 2 give "b" and "c"; start 3 and count 10 give the two rows
    // left. Starts 5 and 99 give an empty block, where an unsigned 5 - 99 would have wrapped to a
    // huge count.
    EXPECT_EQ((std::vector<std::string>{"b", "c"}), Populate<CellBuilder>(rows, 1, 2));
    EXPECT_EQ((std::vector<std::string>{"d", "e"}), Populate<CellBuilder>(rows, 3, 10));
    EXPECT_TRUE(Populate<CellBuilder>(rows, 5, 10).empty());
    EXPECT_TRUE(Populate<CellBuilder>(rows, 99, 10).empty());
}

TEST(ColumnSegmentTest, BitCellsBecomeOneByteEach)
{
    CellList const rows = Rows({"t", "f", nullptr, "x"});
    BitColumnSegmentBuilder<CellListIterator> builder{CellListIterator(rows)};
    // No start row is set, so the block begins at the builder's own default, the first row.
    builder.m_requestedRowCount = 4;
    builder.PopulateColumnSegment();
    auto const& segment = static_cast<FixedRowSizeColumnSegment const&>(builder.GetPopulatedColumnSegment());
    // Asserted, not just expected, because the fields read below have a meaning only for this kind
    // of segment.
    ASSERT_EQ(AbstractColumnSegment::FIXED_ROW_SIZE, segment.m_kind);
    ASSERT_EQ(4u, segment.m_rowCount);
    unsigned char const* data = static_cast<unsigned char const*>(segment.m_data);
    EXPECT_EQ(1, data[0]);
    EXPECT_EQ(0, data[1]);
    // The unknown text "x" counts as 0, as in the character form. Row 2 is NULL and its byte is
    // not looked at: the mark in the lengths tells that it is NULL.
    EXPECT_EQ(0, data[3]);
    EXPECT_EQ(1, segment.m_lengths[0]);
    EXPECT_EQ(COLUMN_SEGMENT_NULL_LENGTH, segment.m_lengths[2]);
}

namespace
{
    /// Counts the rows it sees; may fail or dawdle.
    class CountingProcessor : public IBulkProcessor
    {
    public:
        CountingProcessor(uint16_t in_column, bool in_fail, int in_sleepMs = 0) :
            m_column(in_column), m_fail(in_fail), m_sleepMs(in_sleepMs)
        {
        }
        uint16_t GetColumnIndex() override { return m_column; }
        uint64_t Process(AbstractColumnSegment const& in_segment) override
        {
            // The sleep comes before the failure and the count, so a slow task shows its rows only
            // when it is really done.
            std::this_thread::sleep_for(std::chrono::milliseconds(m_sleepMs));
            if (m_fail)
                throw std::runtime_error("column failed");
            // Reached only when the task does not fail, so a failing column keeps a count of 0.
            m_rows += in_segment.m_rowCount;
            return in_segment.m_rowCount;
        }
        // Atomic because a pool thread may add to it while the test thread is the one that reads
        // it. It adds up over batches when a processor is used again.
        std::atomic<uint64_t> m_rows{0};

    private:
        uint16_t m_column;
        bool m_fail;
        int m_sleepMs;
    };
}

TEST(BulkPoolTest, ABatchEndsOnlyWhenItsLastTaskHasCompleted)
{
    CellList const rows = Rows({"a", "b", "c"});
    std::vector<std::unique_ptr<ColumnSegmentBuilder>> builders;
    std::vector<std::unique_ptr<CountingProcessor>> processors;
    std::vector<BulkConversionTask*> tasks;
    for (uint16_t c = 0; c < 5; ++c)
    {
        builders.emplace_back(new StringColumnSegmentBuilder<CellListIterator, CellBuilder>(CellListIterator(rows)));
        // The last column takes 100 ms. If RunBatch returned once the tasks were handed out, and
        // not when they had completed, this column's count could still be 0 below.
        processors.emplace_back(new CountingProcessor(c, false, (4 == c) ? 100 : 0));
        tasks.push_back(new BulkConversionTask(builders.back().get(), processors.back().get(), 3, 0));
    }
    // Declared after the builders and processors and so destroyed before them: the workers are
    // gone before the objects the tasks point to.
    SizeBoundedThreadPool pool(2);
    EXPECT_EQ(2u, pool.GetSize());
    pool.RunBatch(tasks);
    for (auto const& processor : processors)
        EXPECT_EQ(3u, processor->m_rows.load());
}

TEST(BulkPoolTest, TheFirstFailureOfABatchIsRaisedAfterEveryTaskHasRun)
{
    CellList const rows = Rows({"a", "b"});
    std::vector<std::unique_ptr<ColumnSegmentBuilder>> builders;
    std::vector<std::unique_ptr<CountingProcessor>> processors;
    for (uint16_t c = 0; c < 4; ++c)
    {
        builders.emplace_back(new StringColumnSegmentBuilder<CellListIterator, CellBuilder>(CellListIterator(rows)));
        // Columns 1 and 2 fail, with a good column on each side. Column 3 comes after both
        // failures and must run all the same.
        processors.emplace_back(new CountingProcessor(c, (1 == c) || (2 == c)));
    }
    for (uint32_t workers : {1u, 3u})
    {
        SizeBoundedThreadPool pool(workers);
        // The second round shows that a batch that failed leaves the pool able to run the next
        // one.
        for (int round = 0; round < 2; ++round)
        {
            // Each batch gets new tasks, while the builders and processors are used again. Run,
            // further below, works on tasks that the caller keeps.
            std::vector<BulkConversionTask*> tasks;
            for (uint16_t c = 0; c < 4; ++c)
                tasks.push_back(new BulkConversionTask(builders[c].get(), processors[c].get(), 2, 0));
            EXPECT_THROW(pool.RunBatch(tasks), std::runtime_error) << workers;
        }
    }
    // Two pool sizes times two rounds times two rows make 8, so a good column ran exactly once in
    // each batch.
    EXPECT_EQ(8u, processors[0]->m_rows.load());
    EXPECT_EQ(8u, processors[3]->m_rows.load());
}

TEST(BulkPoolTest, AnIdlePoolEndsItsWorkers)
{
    // There is little to compare here: the test passes by ending. Each pool is destroyed at the
    // end of its round without having had a batch, and workers that were not woken for it would
    // make the test hang.
    for (uint32_t workers : {1u, 4u})
    {
        SizeBoundedThreadPool pool(workers);
        EXPECT_EQ(workers, pool.GetSize());
    }
    SUCCEED();
}

TEST(BulkPoolTest, ABatchWakesNoMoreThreadsThanItsCellsAndRoundsAreWorth)
{
    struct Case
    {
        size_t m_tasks;
        uint64_t m_rows;
        uint32_t m_workers;
        uint32_t m_expected;
    };
    // Participants count the fetching thread; a task is one column of a block.
    uint64_t const each = SizeBoundedThreadPool::CELLS_PER_PARTICIPANT;
    // Ten large tasks and eight workers allow nine threads, but nine need two rounds and five also
    // finish in two, so five take part. Sixteen tasks take eight threads for two rounds, and nine
    // tasks take all nine for one.
    Case const cases[] = {
        {0, 1000, 8, 1},  {1, 100000, 8, 1}, {10, 10, 8, 1},     {10, 1000, 8, 2},  {10, 4000, 8, 5},
        {10, 4000, 1, 2}, {10, 4000, 2, 3},  {10, 100000, 8, 5}, {9, 100000, 8, 9}, {16, 100000, 8, 8},
        {8, 2048, 8, 4},  {4, 100000, 8, 4}, {3, 1000, 0, 1},    {2, each, 8, 2},   {2, each - 1, 8, 1},
    };
    // Shares of cells are counted whole. Two tasks of "each" rows hold two full shares and get two
    // threads; with one row less per task they are two cells short of that, and one thread does
    // the work.
    for (Case const& c : cases)
        EXPECT_EQ(c.m_expected, SizeBoundedThreadPool::Participants(c.m_tasks, c.m_rows, c.m_workers))
            << c.m_tasks << " tasks of " << c.m_rows << " rows, " << c.m_workers << " workers";
}

TEST(BulkPoolTest, WorkersFollowTheProcessorsTheProcessMayRunOnAndTheColumns)
{
    struct Case
    {
        std::vector<int> cpus;
        uint32_t wanted;
        uint32_t columns;
        uint32_t expected;
    };
    // The mask, not the processors online: CPUs 6 and 7 of a larger machine are two.
    Case const cases[] = {
        {{0, 1, 2, 3, 4, 5, 6, 7}, 8, 10, 8},
        {{6, 7}, 8, 10, 2},
        {{3}, 8, 10, 1},
        {{0, 1, 2, 3, 4, 5, 6, 7}, 8, 3, 3},
        {{0, 1, 2, 3}, 2, 10, 2},
        {{0, 1, 2, 3}, 0, 10, 0},
        {{0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22}, 16, 16, 12},
        {{}, 4, 10, 1},
        {{5}, 4, 0, 0},
    };
    // The result is the smallest of the wanted workers, the processors in the mask and the
    // columns. An empty mask counts as one processor. Twelve processors with gaps up to number 22
    // count as twelve, as the number set matters and not the highest.
    for (Case const& c : cases)
    {
        // A cpu_set_t has no defined content when declared, so it is cleared before the bits of
        // this case are set.
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        for (int cpu : c.cpus)
            CPU_SET(cpu, &allowed);
        EXPECT_EQ(c.expected, SizeBoundedThreadPool::WorkerCount(c.wanted, allowed, c.columns))
            << c.cpus.size() << " processors, " << c.wanted << " wanted, " << c.columns << " columns";
    }
    // This process's own mask: never more than it allows, nor than the columns.
    cpu_set_t own;
    CPU_ZERO(&own);
    // The form of WorkerCount without a mask finds the process's own. The test reads the same mask
    // to know the answer on whatever machine it runs, and stops here if it cannot.
    ASSERT_EQ(0, sched_getaffinity(0, sizeof(own), &own));
    EXPECT_EQ(std::min<uint32_t>(static_cast<uint32_t>(CPU_COUNT(&own)), 64u),
              SizeBoundedThreadPool::WorkerCount(64, 1000));
    EXPECT_EQ(1u, SizeBoundedThreadPool::WorkerCount(64, 1));
    EXPECT_EQ(0u, SizeBoundedThreadPool::WorkerCount(0, 10));
}

TEST(BulkPoolTest, APoolWithoutWorkersRunsEveryTaskOnTheFetchingThread)
{
    // Six columns of 100000 rows are plenty to share out, so the work stays on one thread here for
    // lack of workers and not because the batch is small.
    CellList const rows(100000, "7");
    std::vector<std::unique_ptr<ColumnSegmentBuilder>> builders;
    std::vector<std::unique_ptr<CountingProcessor>> processors;
    std::vector<BulkConversionTask*> tasks;
    for (uint16_t c = 0; c < 6; ++c)
    {
        builders.emplace_back(new StringColumnSegmentBuilder<CellListIterator, CellBuilder>(CellListIterator(rows)));
        processors.emplace_back(new CountingProcessor(c, false));
        tasks.push_back(new BulkConversionTask(builders.back().get(), processors.back().get(), 100000, 0));
    }
    SizeBoundedThreadPool pool(0);
    EXPECT_EQ(0u, pool.GetSize());
    // With no worker to take a task, the calling thread has to run them itself; merely waiting for
    // the batch would never end.
    pool.RunBatch(tasks);
    for (auto const& processor : processors)
        EXPECT_EQ(100000u, processor->m_rows.load());
}

namespace
{
    /// Notes the thread each block ran on and how many blocks it saw.
    class ThreadNotingProcessor : public IBulkProcessor
    {
    public:
        explicit ThreadNotingProcessor(uint16_t in_column) : m_column(in_column) {}
        uint16_t GetColumnIndex() override { return m_column; }
        uint64_t Process(AbstractColumnSegment const& in_segment) override
        {
            // Neither field is atomic. Each processor belongs to one task, so one thread at a time
            // writes them, and the test reads them after Run has returned. That holds only as long
            // as Run returns after its last task has completed.
            m_thread = std::this_thread::get_id();
            ++m_blocks;
            return in_segment.m_rowCount;
        }
        std::thread::id m_thread;
        int m_blocks = 0;

    private:
        uint16_t m_column;
    };
}

TEST(BulkPoolTest, ASmallBatchRunsOnTheFetchingThreadAndEveryTaskRunsOnceAtAnySize)
{
    CellList const rows(3000, "7");
    std::vector<std::unique_ptr<ColumnSegmentBuilder>> builders;
    std::vector<std::unique_ptr<ThreadNotingProcessor>> processors;
    for (uint16_t c = 0; c < 10; ++c)
    {
        builders.emplace_back(new StringColumnSegmentBuilder<CellListIterator, CellBuilder>(CellListIterator(rows)));
        processors.emplace_back(new ThreadNotingProcessor(c));
    }
    SizeBoundedThreadPool pool(8);
    std::vector<BulkConversionTask> tasks;
    std::vector<BulkConversionTask*> pointers;
    // All tasks are added before any address is taken, because the vector may move its elements
    // while it grows and would leave earlier pointers dangling.
    for (uint16_t c = 0; c < 10; ++c)
        tasks.emplace_back(builders[c].get(), processors[c].get(), 5, 0);
    for (BulkConversionTask& task : tasks)
        pointers.push_back(&task);
    // Ten tasks of five rows are 50 cells, too few to be worth a second thread, so each processor
    // must have noted the calling thread.
    pool.Run(pointers);
    for (auto const& processor : processors)
        EXPECT_EQ(std::this_thread::get_id(), processor->m_thread);
    // Many batches of varied sizes on every worker: no task is lost or run twice.
    int expected = 1;
    // Ten columns of one row are work for one thread and ten of 1000 rows for two, by the table
    // above, so the batches switch between running alone and waking workers.
    for (uint64_t rowsPerTask : {1u, 100u, 1000u, 3000u})
    {
        for (int batch = 0; batch < 200; ++batch)
        {
            // The same task objects are run again with just the row count changed, so Run must
            // neither free them nor leave them marked as done.
            for (BulkConversionTask& task : tasks)
                task.m_rowCount = rowsPerTask;
            pool.Run(pointers);
            ++expected;
        }
    }
    // One small batch and four sizes of 200 batches each make 801 blocks per processor. A lost
    // task would show as fewer and one run twice as more.
    for (auto const& processor : processors)
        EXPECT_EQ(expected, processor->m_blocks);
}

#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/SqlCData.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadataFactory.h"

TEST_F(DataTypeTest, AGuidTravelsToAndFromSixteenBinaryBytesInTheMachinesOrder)
{
    std::unique_ptr<SqlData> guid = Make(-11);
    char text[] = "01020304-0506-0708-090A-0B0C0D0E0F10";
    Attach(*guid, text, sizeof text - 1);
    // Attach sets the text but not the null state, so the value is marked as not null before it is
    // converted.
    guid->SetNull(false);
    unsigned char out[16] = {};
    SqlCData target(*SingletonWrapperT<SqlCTypeMetadataFactory>::GetInstance(), -2);
    target.SetDataPtr(out);
    ZEVGuidBinaryConverter converter(16);
    // The converter works in both directions through two interfaces, and the cast picks the one
    // from SQL to C. A null result means that there is nothing to report.
    EXPECT_EQ(nullptr, static_cast<ISqlToCConverter&>(converter).Convert(*guid, target).Get());
    EXPECT_EQ(16, target.GetConvertedLength());
    // The first three groups are stored as little-endian numbers, so 01020304 becomes 4, 3, 2, 1,
    // then 0506 becomes 6, 5 and 0708 becomes 8, 7. The last eight bytes keep the order of the
    // text, ending in hexadecimal 10, which is 16.
    unsigned char const expected[16] = {4, 3, 2, 1, 6, 5, 8, 7, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(0, std::memcmp(expected, out, 16));

    // One byte too few: the conversion reports a problem, yet the converted length is still 16, so
    // the caller learns how much room is needed.
    ZEVGuidBinaryConverter small(15);
    EXPECT_NE(nullptr, static_cast<ISqlToCConverter&>(small).Convert(*guid, target).Get());
    EXPECT_EQ(16, target.GetConvertedLength());

    std::unique_ptr<SqlData> back = Make(-11);
    // For the way back the length says how many bytes the target holds. Sixteen give the same GUID
    // again, while the twelve set further below are not enough for one and are reported.
    target.SetLength(16);
    EXPECT_EQ(nullptr, static_cast<ICToSqlConverter&>(converter).Convert(target, *back).Get());
    EXPECT_TRUE(*static_cast<TDWGuid*>(back->GetBuffer()) == *static_cast<TDWGuid*>(guid->GetBuffer()));
    target.SetLength(12);
    EXPECT_NE(nullptr, static_cast<ICToSqlConverter&>(converter).Convert(target, *back).Get());
}
