/*
 * Checks the rules for catalog function arguments (NULLs, name lengths, optional features and the
 * catalog filter) against a fake context whose answers each test edits. Validate and Features each
 * pass one check through Outcome, which turns a thrown ErrorException into "state key" and a
 * normal return into "ok", so that a case fits in one table row. Function ids are plain integers
 * cast to the enumeration: 0 to 13 are known and 14 is the first unknown one. A context is shared
 * only within one test or one loop round, but there its edits add up, so the order of the
 * statements matters.
 */
#include "Catalog/CatalogFunctionInfo.h"
#include "Catalog/CatalogFunctionUtilities.h"

#include "CInterface/ODBCExports.h"
#include "Support/EncodingType.h"
#include "Support/ErrorException.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace Kadro::ODBC;
using Kadro::Support::ErrorException;
using Kadro::Support::kadro_wstring;
using Kadro::Support::Variant;

namespace
{
    // A connection with catalogs and schemas, no length limits, '\' as escape.
    class FakeCatalogContext : public ICatalogContext
    {
    public:
        // String answers by info type. Tests set 10003 to "N" to take catalogs away, and replace
        // the escape to reach the error for an unusable one.
        std::map<uint16_t, kadro_wstring> strings{{10003, kadro_wstring("Y")},
                                                  {SQL_SEARCH_PATTERN_ESCAPE, kadro_wstring("\\")}};
        // Integer answers by info type. The length limits are left out, and a type that is left
        // out reads as 0, which means no limit.
        std::map<uint16_t, uint32_t> integers{{SQL_SCHEMA_USAGE, SQL_SU_DML_STATEMENTS}};
        // The defaults keep the bookmark rule quiet and treat names as patterns, so a test changes
        // only the attribute it is about.
        std::map<int32_t, uint64_t> attributes{{SQL_ATTR_USE_BOOKMARKS, SQL_UB_OFF},
                                               {SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY},
                                               {SQL_ATTR_METADATA_ID, SQL_FALSE}};
        // Answers HasSchemaSupport and is independent of SQL_SCHEMA_USAGE above. The NULL rules
        // are tested by clearing this flag, the optional feature rules by setting the usage to 0,
        // so changing one does not stand in for the other.
        bool schemas = true;
        // Starts as a null string, which is different from an empty filter; the filter tests below
        // rely on the difference.
        kadro_wstring nullCatalogFilter;

        // An unknown info type gives a null string, not an empty one.
        kadro_wstring GetInfoString(uint16_t in_infoType) override
        {
            auto found = strings.find(in_infoType);
            return strings.end() == found ? kadro_wstring() : found->second;
        }
        uint32_t GetInfoInteger(uint16_t in_infoType) override
        {
            auto found = integers.find(in_infoType);
            return integers.end() == found ? 0 : found->second;
        }
        bool HasSchemaSupport() override { return schemas; }
        // operator[] adds a zero entry for an attribute that is not in the map, so an unlisted
        // attribute reads as 0 and the map grows by the question.
        uint64_t GetStatementAttribute(int32_t in_attribute) override { return attributes[in_attribute]; }
        kadro_wstring GetSemanticsFilterForNullCatalog(Kadro::DAZ::DAZMetadataTableID) override
        {
            return nullCatalogFilter;
        }
    };

    // A NULL argument is still a wide string Variant; it is the string inside that is null.
    // Text("") is the empty name, which the rules treat differently.
    Variant Null()
    {
        return Variant(kadro_wstring());
    }
    Variant Text(char const* in_text)
    {
        return Variant(kadro_wstring(in_text));
    }

    // Joins the SQLSTATE and the message key with a space, for example "HY009
    // InvalidNullTableName", so one comparison covers both. Exceptions of other types are not
    // caught and fail the test.
    std::string Outcome(std::function<void()> const& in_call)
    {
        try
        {
            in_call();
        }
        catch (ErrorException const& e)
        {
            return std::string(e.GetSQLState().c_str()) + " " +
                   e.GetMessageKeyOrText().GetAsAnsiString(Kadro::Support::ENC_UTF_8);
        }
        return "ok";
    }

    // in_metadataId says whether the names are identifiers (true) or may be patterns (false). It
    // is passed as an argument here and is not taken from the attribute in the context.
    std::string Validate(FakeCatalogContext& in_context, int in_id, std::vector<Variant> const& in_arguments,
                         bool in_metadataId)
    {
        return Outcome(
            [&]
            {
                CatalogFunctionUtilities::ValidateParametersForCatalogFunction(
                    in_context, static_cast<CatalogFunctionId>(in_id), in_arguments, in_metadataId);
            });
    }

    std::string Features(FakeCatalogContext& in_context, int in_id, std::vector<Variant> const& in_arguments)
    {
        return Outcome(
            [&]
            {
                CatalogFunctionUtilities::CheckOptionalFeaturesSupportedForCatalogFunction(
                    in_context, static_cast<CatalogFunctionId>(in_id), in_arguments);
            });
    }

    // Writes null as "<null>" so that a failed comparison tells it from an empty string.
    std::string Utf8(kadro_wstring const& in_text)
    {
        return in_text.IsNull() ? "<null>" : in_text.GetAsAnsiString(Kadro::Support::ENC_UTF_8);
    }
}

// Ids 1 and 3 are special forms of SQLTables with names of their own. For the unknown id 14 the
// name falls back to a fixed text, but the table lookup throws.
TEST(CatalogFunctionInfo, NamesAndTables)
{
    CatalogFunctionInfo const& info = CatalogFunctionInfo::GetInstance();
    EXPECT_STREQ("SQLTables", info.GetString(static_cast<CatalogFunctionId>(0)));
    EXPECT_STREQ("SQLTables (catalogs)", info.GetString(static_cast<CatalogFunctionId>(1)));
    EXPECT_STREQ("SQLTables (table types)", info.GetString(static_cast<CatalogFunctionId>(3)));
    EXPECT_STREQ("SQLProcedureColumns", info.GetString(static_cast<CatalogFunctionId>(12)));
    EXPECT_STREQ("SQLGetTypeInfo", info.GetString(static_cast<CatalogFunctionId>(13)));
    EXPECT_STREQ("Unknown catalog function", info.GetString(static_cast<CatalogFunctionId>(14)));
    // The function ids and the metadata table ids have the same numbers from 0 to 13. Reordering
    // either enumeration alone fails here.
    for (int id = 0; id < 14; ++id)
    {
        EXPECT_EQ(id,
                  static_cast<int>(info.GetDAZMetadataTableIdForCatalogFunctionId(static_cast<CatalogFunctionId>(id))));
    }
    EXPECT_EQ("HY000 MetadataTableIDNotFoundForCatalogFunctionId",
              Outcome([&] { info.GetDAZMetadataTableIdForCatalogFunctionId(static_cast<CatalogFunctionId>(14)); }));
}

// As identifiers, names must not be NULL. As patterns they may be, but functions 6, 8, 9 and 10
// still need a table, and function 7 needs at least one of its two. The position of a name depends
// on the function: the table is argument 2 for most rows, argument 3 for function 9, which starts
// with a number, and arguments 2 and 5 for function 7.
TEST(CatalogChecks, NullRulesPerFunctionAndMetadataId)
{
    struct Case
    {
        char const* name;
        int id;
        std::vector<Variant> arguments;
        bool metadataId;
        char const* expected;
    };
    std::vector<Case> const cases = {
        {"columns, names may be NULL", 5, {Text("c"), Text("s"), Null(), Null()}, false, "ok"},
        {"columns, NULL table as identifier",
         5,
         {Text("c"), Text("s"), Null(), Text("x")},
         true,
         "HY009 InvalidNullTableName"},
        {"columns, NULL column as identifier",
         5,
         {Text("c"), Text("s"), Text("t"), Null()},
         true,
         "HY009 InvalidNullColumnName"},
        {"columns, empty names are not NULL", 5, {Text(""), Text(""), Text(""), Text("")}, true, "ok"},
        {"tables, NULL catalog as identifier",
         0,
         {Null(), Text("s"), Text("t"), Null()},
         true,
         "HY009 InvalidNullCatalogName"},
        {"tables, NULL schema as identifier",
         0,
         {Text("c"), Null(), Text("t"), Null()},
         true,
         "HY009 InvalidNullSchemaName"},
        {"tables, NULLs as patterns", 0, {Null(), Null(), Null(), Null()}, false, "ok"},
        {"primary keys, NULL table", 8, {Text("c"), Text("s"), Null()}, false, "HY009 InvalidNullTableName"},
        {"statistics, NULL table",
         10,
         {Text("c"), Text("s"), Null(), Variant(uint16_t(0)), Variant(uint16_t(0))},
         false,
         "HY009 InvalidNullTableName"},
        {"special columns, NULL table",
         9,
         {Variant(uint16_t(1)), Text("c"), Text("s"), Null(), Variant(uint16_t(0)), Variant(uint16_t(0))},
         false,
         "HY009 InvalidNullTableName"},
        {"column privileges, NULL table",
         6,
         {Text("c"), Text("s"), Null(), Text("x")},
         false,
         "HY009 InvalidNullTableName"},
        {"column privileges, NULL column as pattern", 6, {Text("c"), Text("s"), Text("t"), Null()}, false, "ok"},
        {"foreign keys, both tables NULL",
         7,
         {Null(), Null(), Null(), Null(), Null(), Null()},
         false,
         "HY009 InvalidNullTableName"},
        {"foreign keys, one table is enough", 7, {Null(), Null(), Null(), Null(), Null(), Text("f")}, false, "ok"},
        {"foreign keys, identifiers need both",
         7,
         {Text("c"), Text("s"), Text("p"), Text("c"), Text("s"), Null()},
         true,
         "HY009 InvalidNullTableName"},
        {"procedures, NULL procedure as identifier",
         11,
         {Text("c"), Text("s"), Null()},
         true,
         "HY009 InvalidNullProcName"},
        {"procedure columns, NULL column as identifier",
         12,
         {Text("c"), Text("s"), Text("p"), Null()},
         true,
         "HY009 InvalidNullColumnName"},
        {"type info", 13, {Variant(int16_t(0))}, true, "ok"},
        {"unknown function", 14, {}, false, "HY000 InvalidCatalogFuncID"},
    };
    for (Case const& c : cases)
    {
        // A new context for each row, so no row can depend on the one before.
        FakeCatalogContext context;
        EXPECT_EQ(c.expected, Validate(context, c.id, c.arguments, c.metadataId)) << c.name;
    }

    // The catalog and schema null rules depend on what the data source has.
    FakeCatalogContext noCatalogs;
    noCatalogs.strings[10003] = kadro_wstring("N");
    // Both switches are needed: the catalog and the schema are NULL in the call below, and with
    // the default context either one gives HY009 when names are identifiers.
    noCatalogs.schemas = false;
    EXPECT_EQ("ok", Validate(noCatalogs, 0, {Null(), Null(), Text("t"), Null()}, true));
}

// The limit applies to the characters a name can match, not to the length of its text, but only
// where the function takes a pattern. Otherwise the escape and the wildcards count like other
// characters.
TEST(CatalogChecks, LengthLimitsCountPatternsOnlyWhereNamesArePatterns)
{
    FakeCatalogContext context;
    context.integers[SQL_MAX_TABLE_NAME_LEN] = 3;
    auto tables = [](char const* in_table) {
        return std::vector<Variant>{Text("c"), Text("s"), Text(in_table), Null()};
    };
    // The table is AB\% with four characters. As a pattern, the escaped percent sign counts once,
    // which makes 3 and just fits. In the next line the bare percent sign counts 0, so ABC% is 3
    // as well.
    EXPECT_EQ("ok", Validate(context, 0, tables("AB\\%"), false));
    EXPECT_EQ("ok", Validate(context, 0, tables("ABC%"), false));
    EXPECT_EQ("HY090 TableNameTooLong", Validate(context, 0, tables("ABCD"), false));
    // The same text as an identifier counts all four characters and exceeds 3. The next line gets
    // the same answer without the identifier flag, because function 8 takes no pattern for its
    // table.
    EXPECT_EQ("HY090 TableNameTooLong", Validate(context, 0, tables("AB\\%"), true));
    EXPECT_EQ("HY090 TableNameTooLong", Validate(context, 8, {Text("c"), Text("s"), Text("AB\\%")}, false));
    // The underscore counts as one character and the percent sign as none, so A_% has length 2.
    EXPECT_EQ("ok", Validate(context, 5, {Text("c"), Text("s"), Text("A_%"), Null()}, false));

    // Every limit, and 0 means none.
    FakeCatalogContext limits;
    // Each limit is 2 and each offending name is "abc", one character too long. The other names in
    // a call are NULL or have no limit, so the key shows which check answered.
    limits.integers[SQL_MAX_CATALOG_NAME_LEN] = 2;
    limits.integers[SQL_MAX_SCHEMA_NAME_LEN] = 2;
    limits.integers[SQL_MAX_COLUMN_NAME_LEN] = 2;
    limits.integers[SQL_MAX_PROCEDURE_NAME_LEN] = 2;
    EXPECT_EQ("HY090 CatalogNameTooLong", Validate(limits, 5, {Text("abc"), Null(), Null(), Null()}, false));
    EXPECT_EQ("HY090 SchemaNameTooLong", Validate(limits, 5, {Null(), Text("abc"), Null(), Null()}, false));
    // The table limit is not set in this context, so the long table name passes and the check gets
    // as far as the column.
    EXPECT_EQ("HY090 ColumnNameTooLong",
              Validate(limits, 5, {Null(), Null(), Text("very long table"), Text("abc")}, false));
    EXPECT_EQ("HY090 ProcNameTooLong", Validate(limits, 11, {Null(), Null(), Text("abc")}, false));
    // Function 7 has a second catalog at index 3, and the limit applies to it too.
    EXPECT_EQ("HY090 CatalogNameTooLong",
              Validate(limits, 7, {Null(), Null(), Text("t"), Text("abc"), Null(), Null()}, false));

    // A pattern length needs a one-character escape.
    context.strings[SQL_SEARCH_PATTERN_ESCAPE] = kadro_wstring("");
    // "AB" is within the limit of 3, so the error can come only from the empty escape.
    EXPECT_EQ("22019 InvalidArgumentValue", Validate(context, 0, tables("AB"), false));
}

TEST(CatalogChecks, PatternLength)
{
    struct Case
    {
        char const* pattern;
        int length;
    };
    Case const cases[] = {{"AB\\%", 3}, {"AB%", 2}, {"A_B", 3}, {"AB\\\\", 3},
                          {"AB\\x", 4}, {"\\", 1},  {"%%", 0},  {"", 0}};
    for (Case const& c : cases)
    {
        EXPECT_EQ(c.length, CatalogFunctionUtilities::GetActualLength(kadro_wstring(c.pattern), kadro_wstring("\\")))
            << c.pattern;
    }
}

// Without catalogs or schemas an argument is refused only if it really names one. NULL and "%" are
// accepted for both, and so is an empty catalog.
TEST(CatalogChecks, OptionalFeaturesAndBookmarks)
{
    FakeCatalogContext none;
    none.strings[10003] = kadro_wstring("N");
    none.integers[SQL_SCHEMA_USAGE] = 0;
    EXPECT_EQ("ok", Features(none, 0, {Text("%"), Text("%"), Null(), Null()}));
    EXPECT_EQ("ok", Features(none, 0, {Text(""), Null(), Null(), Null()}));
    EXPECT_EQ("HYC00 CatalogNameNotSupported", Features(none, 0, {Text("X"), Null(), Null(), Null()}));
    EXPECT_EQ("HYC00 SchemaNotSupported", Features(none, 5, {Null(), Text("X"), Null(), Null()}));
    // The first catalog of function 7 is NULL, so the error must come from the second one at index
    // 3.
    EXPECT_EQ("HYC00 CatalogNameNotSupported",
              Features(none, 7, {Null(), Null(), Text("t"), Text("X"), Null(), Null()}));
    // Function 9 starts with a number, which moves the schema to index 2.
    EXPECT_EQ("HYC00 SchemaNotSupported",
              Features(none, 9, {Variant(uint16_t(1)), Null(), Text("X"), Text("t"), Null(), Null()}));

    // Function 13 has no catalog or schema argument, so only the bookmark rule can answer.
    // Variable bookmarks fail with the default forward-only cursor and pass once the cursor is
    // static.
    FakeCatalogContext bookmarks;
    bookmarks.attributes[SQL_ATTR_USE_BOOKMARKS] = SQL_UB_VARIABLE;
    EXPECT_EQ("HYC00 BookmarkNotSupportedForCursorType", Features(bookmarks, 13, {Variant(int16_t(0))}));
    bookmarks.attributes[SQL_ATTR_CURSOR_TYPE] = SQL_CURSOR_STATIC;
    EXPECT_EQ("ok", Features(bookmarks, 13, {Variant(int16_t(0))}));
    // The catalog rule comes before the bookmark rule.
    none.attributes[SQL_ATTR_USE_BOOKMARKS] = SQL_UB_VARIABLE;
    // This context still has its forward-only cursor, so the call breaks both rules and the key
    // shows which one is reported.
    EXPECT_EQ("HYC00 CatalogNameNotSupported", Features(none, 0, {Text("X"), Null(), Null(), Null()}));
}

TEST(CatalogChecks, NullCatalogFilterEscapedForOdbc3Only)
{
    FakeCatalogContext context;
    context.nullCatalogFilter = kadro_wstring("a%b_c\\");
    EXPECT_EQ("a\\%b\\_c\\\\",
              Utf8(CatalogFunctionUtilities::GetFilterForNullCatalog(Kadro::DAZ::DAZ_TABLES_METADATA, context, true)));
    EXPECT_EQ("a%b_c\\",
              Utf8(CatalogFunctionUtilities::GetFilterForNullCatalog(Kadro::DAZ::DAZ_TABLES_METADATA, context, false)));
    // Escaping must not turn an empty filter into null, or a null one into empty.
    context.nullCatalogFilter = kadro_wstring("");
    EXPECT_EQ("",
              Utf8(CatalogFunctionUtilities::GetFilterForNullCatalog(Kadro::DAZ::DAZ_TABLES_METADATA, context, true)));
    context.nullCatalogFilter = kadro_wstring();
    EXPECT_EQ("<null>",
              Utf8(CatalogFunctionUtilities::GetFilterForNullCatalog(Kadro::DAZ::DAZ_TABLES_METADATA, context, true)));

    // The application's ODBC version chooses that flag: on for 3.x versions, off for 2.x.
    EXPECT_TRUE(CatalogFunctionUtilities::EscapeNullCatalogFilter(SQL_OV_ODBC3));
    EXPECT_TRUE(CatalogFunctionUtilities::EscapeNullCatalogFilter(SQL_OV_ODBC3_80));
    EXPECT_FALSE(CatalogFunctionUtilities::EscapeNullCatalogFilter(SQL_OV_ODBC2));
}

// Five calls append to one vector, and the expectations at the end read it in the same order.
// Between the calls only the given catalog, the escape flag or one setting of the context changes.
TEST(CatalogChecks, AddCatalogParameterKeepsNullAndEmptyApart)
{
    FakeCatalogContext context;
    context.nullCatalogFilter = kadro_wstring("db_1");
    std::vector<Variant> out;
    // An empty catalog is a given one, so it is kept and the filter is not used.
    CatalogFunctionUtilities::AddCatalogParameter(Kadro::DAZ::DAZ_COLUMNS_METADATA, context, kadro_wstring(""), true,
                                                  out);
    CatalogFunctionUtilities::AddCatalogParameter(Kadro::DAZ::DAZ_COLUMNS_METADATA, context, kadro_wstring(), true,
                                                  out);
    CatalogFunctionUtilities::AddCatalogParameter(Kadro::DAZ::DAZ_COLUMNS_METADATA, context, kadro_wstring(), false,
                                                  out);
    // With names as identifiers a NULL catalog stays NULL and is not replaced by the filter.
    context.attributes[SQL_ATTR_METADATA_ID] = SQL_TRUE;
    CatalogFunctionUtilities::AddCatalogParameter(Kadro::DAZ::DAZ_COLUMNS_METADATA, context, kadro_wstring(), true,
                                                  out);
    // Set back so that the last result depends on the missing catalog support alone.
    context.attributes[SQL_ATTR_METADATA_ID] = SQL_FALSE;
    context.strings[10003] = kadro_wstring("N");
    CatalogFunctionUtilities::AddCatalogParameter(Kadro::DAZ::DAZ_COLUMNS_METADATA, context, kadro_wstring(), true,
                                                  out);
    // Each call appends exactly one value, even for NULL, because later arguments are found by
    // position. The check is fatal since the lines below index the vector.
    ASSERT_EQ(5u, out.size());
    EXPECT_EQ("", Utf8(out[0].GetWStringValue()));
    EXPECT_EQ("db\\_1", Utf8(out[1].GetWStringValue()));
    EXPECT_EQ("db_1", Utf8(out[2].GetWStringValue()));
    EXPECT_EQ("<null>", Utf8(out[3].GetWStringValue()));
    EXPECT_EQ("<null>", Utf8(out[4].GetWStringValue()));
}
