// Catalog calls through the data engine base and a fake source: which filters each argument makes,
// which rows pass them, what the restriction map tells the source, and the errors of bad calls.

#include "CatalogTestSupport.h"

#include "DAZ/DAZMetadataFilterFactory.h"
#include "DAZ/FilteredMetadataResult.h"

#include <sqlext.h>

using namespace CatalogTest;

namespace
{

    // A row for a tables call. The type defaults to TABLE, so tests about names can leave it out,
    // while NONE gives a NULL type.
    FakeRow Table(std::optional<std::string> in_catalog, std::optional<std::string> in_schema,
                  std::optional<std::string> in_name, std::optional<std::string> in_type = std::string("TABLE"))
    {
        return {{DAZ_TAG_CATALOG_NAME, in_catalog},
                {DAZ_TAG_SCHEMA_NAME, in_schema},
                {DAZ_TAG_TABLE_NAME, in_name},
                {DAZ_TAG_TABLE_TYPE, in_type}};
    }

    // Looks at a call from two sides: TableNames shows which rows got through the filters, and
    // MapEntry shows what the source was told beforehand. The two can differ, because a
    // restriction that the framework applies itself need not reach the source.
    class FiltersTest : public CatalogFixture
    {
    protected:
        /// The TABLE_NAME of every row a tables call returns.
        Values TableNames(std::vector<Variant> const& in_restrictions, bool in_identifier = false)
        {
            // Arguments are catalog, schema, table and type list. Position 2 of the result is
            // TABLE_NAME.
            AutoPtr<IResult> result = Call(DAZ_TABLES_METADATA, in_restrictions, in_identifier);
            return Column(*result, 2);
        }

        // Tells three cases apart in the latest call's map: nullopt when the tag has no entry,
        // "<null>" when the entry holds a null value, and otherwise the value as text, so a number
        // such as 1 reads as "1".
        std::optional<std::string> MapEntry(DAZOutputMetadataColumnTag in_tag)
        {
            DAZMetadataRestrictionMap const& map = m_source.record.restrictions;
            DAZMetadataRestrictionMap::const_iterator const found = map.find(in_tag);
            if (map.end() == found)
                return std::nullopt;
            return found->second.IsNull() ? std::string("<null>") : N(found->second);
        }
    };
}

// Empty text and null are different requests. The first keeps rows whose catalog is NULL or empty
// and puts a null entry in the map. The second restricts nothing and leaves the tag out of the
// map.
TEST_F(FiltersTest, AnEmptyCatalogAsksForRowsWithoutOneAndANullCatalogForAll)
{
    m_source.rows = {Table(std::string("dev"), std::string("s"), std::string("in_dev")),
                     Table(NONE, std::string("s"), std::string("no_catalog")),
                     Table(std::string(""), std::string("s"), std::string("empty_catalog"))};
    EXPECT_EQ((Values{std::string("no_catalog"), std::string("empty_catalog")}),
              TableNames({V(""), V("%"), V("%"), Null()}));
    // One filter per argument, in argument order, each with its column tag. The empty catalog gets
    // the null-or-empty filter instead of a pattern, and the null type list still gets a filter,
    // one that lets every row through.
    EXPECT_EQ((std::vector<std::string>{"NE:0", "PV:1", "PV:2", "VL:3"}), m_source.record.filters);
    EXPECT_EQ(std::optional<std::string>("<null>"), MapEntry(DAZ_TAG_CATALOG_NAME));

    m_source.record = SourceRecord();
    EXPECT_EQ(3u, TableNames({Null(), V("%"), V("%"), Null()}).size());
    EXPECT_EQ(NONE, MapEntry(DAZ_TAG_CATALOG_NAME));

    // Under SQL_ATTR_METADATA_ID too an empty catalog is "none".
    EXPECT_EQ((Values{std::string("no_catalog"), std::string("empty_catalog")}),
              TableNames({V(""), V("s"), Null(), Null()}, true));
}

TEST_F(FiltersTest, PercentMatchesEveryValueAndAnEscapedUnderscoreOnlyItself)
{
    // Two names that "a_b" matches as a pattern, and a third that would match too but has a NULL
    // schema.
    m_source.rows = {Table(std::string("dev"), std::string("s"), std::string("a_b")),
                     Table(std::string("dev"), std::string("s"), std::string("axb")),
                     Table(std::string("dev"), NONE, std::string("a-b"))};
    // A NULL schema fails even "%".
    EXPECT_EQ((Values{std::string("a_b"), std::string("axb")}), TableNames({Null(), V("%"), V("a_b"), Null()}));
    // With the escape, the underscore stands only for itself, which drops "axb". The null schema
    // argument lets the row with the NULL schema through, so "a-b" fails on its name alone.
    EXPECT_EQ((Values{std::string("a_b")}), TableNames({Null(), Null(), V("a\\_b"), Null()}));
    // The framework filters rows: a pattern with a wildcard or the escape tells the source nothing.
    EXPECT_EQ(NONE, MapEntry(DAZ_TAG_TABLE_NAME));
    // Text without wildcard or escape is an exact value, so the source may be told it and can use
    // it to narrow its rows early.
    EXPECT_EQ((Values{std::string("axb")}), TableNames({Null(), Null(), V("axb"), Null()}));
    EXPECT_EQ(std::optional<std::string>("axb"), MapEntry(DAZ_TAG_TABLE_NAME));
    // Without an escape text the backslash is an ordinary character.
    AutoPtr<IResult> result = Call(DAZ_TABLES_METADATA, {Null(), Null(), V("a\\_b"), Null()}, false, "");
    // The underscore is then a wildcard again and the backslash has to match itself, so the
    // pattern needs a four-character name with a backslash second. No row has one.
    EXPECT_TRUE(Column(*result, 2).empty());
}

TEST_F(FiltersTest, AQuotedIdentifierKeepsItsTextAndMatchesInAnyCase)
{
    // The NULL name follows a matching one, so a filter that looked at the buffer without checking
    // for NULL would let "c0" through.
    m_source.rows = {{{DAZ_TAG_TABLE_NAME, std::string("mytable")}, {DAZ_TAG_COLUMN_NAME, std::string("c1")}},
                     {{DAZ_TAG_TABLE_NAME, NONE}, {DAZ_TAG_COLUMN_NAME, std::string("c0")}},
                     {{DAZ_TAG_TABLE_NAME, std::string("MYTABLE")}, {DAZ_TAG_COLUMN_NAME, std::string("c2")}},
                     {{DAZ_TAG_TABLE_NAME, std::string("My_Table")}, {DAZ_TAG_COLUMN_NAME, std::string("c3")}},
                     {{DAZ_TAG_TABLE_NAME, std::string("My Table")}, {DAZ_TAG_COLUMN_NAME, std::string("c4")}}};
    AutoPtr<IResult> quoted = Call(DAZ_COLUMNS_METADATA, {Null(), Null(), V("\"MyTable\""), Null()}, true);
    // The quotes are removed and case is ignored, so both spellings of "mytable" match. "My_Table"
    // and "My Table" are different texts.
    EXPECT_EQ((Values{std::string("c1"), std::string("c2")}), Column(*quoted, 3));
    // Null arguments get identifier filters too, so there is one for each of the four arguments.
    // Tag 10 is the column name.
    EXPECT_EQ((std::vector<std::string>{"ID:0", "ID:1", "ID:2", "ID:10"}), m_source.record.filters);
    EXPECT_EQ(std::optional<std::string>("MyTable"), MapEntry(DAZ_TAG_TABLE_NAME));

    // Unquoted: trailing blanks go; "_" is no wildcard; blanks inside quotes stay.
    AutoPtr<IResult> blanks = Call(DAZ_COLUMNS_METADATA, {Null(), Null(), V("MY_table \t "), Null()}, true);
    // The blank, tab and blank at the end are stripped, leaving "MY_table". It matches "My_Table"
    // in spite of case, but not "My Table", as the underscore stands for itself.
    EXPECT_EQ((Values{std::string("c3")}), Column(*blanks, 3));
    AutoPtr<IResult> inner = Call(DAZ_COLUMNS_METADATA, {Null(), Null(), V("\"my table\""), Null()}, true);
    EXPECT_EQ((Values{std::string("c4")}), Column(*inner, 3));
}

// Primary keys take neither patterns nor identifiers here: case, trailing blanks and the percent
// sign all count as written.
TEST_F(FiltersTest, AnOrdinaryArgumentMatchesOnlyTheSameCharacters)
{
    // The NULL row follows a match, so its buffer still holds the matching bytes.
    m_source.rows = {{{DAZ_TAG_PK_TABLE_NAME, std::string("Orders")}, {DAZ_TAG_PK_COLUMN_NAME, std::string("a")}},
                     {{DAZ_TAG_PK_TABLE_NAME, NONE}, {DAZ_TAG_PK_COLUMN_NAME, std::string("d")}},
                     {{DAZ_TAG_PK_TABLE_NAME, std::string("orders")}, {DAZ_TAG_PK_COLUMN_NAME, std::string("b")}},
                     {{DAZ_TAG_PK_TABLE_NAME, std::string("Orders ")}, {DAZ_TAG_PK_COLUMN_NAME, std::string("c")}},
                     {{DAZ_TAG_PK_TABLE_NAME, std::string("Ord%")}, {DAZ_TAG_PK_COLUMN_NAME, std::string("e")}}};
    AutoPtr<IResult> keys = Call(DAZ_PRIMARY_KEYS_METADATA, {Null(), Null(), V("Orders")});
    // Leaves out the NULL name, "orders" for its case and "Orders " for its trailing blank.
    EXPECT_EQ((Values{std::string("a")}), Column(*keys, 3));
    AutoPtr<IResult> percent = Call(DAZ_PRIMARY_KEYS_METADATA, {Null(), Null(), V("Ord%")});
    // As a pattern, "Ord%" would also have matched both "Orders" rows. Taken literally it finds
    // just the row that contains the percent sign.
    EXPECT_EQ((Values{std::string("e")}), Column(*percent, 3));
}

// The same arguments are run under both versions. Under version 3 the catalog is a pattern, so
// "de%" matches "dev" as well as itself.
TEST_F(FiltersTest, AnODBC2TablesCallTakesTheCatalogLiterally)
{
    m_source.rows = {Table(std::string("dev"), std::string("s"), std::string("t1")),
                     Table(std::string("de%"), std::string("s"), std::string("t2"))};
    EXPECT_EQ((Values{std::string("t1"), std::string("t2")}), TableNames({V("de%"), Null(), V("%"), Null()}));
    // Takes effect because each Call makes a new engine, which sees the version as it is at that
    // moment.
    SetODBCVersion(2);
    EXPECT_EQ((Values{std::string("t2")}), TableNames({V("de%"), Null(), V("%"), Null()}));
    // The catalog now gets the ordinary-argument filter where a version 3 call makes a pattern
    // filter.
    EXPECT_EQ("OA:0", m_source.record.filters.at(0));
}

// Types in a list may stand bare or in single or double quotes, with blanks around them, and match
// in any case. One comma after the last type is accepted; an empty item is an error.
TEST_F(FiltersTest, TableTypeListsParseQuotesBlanksAndOneTrailingComma)
{
    // The NULL type follows a listed one, so its buffer still holds that type's bytes.
    m_source.rows = {Table(std::string("c"), std::string("s"), std::string("t"), std::string("TABLE")),
                     Table(std::string("c"), std::string("s"), std::string("n"), NONE),
                     Table(std::string("c"), std::string("s"), std::string("v"), std::string("view")),
                     Table(std::string("c"), std::string("s"), std::string("st"), std::string("SYSTEM TABLE"))};
    struct Case
    {
        char const* list;
        Values names;
    };
    // Includes "n", whose type is NULL: only "%" and a null list let that row through.
    Values const all{std::string("t"), std::string("n"), std::string("v"), std::string("st")};
    // A list of blanks names no type and so matches no row, unlike a null argument. In "'TABLE',
    // VIEW," the last comma adds nothing, and VIEW finds the row typed "view".
    Case const cases[] = {
        {"%", all},
        {"   ", {}},
        {"'TABLE', VIEW,", {std::string("t"), std::string("v")}},
        {"\"view\"", {std::string("v")}},
        {" 'system table' ", {std::string("st")}},
    };
    for (Case const& item : cases)
    {
        SCOPED_TRACE(item.list);
        EXPECT_EQ(item.names, TableNames({Null(), Null(), Null(), V(item.list)}));
    }
    EXPECT_EQ(all, TableNames({Null(), Null(), Null(), Null()}));

    // Each of these has an empty item before a comma: nothing at all, nothing between the two
    // commas, or only a blank.
    for (char const* broken : {",", "TABLE,,", " , "})
    {
        SCOPED_TRACE(broken);
        DAZTest::ExpectThrows(
            [&] {
                Call(DAZ_TABLES_METADATA, {Null(), Null(), Null(), V(broken)});
            },
            "InvalidFilterVal", "HY000");
    }
}

// The two small-integer restrictions compare differently: scope is a lower bound that lets NULL
// through, while a data type must be equal and NULL fails.
TEST_F(FiltersTest, SmallIntegersFilterScopeFromBelowAndDataTypesExactly)
{
    auto scoped = [](std::optional<std::string> in_scope, std::string const& in_column)
    {
        return FakeRow{{DAZ_TAG_TABLE_NAME, std::string("t")},
                       {DAZ_TAG_SCOPE, in_scope},
                       {DAZ_TAG_COLUMN_NAME, std::string(in_column)}};
    };
    m_source.rows = {scoped(std::string("0"), "s0"), scoped(std::string("1"), "s1"), scoped(std::string("2"), "s2"),
                     scoped(NONE, "none")};
    // Arguments are identifier type, catalog, schema, table, scope and nullable.
    AutoPtr<IResult> special =
        Call(DAZ_SPECIAL_COLUMNS_METADATA, {U16(SQL_BEST_ROWID), Null(), Null(), V("t"), U16(1), U16(0)});
    // With scope 1 asked for, the row with scope 0 is dropped, 1 and 2 pass, and so does the row
    // whose scope is NULL.
    EXPECT_EQ((Values{std::string("s1"), std::string("s2"), std::string("none")}), Column(*special, 1));
    // Identifier type and nullable have no columns among the scripted rows. The source learns of
    // them through the map alone.
    EXPECT_EQ(std::optional<std::string>("1"), MapEntry(DAZ_TAG_IDENTIFIER_TYPE));
    EXPECT_EQ(std::optional<std::string>("0"), MapEntry(DAZ_TAG_SPECIAL_COLUMNS_NULLABLE));
    EXPECT_EQ(std::optional<std::string>("1"), MapEntry(DAZ_TAG_SCOPE));

    m_source.rows = {{{DAZ_TAG_TYPE_NAME, std::string("int")}, {DAZ_TAG_DATA_TYPE, std::string("4")}},
                     {{DAZ_TAG_TYPE_NAME, std::string("text")}, {DAZ_TAG_DATA_TYPE, std::string("-9")}},
                     {{DAZ_TAG_TYPE_NAME, std::string("null")}, {DAZ_TAG_DATA_TYPE, NONE}}};
    AutoPtr<IResult> integers = Call(DAZ_TYPE_INFO_METADATA, {I16(SQL_INTEGER)});
    EXPECT_EQ((Values{std::string("int")}), Column(*integers, 0));
    AutoPtr<IResult> wide = Call(DAZ_TYPE_INFO_METADATA, {I16(SQL_WVARCHAR)});
    EXPECT_EQ((Values{std::string("text")}), Column(*wide, 0));
    EXPECT_EQ(std::optional<std::string>("-9"), MapEntry(DAZ_TAG_DATA_TYPE));
    AutoPtr<IResult> all = Call(DAZ_TYPE_INFO_METADATA, {I16(SQL_ALL_TYPES)});
    // SQL_ALL_TYPES makes no filter and no map entry, so even the row with the NULL type is
    // returned.
    EXPECT_EQ(3u, Column(*all, 0).size());
    EXPECT_TRUE(m_source.record.filters.empty());
    EXPECT_EQ(NONE, MapEntry(DAZ_TAG_DATA_TYPE));
}

// The code asked for is translated to the form of the application's version before it reaches the
// source: SQL_DATE, 9, becomes 91 under version 3, and 91 becomes 9 under version 2. Codes already
// in the right form, and types that are not dates or times, stay as they are.
TEST_F(FiltersTest, DateAndTimeCodesFollowTheApplicationsODBCVersion)
{
    struct Case
    {
        int32_t version;
        int16_t asked;
        char const* filtered;
    };
    Case const cases[] = {{3, SQL_DATE, "91"},     {3, SQL_TIMESTAMP, "93"},      {3, SQL_TYPE_TIME, "92"},
                          {2, SQL_TYPE_DATE, "9"}, {2, SQL_TYPE_TIMESTAMP, "11"}, {2, SQL_TIME, "10"},
                          {3, SQL_INTEGER, "4"},   {2, SQL_INTEGER, "4"}};
    for (Case const& item : cases)
    {
        SCOPED_TRACE(std::to_string(item.version) + " " + std::to_string(item.asked));
        SetODBCVersion(item.version);
        // The result is dropped at once. The record belongs to the fixture, so the map can still
        // be read.
        Call(DAZ_TYPE_INFO_METADATA, {I16(item.asked)});
        EXPECT_EQ(std::optional<std::string>(item.filtered), MapEntry(DAZ_TAG_DATA_TYPE));
    }
}

// With the driver property off, filtering is left to the source, so the map has to carry each
// argument as the application wrote it.
TEST_F(FiltersTest, ASourceThatFiltersItselfIsToldEveryRestrictionAndGetsNoRowsDropped)
{
    SetFilterRows(false);
    m_source.rows = {Table(std::string("dev"), std::string("s"), std::string("t1")),
                     Table(std::string("other"), std::string("s"), std::string("t2"))};
    // Neither row fits all the arguments: "t2" is in another catalog, and neither name has the
    // underscore that the escaped pattern requires. Both come back, which shows that the framework
    // dropped nothing.
    EXPECT_EQ((Values{std::string("t1"), std::string("t2")}),
              TableNames({V("dev"), V("%"), V("t\\_%"), V("'TABLE', VIEW")}));
    EXPECT_FALSE(m_source.record.passedDown);
    EXPECT_EQ(std::optional<std::string>("dev"), MapEntry(DAZ_TAG_CATALOG_NAME));
    EXPECT_EQ(std::optional<std::string>("%"), MapEntry(DAZ_TAG_SCHEMA_NAME));
    // The escape character is still in the text, and so are the quotes in the type list below. The
    // source must parse both itself.
    EXPECT_EQ(std::optional<std::string>("t\\_%"), MapEntry(DAZ_TAG_TABLE_NAME));
    EXPECT_EQ(std::optional<std::string>("'TABLE', VIEW"), MapEntry(DAZ_TAG_TABLE_TYPE));

    // The uniqueness and accuracy options arrive as their ODBC numbers: SQL_INDEX_UNIQUE and
    // SQL_QUICK are 0, SQL_INDEX_ALL and SQL_ENSURE are 1.
    Call(DAZ_STATISTICS_METADATA, {Null(), Null(), V("t"), U16(SQL_INDEX_UNIQUE), U16(SQL_QUICK)});
    EXPECT_EQ(std::optional<std::string>("0"), MapEntry(DAZ_TAG_UNIQUE));
    EXPECT_EQ(std::optional<std::string>("0"), MapEntry(DAZ_TAG_RESERVED));
    Call(DAZ_STATISTICS_METADATA, {Null(), Null(), V("t"), U16(SQL_INDEX_ALL), U16(SQL_ENSURE)});
    EXPECT_EQ(std::optional<std::string>("1"), MapEntry(DAZ_TAG_UNIQUE));
    EXPECT_EQ(std::optional<std::string>("1"), MapEntry(DAZ_TAG_RESERVED));

    Call(DAZ_SCHEMAS_METADATA, {V("dev"), V("%"), V(""), V("")});
    EXPECT_EQ(std::optional<std::string>("dev"), MapEntry(DAZ_TAG_CATALOG_NAME));
}

// A source's count is passed on only if no framework filter can drop rows and the count is not
// negative. A count of 7 over a single scripted row shows that the number comes from the source
// and is not counted.
TEST_F(FiltersTest, RowCountsAreKnownOnlyWhenNoRowIsDroppedOnTheWay)
{
    m_source.rows = {Table(std::string("c"), std::string("s"), std::string("t"))};
    struct Case
    {
        bool filterRows;
        DAZMetadataTableID table;
        int64_t sourceCount;
        bool known;
    };
    Case const cases[] = {
        {true, DAZ_TABLES_METADATA, 7, false},     // filters the framework applies
        {true, DAZ_TABLE_TYPES_METADATA, 7, true}, // no filters
        {true, DAZ_TABLE_TYPES_METADATA, -1, false},
        {false, DAZ_TABLES_METADATA, 7, true},
    };
    for (Case const& item : cases)
    {
        SCOPED_TRACE(std::to_string(item.table) + " " + std::to_string(item.sourceCount));
        SetFilterRows(item.filterRows);
        m_source.rowCount = item.sourceCount;
        // The same four arguments serve both tables, as the table-types result makes no filters
        // from them.
        AutoPtr<IResult> result = Call(item.table, {Null(), Null(), V("t"), Null()});
        // An arbitrary start value. It must still be there when the count is unknown, which shows
        // that GetRowCount leaves its output alone in that case.
        uint64_t count = 12345;
        EXPECT_EQ(item.known, result->GetRowCount(count));
        EXPECT_EQ(item.known, result->HasRowCount());
        EXPECT_EQ(item.known ? static_cast<uint64_t>(item.sourceCount) : 12345u, count);
    }
}

TEST_F(FiltersTest, MissingArgumentsAndUnknownResultsAreRefused)
{
    // A columns call needs four arguments and gets three; the special-columns call below needs six
    // and gets four.
    DAZTest::ExpectThrows([&] { Call(DAZ_COLUMNS_METADATA, {Null(), Null(), V("t")}); }, "CatFnTooFewFilters", "HY000");
    DAZTest::ExpectThrows(
        [&] {
            Call(DAZ_SPECIAL_COLUMNS_METADATA, {U16(1), Null(), Null(), V("t")});
        },
        "CatFnTooFewFilters", "HY000");
    // The argument count is checked before the engine's hook is reached, so no source was asked
    // for.
    EXPECT_FALSE(m_source.record.made);
    // An argument beyond the recipe is not read.
    m_source.rows = {{{DAZ_TAG_TABLE_NAME, std::string("t")}, {DAZ_TAG_COLUMN_NAME, std::string("c")}}};
    AutoPtr<IResult> extra = Call(DAZ_COLUMNS_METADATA, {Null(), Null(), V("t"), V("c"), V("ignored")});
    EXPECT_EQ((Values{std::string("c")}), Column(*extra, 3));

    std::vector<DAZMetadataFilter*> filters;
    DAZTest::ExpectThrows(
        [&]
        {
            // Calls the factory directly with a number that it knows no recipe for. The number
            // becomes the error's message parameter.
            DAZMetadataFilterFactory::PopulateDAZMetadataFilterList({}, static_cast<DAZMetadataTableID>(18), W("\\"),
                                                                    W("\""), false, true, filters, m_connection.Get());
        },
        "InvalidMetadataTableID", "HY000", {"18"});
    // The list is still empty after the throw, so the caller has no filters left to delete.
    EXPECT_TRUE(filters.empty());
}
