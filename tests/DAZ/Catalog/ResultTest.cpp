// The filtered catalog result and the data engine's pipeline: NULL columns, custom columns, cursor
// and bulk refusals, a driver without a source, clean failure and the API switch.

#include "CatalogTestSupport.h"

#include "Catalog/OLEDB/RowSchemaResultAdapters.h"
#include "DAZ/DAZColumnMetadata.h"
#include "DAZ/DAZCustomMetadataColumn.h"
#include "DAZ/DAZEmptyMetadataSource.h"
#include "DAZ/FilteredMetadataResult.h"
#include "DAZ/OAMetadataFilter.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"

#include <sqlext.h>

using namespace CatalogTest;

namespace
{
    // Handed to the custom column and given back to GetCustomMetadata, so the cell text "custom 7"
    // shows that the tag survived the round trip.
    constexpr uint16_t CUSTOM_TAG = 7;

    /// A source with one row and one custom column.
    class CustomSource : public FakeMetadataSource
    {
    public:
        // The one row fills just DAZ_TAG_CATALOG_NAME; the other columns of the layout have no
        // cell behind them.
        CustomSource(IConnection& in_connection, SourceRecord& io_record) :
            FakeMetadataSource({}, {{{DAZ_TAG_CATALOG_NAME, std::string("dev")}}}, -1, io_record),
            m_connection(in_connection)
        {
        }

        // Nothing in this class deletes the column it appends, so whoever asks for the custom
        // columns has to take them over.
        void GetCustomColumns(std::vector<DAZCustomMetadataColumn*>& io_columns) override
        {
            DAZColumnMetadata* metadata = new DAZColumnMetadata();
            metadata->m_name = W("EXTRA");
            io_columns.push_back(
                new DAZCustomMetadataColumn(m_connection.GetSqlTypeMetadataFactory()->CreateNewSqlTypeMetadata(
                                                SQL_WVARCHAR, false, TDW_BUFFER_OWNED),
                                            metadata, CUSTOM_TAG));
        }

        // Puts the tag into the text, so tag 7 reads as "custom 7". Offset and size limit go to
        // WriteCell unchanged, and its answer is the return value.
        bool GetCustomMetadata(uint16_t in_tag, SqlData* io_data, int64_t in_offset, int64_t in_maxSize) override
        {
            return WriteCell("custom " + std::to_string(in_tag), io_data, in_offset, in_maxSize);
        }

    private:
        // Held by reference and used when the custom columns are asked for, so the connection has
        // to outlive the source.
        IConnection& m_connection;
    };

    /// Arguments of a catalog call as the ODBC layer passes them: nulls, and the numbers it always gives.
    std::vector<Variant> Arguments(DAZMetadataTableID in_table)
    {
        // The number of values differs by table: six, five and one for the cases named, six nulls
        // for the rest. The numeric arguments must not be null here, which is why these three
        // tables have lists of their own.
        switch (in_table)
        {
        case DAZ_SPECIAL_COLUMNS_METADATA:
            return {U16(1), Null(), Null(), Null(), U16(0), U16(1)};
        case DAZ_STATISTICS_METADATA:
            return {Null(), Null(), Null(), U16(0), U16(0)};
        case DAZ_TYPE_INFO_METADATA:
            return {I16(0)};
        default:
            return std::vector<Variant>(6, Null());
        }
    }

    class ResultTest : public CatalogFixture
    {
    protected:
        // Builds the column list for one table. The caller owns the raw pointers until a
        // FilteredMetadataResult takes them out of the vector.
        std::vector<DAZOutputMetadataColumn*> Layout(DAZMetadataTableID in_id)
        {
            IDataEngine::CatalogFunctionHelper helper(m_connection.Get());
            std::vector<DAZOutputMetadataColumn*> columns;
            DAZOutputMetadataColumnFactory::PopulateDAZOutputMetadataColumnList(m_statement.Get(), in_id, false, true,
                                                                                columns, helper, nullptr);
            return columns;
        }
    };
}

TEST_F(ResultTest, NullColumnsAreAnsweredWithoutTheSourceAndCustomColumnsFollowTheLayout)
{
    std::vector<DAZOutputMetadataColumn*> columns = Layout(DAZ_CATALOGS_METADATA);
    std::vector<DAZMetadataFilter*> filters;
    // The result takes over the source and the columns. It empties the caller's vector in doing
    // so, which the next line checks, so nothing is left here to delete.
    FilteredMetadataResult result(new CustomSource(*m_connection, m_source.record), columns, filters, nullptr, true);
    EXPECT_TRUE(columns.empty());
    // Five layout columns plus one custom column. Indexes start at zero, so EXTRA sits at 5, and 6
    // is the first index out of range.
    ASSERT_EQ(6, result.GetSelectColumns()->GetColumnCount());
    kadro_wstring name;
    result.GetSelectColumns()->GetColumn(5)->GetName(name);
    EXPECT_EQ("EXTRA", N(name));
    EXPECT_EQ(5, result.GetSelectColumns()->GetColumnIndex(std::string("EXTRA")));

    // The cursor starts before the first row, so a Move has to come before any cell is read.
    ASSERT_TRUE(result.Move(DAZ_DIR_NEXT, 0));
    EXPECT_EQ(std::optional<std::string>("dev"), Read(result, 0));
    // Taken after column 0 was read from the source. If the count is the same after columns 1 to
    // 4, the result answered those NULLs itself and did not ask the source.
    int const calls = m_source.record.getMetadataCalls;
    for (uint16_t column = 1; column < 5; ++column)
        EXPECT_EQ(std::nullopt, Read(result, column));
    EXPECT_EQ(calls, m_source.record.getMetadataCalls);
    EXPECT_EQ(std::optional<std::string>("custom 7"), Read(result, 5));

    // Reading a cell and looking up a column refuse the bad index alike, with the index as the
    // message parameter.
    DAZTest::ExpectThrows([&] { Read(result, 6); }, "InvalidColumnNum", "HY000", {"6"});
    DAZTest::ExpectThrows([&] { result.GetSelectColumns()->GetColumn(6); }, "InvalidColumnNum", "HY000", {"6"});
    // DAZ_NOT_DERIVED names no derived column, so the call throws instead of filling the null
    // target.
    DAZTest::ExpectThrows([&] { result.GetDerivedMetadata(DAZ_NOT_DERIVED, nullptr, 0, -1); }, "InvalidDerivedColumnID",
                          "HY000");
    // The source has one row, so the second Move finds the end.
    EXPECT_FALSE(result.Move(DAZ_DIR_NEXT, 0));
}

TEST_F(ResultTest, TheResultIsAForwardOnlyCursorWithoutBulkFetchOrCellMarks)
{
    std::vector<DAZOutputMetadataColumn*> columns = Layout(DAZ_TABLE_TYPES_METADATA);
    std::vector<DAZMetadataFilter*> filters;
    FilteredMetadataResult result(new DAZEmptyMetadataSource({}), columns, filters, nullptr, true);
    EXPECT_EQ(RESULT_SET, result.GetResultType());
    // Forward-only is accepted without a throw. The cast below makes another cursor type, 3, whose
    // number must turn up in the error.
    result.SetCursorType(DAZ_FORWARD_ONLY);
    DAZTest::ExpectThrows([&] { result.SetCursorType(static_cast<DAZCursorType>(3)); }, "CursorTypeNotSupported",
                          "HY000", {"3"});
    std::set<uint32_t> wanted{0};
    // Even one wanted column gets a no, and a caller that goes on to BulkFetch regardless gets an
    // exception.
    EXPECT_FALSE(result.IsBulkFetchSupported(wanted));
    DAZTest::ExpectThrows([&] { result.BulkFetch(10, {}); }, "FuncNotSupported", "HY000");
    DAZTest::ExpectThrows([&] { result.MarkCell(0); }, "CellmarkingNotSupported", "HY000");
    // The mark is kept per column. Column 2 exists but was not marked; 40 lies beyond the five
    // columns of this layout and gives false, not an exception.
    result.SetDataNeeded(3, true);
    EXPECT_TRUE(result.GetDataNeeded(3));
    EXPECT_FALSE(result.GetDataNeeded(2));
    EXPECT_FALSE(result.GetDataNeeded(40));
    EXPECT_FALSE(result.Move(DAZ_DIR_NEXT, 0));

    std::vector<DAZOutputMetadataColumn*> more = Layout(DAZ_TABLE_TYPES_METADATA);
    // The constructor refuses a null source before it takes the columns. All five are still in the
    // vector afterwards, so they stay the caller's and are deleted below.
    DAZTest::ExpectThrows([&] { FilteredMetadataResult none(nullptr, more, filters, nullptr, true); },
                          "MetadataSourceNotFound", "HY000");
    EXPECT_EQ(5u, more.size());
    for (DAZOutputMetadataColumn* column : more)
        delete column;
}

TEST_F(ResultTest, ADriverWithoutASourceGivesAnEmptyResultOfTheFullLayout)
{
    // Has to be set before Call, because the engine asks for the source while it makes the result.
    m_source.noSource = true;
    AutoPtr<IResult> result = Call(DAZ_COLUMNS_METADATA, {Null(), Null(), V("%"), V("%")});
    EXPECT_TRUE(m_source.record.made);
    // A missing source is no error: the caller can still describe all 19 columns, and the first
    // Move reports that there is no row.
    EXPECT_EQ(19, result->GetSelectColumns()->GetColumnCount());
    EXPECT_FALSE(result->Move(DAZ_DIR_NEXT, 0));
}

TEST_F(ResultTest, AFailedCallFreesWhatItMadeAndPassesTheErrorOn)
{
    // The source's layout step fails after filters, map and source exist; ASan finds a leak.
    class FailingSource : public FakeMetadataSource
    {
    public:
        using FakeMetadataSource::FakeMetadataSource;
        // Throws in a step that runs after the source was made, so the engine already holds
        // objects it must free.
        void GetOverriddenColumnMetadata(DAZOverriddenTypeMetadataMap&, DAZOverriddenColumnMetadataMap&) override
        {
            throw DAZException(kadro_wstring("FuncNotSupported"));
        }
    };
    // Overriding one MakeNewMetadataTable would hide the base's other overloads of that name; the
    // second using declaration keeps them visible.
    class FailingEngine : public CatalogEngine
    {
    public:
        using CatalogEngine::CatalogEngine;
        using CatalogEngine::MakeNewMetadataTable;
        DAZMetadataSource* MakeNewMetadataTable(DAZMetadataTableID, DAZMetadataRestrictionMap& in_restrictions,
                                                kadro_wstring const&, kadro_wstring const&, bool) override
        {
            return new FailingSource(in_restrictions, {}, -1, m_record);
        }
        // The source is given a reference to this record, so it lives in the engine, which
        // outlasts the call.
        SourceRecord m_record;
    };
    FailingEngine engine(m_statement.Get(), m_source);
    DAZTest::ExpectThrows(
        [&]
        {
            // Four non-null restrictions give the engine filters to build before the source fails.
            // The key expected below is the one the source threw, so the error must arrive
            // unchanged.
            AutoPtr<IResult> result(engine.MakeNewMetadataResult(DAZ_TABLES_METADATA, {V("a"), V("b"), V("c"), V("d")},
                                                                 W("\\"), W("\""), false));
        },
        "FuncNotSupported", "HY000");
}

TEST_F(ResultTest, APIValueZeroNeverWrapsAResult)
{
    for (bool const identifier : {false, true})
    {
        // The upper bound is included, so each table ID from 0 to the maximum is tried, with and
        // without the identifier flag. The client API is left as the fixture has it.
        for (int32_t id = 0; id <= DAZ_MAX_METADATA_TABLE_ID; ++id)
        {
            SCOPED_TRACE(std::to_string(id) + (identifier ? " identifier" : ""));
            DAZMetadataTableID const table = static_cast<DAZMetadataTableID>(id);
            AutoPtr<IResult> result = Call(table, Arguments(table), identifier);
            // The cast gives null for an adapter that is not itself a FilteredMetadataResult, so a
            // non-null pointer means the result came back unwrapped.
            EXPECT_NE(nullptr, dynamic_cast<FilteredMetadataResult*>(result.Get()));
        }
    }
}

TEST_F(ResultTest, TheOLEDBAPIWrapsOnlyTheAdaptedResultsAndOnlyForIdentifierCalls)
{
    // Must come before the calls, since the engine chooses layout and wrapping while it makes a
    // result.
    SetClientAPI(3);
    std::vector<Variant> const restrictions(6, Null());
    // Wrapping needs both the API value and the identifier flag. Without the flag the type stays
    // plain, yet the layout has 29 columns, against the 19 of the same table in the test without a
    // source.
    AutoPtr<IResult> plain = Call(DAZ_COLUMNS_METADATA, restrictions, false);
    EXPECT_NE(nullptr, dynamic_cast<FilteredMetadataResult*>(plain.Get()));
    // The layout is the OLE DB one all the same.
    EXPECT_EQ(29, plain->GetSelectColumns()->GetColumnCount());
    // With the flag set the tables result is still not wrapped, while the columns result below is:
    // the table decides too.
    AutoPtr<IResult> tables = Call(DAZ_TABLES_METADATA, restrictions, true);
    EXPECT_NE(nullptr, dynamic_cast<FilteredMetadataResult*>(tables.Get()));
    AutoPtr<IResult> columns = Call(DAZ_COLUMNS_METADATA, restrictions, true);
    EXPECT_NE(nullptr, dynamic_cast<ColumnsSchemaResultAdapter*>(columns.Get()));
    for (DAZMetadataTableID const table :
         {DAZ_CATALOGS_METADATA, DAZ_SPECIAL_COLUMNS_METADATA, DAZ_STATISTICS_METADATA, DAZ_CATALOG_SCHEMAS_METADATA})
    {
        SCOPED_TRACE(table);
        // Special columns and statistics need their numeric arguments, so the six nulls used above
        // would not do for this loop.
        AutoPtr<IResult> result = Call(table, Arguments(table), true);
        EXPECT_NE(nullptr, dynamic_cast<FilteredMetadataResult*>(result.Get()));
    }
}
