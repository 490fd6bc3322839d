// The catalog queries' texts, statement names and bound values, without a server: golden texts
// of the fragments that matter, placeholders numbered in binding order, and every shape and
// argument combination under its own statement name.

#include "DataEngine/Catalog/CatalogQueryBuilder.h"
#include "Core/ZEVSettings.h"

#include <gtest/gtest.h>

#include "ScopedState.h"
#include "TextFiles.h"
#include <string>
#include <vector>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using namespace Kadro::RuvadirERIDIZE;

namespace
{
    /// A restriction: nullptr stands for the application's null pointer.
    typedef std::vector<char const*> Args;

    // Turns the short notation of the tests into the restriction vector the builder reads, one
    // Variant per argument in the same place. The place alone says which argument it is, so one
    // that is not given must be written as nullptr rather than left out: {nullptr, "s", "t"} gives
    // three entries, the first of them null.
    std::vector<Variant> Restrictions(Args const& in_args)
    {
        std::vector<Variant> values;
        for (char const* arg : in_args)
        {
            // Null and empty must stay different here. A default-built string counts as null and
            // leads to no filter, while one built from "" is a given argument that is bound and
            // filtered on. Building both the same way would make the cases with an empty schema or
            // column test the wrong query.
            values.push_back((nullptr == arg) ? Variant(kadro_wstring()) : Variant(kadro_wstring(arg)));
        }
        return values;
    }

    /// The connection's defaults.
    ZEVSettings Defaults()
    {
        // m_datashareEnabled and m_enableTableTypes are not set here and keep what ZEVSettings
        // gives them. A test that needs one of them sets it on its own copy, so a new default for
        // either would change what the tests built on these settings expect.
        ZEVSettings settings;
        settings.m_useUnicode = true;
        settings.m_textAsLongVarchar = true;
        settings.m_boolsAsChar = true;
        settings.m_byteaAsLongVarBinary = true;
        // The three limits come back as numbers in the generated SQL, so the golden texts depend
        // on them. 255 is the fallback in COALESCE(character_maximum_length, 255), and 8190 is the
        // size of a text column, which becomes 16380 octets at two bytes per code unit.
        settings.m_maxVarchar = 255;
        settings.m_maxLongVarchar = 8190;
        settings.m_maxBytea = 255;
        settings.m_isODBC3 = true;
        settings.m_databaseMetadataCurrentDbOnly = true;
        return settings;
    }

    // Settings for the mode that reads across databases. Both flags are needed: with
    // m_databaseMetadataCurrentDbOnly left true, the datashare flag alone still gives the queries
    // on the current database, which ChoosesTheShape checks.
    ZEVSettings AllDatabases()
    {
        ZEVSettings settings = Defaults();
        settings.m_databaseMetadataCurrentDbOnly = false;
        settings.m_datashareEnabled = true;
        return settings;
    }

    // Returns the query text for one call. A table the builder declines fails the test through
    // EXPECT_TRUE, but the helper carries on and returns the string as it stands, so the caller's
    // own checks are still reported. Tables that are meant to be declined must call the builder
    // directly, as the dispatch test does.
    std::string Build(DAZMetadataTableID in_table, Args const& in_args, ZEVSettings const& in_settings = Defaults(),
                      bool in_useNewSchemaView = false)
    {
        std::vector<Variant> const restrictions = Restrictions(in_args);
        CatalogQueryInput const input{restrictions, in_settings, in_useNewSchemaView};
        std::string query;
        EXPECT_TRUE(CatalogQueryBuilder::BuildCatalogQuery(in_table, input, query));
        return query;
    }

    // What NameStatement hands back for one call. The values stand in binding order, so
    // m_values[0] belongs to $1 in the text that Build returns for the same arguments.
    struct Named
    {
        std::string m_name;
        std::vector<std::string> m_values;
    };

    // Takes the same parameters as Build, with the same defaults, so that a call to each with
    // equal arguments describes the same request. TellsEveryTextApart relies on this when it pairs
    // a name with a text.
    Named Name(DAZMetadataTableID in_table, Args const& in_args, ZEVSettings const& in_settings = Defaults(),
               bool in_useNewSchemaView = false)
    {
        std::vector<Variant> const restrictions = Restrictions(in_args);
        CatalogQueryInput const input{restrictions, in_settings, in_useNewSchemaView};
        Named named;
        CatalogQueryBuilder::NameStatement(in_table, input, named.m_name, named.m_values);
        return named;
    }

    bool Has(std::string const& in_text, std::string const& in_part)
    {
        return std::string::npos != in_text.find(in_part);
    }

    // The size is tested first because the sizes are unsigned: for a text of 3 characters and an
    // ending of 5, the subtraction would wrap to a huge position and compare would throw
    // std::out_of_range instead of giving false.
    bool EndsWith(std::string const& in_text, std::string const& in_end)
    {
        return (in_text.size() >= in_end.size()) &&
               (0 == in_text.compare(in_text.size() - in_end.size(), in_end.size(), in_end));
    }
}

// ---- statement names and bound values ----

struct NameCase
{
    // Printed when a check fails, as the cases share one loop and the reported source line does
    // not tell them apart.
    char const* m_what;
    DAZMetadataTableID m_table;
    Args m_args;
    // Picks AllDatabases() over Defaults() for the call. It decides whether a given catalog is
    // bound: {"db", "s"} binds only "s" in the current database, but "db" and then "s" over all
    // databases.
    bool m_allDatabases;
    // Shows in the name as UseNewSchemaView only where it changes the text. In the cases over all
    // databases it is true as well, yet the name says just DatashareEnabled, because that mode
    // takes precedence.
    bool m_useNewSchemaView;
    char const* m_name;
    // The bound values in placeholder order. This can be shorter than the list of arguments in the
    // name: a foreign-key request may name a schema that shapes the name but is never bound.
    std::vector<std::string> m_values;
};

// A name is put together from the kind of query, its mode and the arguments that were given, never
// from their values. The number of table types is part of it because each type takes its own
// placeholder: "TABLE, 'VIEW'" ends in TableType2 and binds two values, "TABLE," does too with an
// empty second value, and "%" counts as no type filter at all.
TEST(CatalogStatementName, EncodesTheShapeAndBindsTheGivenArguments)
{
    // Some parts of a name stand for a different source rather than a further value. Schema "%"
    // adds AnySchema because it reads another view than "e%" does, although both bind one schema.
    // In the foreign-key cases B and C the names contain FKSchema and PKSchema, while "fs" in B
    // and "ps" in C are missing from the bound values.
    NameCase const cases[] = {
        {"schema and table",
         DAZ_TABLES_METADATA,
         {nullptr, "s", "t", nullptr},
         false,
         false,
         "PGODBCStmt-TablesSchemaTable",
         {"s", "t"}},
        {"two types after an external schema",
         DAZ_TABLES_METADATA,
         {nullptr, "ext", "t", "TABLE, 'VIEW'"},
         false,
         true,
         "PGODBCStmt-TablesUseNewSchemaViewSchemaTableTableType2",
         {"ext", "t", "TABLE", "VIEW"}},
        {"types of %",
         DAZ_TABLES_METADATA,
         {nullptr, "s", nullptr, "%"},
         false,
         false,
         "PGODBCStmt-TablesSchema",
         {"s"}},
        {"a type and a comma",
         DAZ_TABLES_METADATA,
         {nullptr, nullptr, nullptr, "TABLE,"},
         false,
         true,
         "PGODBCStmt-TablesUseNewSchemaViewTableType2",
         {"TABLE", ""}},
        {"a type of blanks",
         DAZ_TABLES_METADATA,
         {nullptr, nullptr, nullptr, " \t "},
         false,
         true,
         "PGODBCStmt-TablesUseNewSchemaViewTableType1",
         {""}},
        {"an empty schema is bound",
         DAZ_TABLES_METADATA,
         {nullptr, "", nullptr, nullptr},
         false,
         false,
         "PGODBCStmt-TablesSchema",
         {""}},
        {"the catalog is not bound in the current database",
         DAZ_TABLES_METADATA,
         {"db", "s", nullptr, nullptr},
         false,
         false,
         "PGODBCStmt-TablesSchema",
         {"s"}},
        {"the catalog is bound over all databases",
         DAZ_TABLES_METADATA,
         {"db", "s", nullptr, nullptr},
         true,
         true,
         "PGODBCStmt-TablesDatashareEnabledCatalogSchema",
         {"db", "s"}},
        {"schema % reads the catalog view",
         DAZ_TABLES_METADATA,
         {nullptr, "%", nullptr, nullptr},
         false,
         true,
         "PGODBCStmt-TablesUseNewSchemaViewAnySchemaSchema",
         {"%"}},
        {"another pattern reads the external tables",
         DAZ_TABLES_METADATA,
         {nullptr, "e%", nullptr, nullptr},
         false,
         true,
         "PGODBCStmt-TablesUseNewSchemaViewSchema",
         {"e%"}},
        {"columns: schema and column",
         DAZ_COLUMNS_METADATA,
         {nullptr, "s", nullptr, "c"},
         false,
         false,
         "PGODBCStmt-ColumnsSchemaColumn",
         {"s", "c"}},
        {"columns over all databases",
         DAZ_COLUMNS_METADATA,
         {"db", nullptr, "t", nullptr},
         true,
         true,
         "PGODBCStmt-ColumnsDatashareEnabledCatalogTable",
         {"db", "t"}},
        {"catalog list", DAZ_CATALOGS_METADATA, {"%", "", "", nullptr}, false, false, "PGODBCStmt-CatalogOnly", {}},
        {"schema list", DAZ_SCHEMAS_METADATA, {nullptr, "%", "", nullptr}, false, false, "PGODBCStmt-SchemaOnly", {}},
        {"table-type list", DAZ_TABLE_TYPES_METADATA, {"", "", "", "%"}, false, false, "PGODBCStmt-TableTypeOnly", {}},
        {"privileges",
         DAZ_TABLE_PRIVILEGES_METADATA,
         {"db", nullptr, "t"},
         false,
         false,
         "PGODBCStmt-TablePrivelegesTable",
         {"t"}},
        {"primary keys",
         DAZ_PRIMARY_KEYS_METADATA,
         {nullptr, "s", "t"},
         false,
         false,
         "PGODBCStmt-PrimaryKeysSchemaTable",
         {"s", "t"}},
        {"foreign keys A",
         DAZ_FOREIGN_KEYS_METADATA,
         {nullptr, nullptr, nullptr, nullptr, "fs", "ft"},
         false,
         false,
         "PGODBCStmt-ForeignKeysFKSchemaFKTable",
         {"fs", "ft"}},
        {"foreign keys B",
         DAZ_FOREIGN_KEYS_METADATA,
         {nullptr, nullptr, "pt", nullptr, "fs", nullptr},
         false,
         false,
         "PGODBCStmt-ForeignKeysPKTableFKSchema",
         {"pt"}},
        {"foreign keys C",
         DAZ_FOREIGN_KEYS_METADATA,
         {nullptr, "ps", "pt", nullptr, "fs", "ft"},
         false,
         false,
         "PGODBCStmt-ForeignKeysPKSchemaPKTableFKSchemaFKTable",
         {"pt", "fs", "ft"}},
        {"best row identifier",
         DAZ_SPECIAL_COLUMNS_METADATA,
         {"1", nullptr, "s", "t", "0", "1"},
         false,
         false,
         "PGODBCStmt-SpecialColumnsIdentifierType1SchemaTable",
         {"s", "t"}},
        {"row version",
         DAZ_SPECIAL_COLUMNS_METADATA,
         {"2", nullptr, nullptr, "t", "0", "1"},
         false,
         false,
         "PGODBCStmt-SpecialColumnsIdentifierType2Table",
         {"t"}},
        {"procedures",
         DAZ_PROCEDURES_METADATA,
         {"db", nullptr, "p%"},
         false,
         false,
         "PGODBCStmt-ProceduresTable",
         {"p%"}},
        {"procedure columns",
         DAZ_PROCEDURE_COLUMNS_METADATA,
         {"db", "s", nullptr, ""},
         false,
         false,
         "PGODBCStmt-ProcedureColumnsSchemaColumn",
         {"s", ""}},
    };
    for (NameCase const& c : cases)
    {
        Named const named =
            Name(c.m_table, c.m_args, c.m_allDatabases ? AllDatabases() : Defaults(), c.m_useNewSchemaView);
        // The expected name is a char pointer and the actual one a std::string, so this compares
        // the characters and not the addresses.
        EXPECT_EQ(c.m_name, named.m_name) << c.m_what;
        EXPECT_EQ(c.m_values, named.m_values) << c.m_what;
    }
}

// Collects pairs of name and text, then compares the texts wherever two names are equal. A
// statement prepared under a name stands for one text, so if two different texts shared a name, a
// request could be answered by the query of another. An argument or setting that alters the text
// must therefore alter the name too.
TEST(CatalogStatementName, TellsEveryTextApart)
{
    // Two calls under one name must have one text: walk argument combinations and shapes.
    std::vector<std::pair<std::string, std::string>> seen;
    // One pattern for each way a name argument can steer the text: null adds no filter, "" adds
    // one, "%" adds one and can still choose the general view, and "x%" can choose the external
    // one.
    char const* const patterns[] = {nullptr, "", "%", "x%"};
    for (bool const allDatabases : {false, true})
    {
        for (bool const useNew : {false, true})
        {
            for (DAZMetadataTableID const table : {DAZ_TABLES_METADATA, DAZ_COLUMNS_METADATA})
            {
                for (char const* schema : patterns)
                {
                    for (char const* name : patterns)
                    {
                        ZEVSettings const settings = allDatabases ? AllDatabases() : Defaults();
                        // The same array serves both tables of the loop. Its fourth entry is a
                        // list of two types for the tables query and a single column name for the
                        // columns query.
                        Args const args{"db", schema, name, "TABLE,VIEW"};
                        seen.emplace_back(Name(table, args, settings, useNew).m_name,
                                          Build(table, args, settings, useNew));
                    }
                }
            }
        }
    }
    // The identifier type is not bound but picks between two different texts, so it has to appear
    // in the name. Without it, "1" and "2" with the same schema and table would collide.
    for (char const* type : {"1", "2"})
    {
        Args const args{type, nullptr, "s", "t", "0", "1"};
        seen.emplace_back(Name(DAZ_SPECIAL_COLUMNS_METADATA, args).m_name, Build(DAZ_SPECIAL_COLUMNS_METADATA, args));
    }
    for (auto const& one : seen)
    {
        // The loops above give 2 x 2 x 2 x 4 x 4 = 128 entries and the special columns two more.
        // Each entry is compared with all 130, itself included, so the pairs are met in both
        // orders.
        for (auto const& other : seen)
        {
            if (one.first == other.first)
            {
                EXPECT_EQ(one.second, other.second) << one.first;
            }
        }
    }
}

TEST(CatalogStatementName, SplitsTableTypes)
{
    // Each piece between commas loses the blanks around it and then one pair of single quotes, so
    // quoted and bare types can be mixed in one list.
    EXPECT_EQ((std::vector<std::string>{"TABLE", "VIEW"}), CatalogQueryBuilder::SplitTableTypes("TABLE, 'VIEW'"));
    // An empty list is one empty type, not an absence of types. The query then has one type
    // placeholder bound to "", which is why a list of blanks is named TableType1 above.
    EXPECT_EQ((std::vector<std::string>{""}), CatalogQueryBuilder::SplitTableTypes(""));
    // The number of values is the number of commas plus one. Empty pieces are kept, since dropping
    // them would change the count of placeholders and with it the statement name.
    EXPECT_EQ((std::vector<std::string>{"", ""}), CatalogQueryBuilder::SplitTableTypes(","));
    // Blanks are trimmed twice. The vertical tab and the newline go first, which brings the quotes
    // to the ends; then the quotes go, and then the blanks that were inside them. The blank
    // between the two words stays.
    EXPECT_EQ((std::vector<std::string>{"SYSTEM TABLE"}), CatalogQueryBuilder::SplitTableTypes("\v' SYSTEM TABLE '\n"));
    // A lone quote is no pair of quotes.
    EXPECT_EQ((std::vector<std::string>{"'"}), CatalogQueryBuilder::SplitTableTypes(" ' "));
    // An injection attempt is one value like any other.
    EXPECT_EQ((std::vector<std::string>{"TABLE') OR ('1'='1"}),
              CatalogQueryBuilder::SplitTableTypes("TABLE') OR ('1'='1"));
}

// ---- dispatch ----

TEST(CatalogDispatch, LeavesTypeInformationColumnPrivilegesAndStatisticsToTheFramework)
{
    std::vector<Variant> const restrictions = Restrictions({nullptr, nullptr, "t", nullptr});
    ZEVSettings const settings = Defaults();
    // The input is built by hand because Build expects the builder to accept the table, while here
    // a refusal is the right answer.
    CatalogQueryInput const input{restrictions, settings, false};
    for (DAZMetadataTableID const table :
         {DAZ_COLUMN_PRIVILEGES_METADATA, DAZ_STATISTICS_METADATA, DAZ_TYPE_INFO_METADATA, DAZMetadataTableID(40)})
    {
        std::string query = "untouched";
        // A result of false tells the caller that the builder has no query for this table. The id
        // is printed so that a failure shows which turn of the loop it came from.
        EXPECT_FALSE(CatalogQueryBuilder::BuildCatalogQuery(table, input, query)) << table;
    }
}

// ---- catalog, schema and table-type lists ----

TEST(CatalogLists, AreTheGivenTexts)
{
    // In the current database the list is a single row, so the text needs no FROM at all. The
    // unused columns are cast nulls, which gives the result the same columns and types as the
    // other lists. The "%" that asks for this list does not appear in the text.
    EXPECT_EQ("select CAST(current_database() AS VARCHAR(124)) AS \"TABLE_CAT\", CAST(NULL AS VARCHAR(124)) AS "
              "\"TABLE_SCHEM\", CAST(NULL AS VARCHAR(124)) AS \"TABLE_NAME\", CAST(NULL AS VARCHAR(124)) AS "
              "\"TABLE_TYPE\", CAST('' AS VARCHAR(250)) AS \"REMARKS\"",
              Build(DAZ_CATALOGS_METADATA, {"%", "", "", nullptr}));
    EXPECT_TRUE(EndsWith(Build(DAZ_CATALOGS_METADATA, {"%", "", "", nullptr}, AllDatabases()),
                         "AS \"REMARKS\" FROM PG_CATALOG.SVV_TALVENOR_DATABASES"));
    // The schema list filters out the four system schemas itself, as the "%" argument is neither
    // bound nor written. ORDER BY 2 sorts by the second output column, TABLE_SCHEM.
    EXPECT_EQ("select CAST(NULL AS VARCHAR(124)) AS \"TABLE_CAT\", CAST(nspname AS VARCHAR(124)) AS \"TABLE_SCHEM\", "
              "CAST(NULL AS VARCHAR(124)) AS \"TABLE_NAME\", CAST(NULL AS VARCHAR(124)) AS \"TABLE_TYPE\", CAST('' "
              "AS VARCHAR(250)) AS \"REMARKS\" FROM pg_catalog.pg_namespace n WHERE nspname NOT IN('pg_catalog', "
              "'information_schema', 'pg_toast', 'pg_temp_1') ORDER BY 2",
              Build(DAZ_SCHEMAS_METADATA, {nullptr, "%", "", nullptr}));
    // With all databases and table types both on, the schema list comes from a view and has no
    // WHERE, so the system schemas are no longer left out by the query.
    ZEVSettings types = AllDatabases();
    types.m_enableTableTypes = true;
    EXPECT_TRUE(EndsWith(Build(DAZ_SCHEMAS_METADATA, {nullptr, "%", "", nullptr}, types),
                         "FROM PG_CATALOG.SVV_ALL_SCHEMAS ORDER BY 2"));
    // Only the first branch of the UNION casts and names the column; the others take over its
    // name. With table types on, the list has five entries, while the case below without the
    // setting ends after 'VIEW'.
    EXPECT_EQ("select CAST(NULL AS VARCHAR(124)) AS \"TABLE_CAT\", CAST(NULL AS VARCHAR(124)) AS \"TABLE_SCHEM\", "
              "CAST(NULL AS VARCHAR(124)) AS \"TABLE_NAME\", \"TABLE_TYPE\", CAST('' AS VARCHAR(250)) AS "
              "\"REMARKS\" FROM (SELECT CAST('TABLE' AS VARCHAR(124)) AS \"TABLE_TYPE\" UNION SELECT 'VIEW' UNION "
              "SELECT 'EXTERNAL TABLE' UNION SELECT 'LOCAL TEMPORARY' UNION SELECT 'SYSTEM TABLE') a ORDER BY "
              "\"TABLE_TYPE\"",
              Build(DAZ_TABLE_TYPES_METADATA, {"", "", "", "%"}, types));
    // For an ODBC 2 application the catalog and schema columns carry the older names,
    // TABLE_QUALIFIER and TABLE_OWNER. An application that looks columns up by name depends on
    // this.
    ZEVSettings odbc2 = Defaults();
    odbc2.m_isODBC3 = false;
    std::string const list = Build(DAZ_TABLE_TYPES_METADATA, {"", "", "", "%"}, odbc2);
    EXPECT_TRUE(Has(list, "AS \"TABLE_QUALIFIER\", CAST(NULL AS VARCHAR(124)) AS \"TABLE_OWNER\"")) << list;
    EXPECT_TRUE(EndsWith(list, "UNION SELECT 'VIEW') a ORDER BY \"TABLE_TYPE\"")) << list;
}

// ---- tables ----

TEST(CatalogTables, CurrentDatabaseWithFiltersAndTypes)
{
    // The whole select is wrapped as S so that the filters can use the output names: "TABLE_TYPE"
    // is computed by a CASE, and SQL does not let a WHERE use an alias of its own select. The
    // schema takes $1, the table $2 and the three types $3 to $5. The unknown type "x" gets a
    // placeholder like the others and simply matches no row.
    EXPECT_EQ("SELECT * FROM (select CAST(current_database() AS VARCHAR(124)) AS \"TABLE_CAT\", CAST(nspname AS "
              "VARCHAR(124)) AS \"TABLE_SCHEM\", CAST(relname AS VARCHAR(124)) AS \"TABLE_NAME\", CAST( CASE relkind "
              "WHEN 'r' THEN 'TABLE' WHEN 'v' THEN 'VIEW' WHEN 'm' THEN 'VIEW' END AS VARCHAR(124)) AS "
              "\"TABLE_TYPE\", CAST('' AS VARCHAR(250)) AS \"REMARKS\" FROM pg_catalog.pg_class c, "
              "pg_catalog.pg_namespace n WHERE relkind IN('r', 'v', 'm') AND nspname NOT IN ('pg_catalog', "
              "'information_schema', 'pg_toast', 'pg_temp_1') AND n.oid = relnamespace) S WHERE \"TABLE_SCHEM\" like "
              "$1::varchar AND \"TABLE_NAME\" like $2::varchar AND \"TABLE_TYPE\" IN ($3::varchar , $4::varchar , "
              "$5::varchar ) ORDER BY \"TABLE_TYPE\", \"TABLE_CAT\", \"TABLE_SCHEM\", \"TABLE_NAME\"",
              Build(DAZ_TABLES_METADATA, {nullptr, "s", "t", "TABLE,VIEW,x"}));
}

// Without the new schema view the tables come from pg_class. With it, the schema argument decides:
// null or "%" reads svv_tables, any other schema tried here reads svv_external_tables.
// m_enableTableTypes changes the type names and whether system schemas are left out.
TEST(CatalogTables, ChoosesItsSource)
{
    ZEVSettings types = Defaults();
    types.m_enableTableTypes = true;
    // With table types on, materialized views get their own type MATVIEW instead of VIEW, and the
    // exclusion of the system schemas is gone from the inner query.
    std::string const system = Build(DAZ_TABLES_METADATA, {nullptr, "s", nullptr, nullptr}, types);
    EXPECT_TRUE(Has(system, "THEN 'MATVIEW' END")) << system;
    EXPECT_FALSE(Has(system, "nspname NOT IN")) << system;

    std::string const views = Build(DAZ_TABLES_METADATA, {nullptr, nullptr, "t", nullptr}, Defaults(), true);
    EXPECT_TRUE(Has(
        views, "WHEN 'EXTERNAL TABLE' THEN 'TABLE' END AS VARCHAR(124)) AS \"TABLE_TYPE\", REMARKS AS \"REMARKS\" FROM "
               "svv_tables WHERE table_schema NOT IN ('pg_catalog', 'information_schema', 'pg_toast', "
               "'pg_temp_1') ) S WHERE \"TABLE_NAME\" like $1::varchar ORDER BY"))
        << views;
    // A type argument of "%" must give exactly the text of a null one. The statement name leaves
    // it out as well, so a difference here would put two texts under one name.
    EXPECT_EQ(views, Build(DAZ_TABLES_METADATA, {nullptr, nullptr, "t", "%"}, Defaults(), true));
    // Schema "%" reads the same view as no schema, but it is still a given argument and takes $1,
    // which moves the table name to $2. That shift is why the two need different statement names.
    std::string const any = Build(DAZ_TABLES_METADATA, {nullptr, "%", "t", nullptr}, types, true);
    EXPECT_TRUE(Has(any, "THEN 'EXTERNAL TABLE' END AS VARCHAR(124)) AS \"TABLE_TYPE\", CAST(remarks AS VARCHAR(4096)) "
                         "AS \"REMARKS\" FROM svv_tables) S WHERE \"TABLE_SCHEM\" like $1::varchar AND \"TABLE_NAME\" "
                         "like $2::varchar ORDER BY"))
        << any;

    // The external view is given one constant type for all its rows. It is 'EXTERNAL TABLE' with
    // table types on and plain 'TABLE' with them off, as the next check shows.
    std::string const external = Build(DAZ_TABLES_METADATA, {nullptr, "ext", nullptr, nullptr}, types, true);
    EXPECT_TRUE(Has(external,
                    "CAST(schemaname AS VARCHAR(124)) AS \"TABLE_SCHEM\", CAST(tablename AS VARCHAR(124)) "
                    "AS \"TABLE_NAME\", CAST('EXTERNAL TABLE' AS VARCHAR(124)) AS \"TABLE_TYPE\", NULL AS "
                    "\"REMARKS\" FROM svv_external_tables) S WHERE \"TABLE_SCHEM\" like $1::varchar ORDER BY"))
        << external;
    EXPECT_TRUE(Has(Build(DAZ_TABLES_METADATA, {nullptr, "ext", nullptr, nullptr}, Defaults(), true),
                    "CAST('TABLE' AS VARCHAR(124)) AS \"TABLE_TYPE\""));
}

TEST(CatalogTables, AllDatabases)
{
    // The type column is named as the filters and the order name it, also for a server that
    // keeps the case of quoted names.
    EXPECT_TRUE(
        Has(Build(DAZ_TABLES_METADATA, {nullptr, nullptr, nullptr, nullptr}, AllDatabases()),
            "ELSE TABLE_TYPE END AS \"TABLE_TYPE\", remarks AS \"REMARKS\" FROM PG_CATALOG.SVV_ALL_TABLES ORDER BY"));
    // The flag for the new schema view is true here and false in the next query, yet both read
    // SVV_ALL_TABLES: the mode over all databases is decided first.
    std::string const noCatalog = Build(DAZ_TABLES_METADATA, {nullptr, "s", nullptr, nullptr}, AllDatabases(), true);
    EXPECT_TRUE(Has(noCatalog, "FROM PG_CATALOG.SVV_ALL_TABLES WHERE \"TABLE_SCHEM\" like $1::varchar ORDER BY"))
        << noCatalog;
    // The catalog is a real filter in this mode and comes first, so it moves the others up by one:
    // "db" is $1, "s" $2, "t" $3 and the type $4.
    std::string const catalog = Build(DAZ_TABLES_METADATA, {"db", "s", "t", "TABLE"}, AllDatabases(), false);
    EXPECT_TRUE(Has(catalog, "FROM PG_CATALOG.SVV_ALL_TABLES WHERE \"TABLE_CAT\" like $1::varchar AND "
                             "\"TABLE_SCHEM\" like $2::varchar AND \"TABLE_NAME\" like $3::varchar AND \"TABLE_TYPE\" "
                             "IN ($4::varchar ) ORDER BY"))
        << catalog;
}

// ---- columns ----

TEST(CatalogColumns, ChoosesTheShape)
{
    // Without the new schema view the columns query has two halves, one on
    // INFORMATION_SCHEMA.COLUMNS and one for late-binding views, and both have to be present.
    std::string const info = Build(DAZ_COLUMNS_METADATA, {nullptr, "s", nullptr, nullptr});
    EXPECT_TRUE(Has(info, "INFORMATION_SCHEMA.COLUMNS")) << info;
    EXPECT_TRUE(Has(info, "pg_get_late_binding_view_cols()")) << info;
    // A schema of "%" and, below, no schema both read svv_columns, while a narrower pattern such
    // as "e%" reads the external columns. The two blanks after FROM belong to the exact text being
    // searched for.
    EXPECT_TRUE(
        Has(Build(DAZ_COLUMNS_METADATA, {nullptr, "%", nullptr, nullptr}, Defaults(), true), "FROM  svv_columns "));
    EXPECT_TRUE(
        Has(Build(DAZ_COLUMNS_METADATA, {nullptr, nullptr, "t", nullptr}, Defaults(), true), "FROM  svv_columns "));
    EXPECT_TRUE(Has(Build(DAZ_COLUMNS_METADATA, {nullptr, "e%", nullptr, nullptr}, Defaults(), true),
                    "FROM svv_external_columns "));
    // All databases wins over everything else.
    EXPECT_TRUE(Has(Build(DAZ_COLUMNS_METADATA, {nullptr, "e%", nullptr, nullptr}, AllDatabases(), true),
                    "FROM svv_all_columns "));
    // The datashare flag alone does not make all-databases mode.
    ZEVSettings current = AllDatabases();
    current.m_databaseMetadataCurrentDbOnly = true;
    EXPECT_TRUE(Has(Build(DAZ_COLUMNS_METADATA, {nullptr, "s", nullptr, nullptr}, current), "INFORMATION_SCHEMA"));
}

TEST(CatalogColumns, NumbersTheFiltersInBindingOrder)
{
    // With no filters the WHERE must vanish entirely, not stay behind empty. The text then stops
    // right after the last source, with the blank that a WHERE would have followed.
    std::string const none = Build(DAZ_COLUMNS_METADATA, {nullptr, nullptr, nullptr, nullptr}, Defaults(), false);
    EXPECT_FALSE(Has(none, "WHERE")) << none;
    EXPECT_TRUE(EndsWith(none, "lbv_columns ")) << none;

    std::string const shared = Build(DAZ_COLUMNS_METADATA, {nullptr, nullptr, nullptr, nullptr}, AllDatabases());
    EXPECT_TRUE(EndsWith(shared, "FROM svv_all_columns ORDER BY database_name, schema_name, table_name, "
                                 "ordinal_position"))
        << shared;

    // The filter stands inside the subselect, before ") S", so it uses the column names of the
    // source and not the output names.
    EXPECT_TRUE(Has(Build(DAZ_COLUMNS_METADATA, {nullptr, nullptr, "t", nullptr}, Defaults(), true),
                    "FROM  svv_columns WHERE table_name LIKE $1::varchar ) S ORDER BY"));
    EXPECT_TRUE(Has(Build(DAZ_COLUMNS_METADATA, {nullptr, "e", "t", nullptr}, Defaults(), true),
                    "FROM svv_external_columns WHERE schemaname LIKE $1::varchar  AND tablename LIKE $2::varchar "
                    "ORDER BY schemaname, tablename, columnnum"));

    // Both halves of the query repeat the filters with the same numbers, so two bound values serve
    // four places. The catalog "db" is not bound in the current database, which is why no $3 may
    // appear; the server would otherwise expect a value that is never sent.
    std::string const both = Build(DAZ_COLUMNS_METADATA, {"db", "s", nullptr, "c"});
    EXPECT_EQ(
        2u, KadroTest::CountOccurrences(both, "WHERE table_schema LIKE $1::varchar  AND column_name LIKE $2::varchar "))
        << both;
    EXPECT_FALSE(Has(both, "$3")) << both;

    // An empty schema is a filter, unlike a null one. LIKE with an empty pattern matches only an
    // empty name, so the result is normally no rows instead of all of them.
    std::string const empty = Build(DAZ_COLUMNS_METADATA, {nullptr, "", nullptr, nullptr});
    EXPECT_EQ(2u, KadroTest::CountOccurrences(empty, "WHERE table_schema LIKE $1::varchar ")) << empty;

    std::string const catalog = Build(DAZ_COLUMNS_METADATA, {"db", nullptr, "t", nullptr}, AllDatabases(), true);
    EXPECT_TRUE(Has(catalog, "FROM svv_all_columns WHERE DATABASE_NAME LIKE $1::varchar  AND table_name LIKE "
                             "$2::varchar ORDER BY"))
        << catalog;
}

TEST(CatalogColumns, WritesTheSettingsValues)
{
    // Wide octets count the driver manager's code units (unixODBC's here).
    KadroTest::ScopedValue<EncodingType> const manager(kadro_wstring::s_driverManagerEncoding, ENC_UTF_16LE);
    // The numbers after THEN are ODBC type codes and sizes worked out from the settings. With
    // Unicode on, text maps to -10 (SQL_WLONGVARCHAR) and its 8190 characters make 16380 octets at
    // two bytes each. A varchar is -9 up to 255 characters and -10 beyond that.
    std::string const defaults = Build(DAZ_COLUMNS_METADATA, {nullptr, nullptr, "t", nullptr}, Defaults(), true);
    for (char const* part :
         {"WHEN 'text' THEN -10", "WHEN 'bool' THEN 12", "WHEN 'bytea' THEN -4", "WHEN 'text' THEN 8190",
          "WHEN type_name = 'text' THEN 16380", "WHEN 'bool' THEN 5", "WHEN 'bytea' THEN 0",
          "case WHEN COALESCE(character_maximum_length, 255) <= 255 THEN -9 ELSE -10 END",
          "case WHEN character_maximum_length <= 255 THEN -8 ELSE -10 END",
          "WHEN type_name in ('char', 'bpchar', 'varchar') THEN COALESCE(character_maximum_length, 255) * 2",
          "WHEN 'timestamptz' THEN 93", "WHEN 'date' THEN 91", "WHEN 'time' THEN 92", "END AS COLUMN_SIZE",
          "END AS SMALLINT) AS NUM_PREC_RADIX"})
    {
        EXPECT_TRUE(Has(defaults, part)) << part;
    }
    ZEVSettings off = Defaults();
    off.m_useUnicode = false;
    off.m_textAsLongVarchar = false;
    off.m_boolsAsChar = false;
    off.m_byteaAsLongVarBinary = false;
    // The limits differ from the defaults, so a number carried over from the other settings would
    // not match. Text is no longer a long type here and takes this limit as its size, 300. With
    // Unicode off the octet factor is 1, so its octet length is 300 too.
    off.m_maxVarchar = 300;
    off.m_maxBytea = 100;
    // ODBC 2 changes the type codes, 11 for timestamps and 9 for dates in place of 93 and 91, and
    // also renames the result columns, such as LENGTH and RADIX.
    off.m_isODBC3 = false;
    std::string const changed = Build(DAZ_COLUMNS_METADATA, {nullptr, nullptr, "t", nullptr}, off, true);
    for (char const* part :
         {"WHEN 'text' THEN 12", "WHEN 'bool' THEN -7", "WHEN 'bytea' THEN -3", "WHEN 'text' THEN 300",
          "WHEN type_name = 'text' THEN 300", "WHEN 'bool' THEN 1", "WHEN 'bytea' THEN 100",
          "WHEN type_name='xml' THEN 200",
          "WHEN type_name in ('char', 'bpchar', 'varchar') THEN COALESCE(character_maximum_length, 300) * 1",
          "WHEN 'timestamptz' THEN 11", "WHEN 'date' THEN 9", "AS TABLE_QUALIFIER", "AS TABLE_OWNER",
          "END AS PRECISION", "END AS LENGTH", "AS SMALLINT) AS SCALE", "AS SMALLINT) AS RADIX"})
    {
        EXPECT_TRUE(Has(changed, part)) << part;
    }
    // ODBC 2 still reports SQL_DATA_TYPE 9 for dates and times.
    EXPECT_TRUE(Has(changed, "WHEN 'date' THEN 9 WHEN 'time' THEN 9")) << changed;
}

TEST(CatalogColumns, LateBindingSourceKeepsItsPattern)
{
    // The four backslashes of the C++ literal are two in the SQL text, which a server that reads
    // backslash escapes takes as one. The inner replacement then removes a part in parentheses, so
    // numeric(10,2) becomes numeric, and the outer one turns a name that starts with an
    // underscore, such as _int4, into ARRAY.
    std::string const info = Build(DAZ_COLUMNS_METADATA, {nullptr, "s", nullptr, nullptr});
    EXPECT_TRUE(Has(info, "REGEXP_REPLACE(REGEXP_REPLACE(lbv_cols.columntype,'\\\\(.*\\\\)'),'^_.+','ARRAY') as "
                          "columntype_rep"))
        << info;
    // The ORDER BY of the first half has to stay inside its parentheses. SQL does not accept a
    // bare ORDER BY in front of UNION ALL.
    EXPECT_TRUE(Has(info, ") S ORDER BY table_catalog, table_schema, table_name, ordinal_position ) UNION ALL "
                          "SELECT current_database()::VARCHAR(128) AS TABLE_CAT"))
        << info;
}

// ---- keys ----

TEST(CatalogKeys, PrimaryKeys)
{
    // Key queries compare names with "=" and not LIKE, so "%" and "_" in a name are ordinary
    // characters here. AsIdentifiers depends on this and leaves such names without escapes.
    std::string const both = Build(DAZ_PRIMARY_KEYS_METADATA, {nullptr, "s", "t"});
    EXPECT_TRUE(Has(both, "pg_catalog.pg_class ic WHERE n.nspname = $1::varchar AND tc.relname = $2::varchar AND "
                          "tc.oid = i.indrelid"))
        << both;
    // When the schema is missing, its condition is dropped and the table name moves down from $2
    // to $1.
    EXPECT_TRUE(Has(Build(DAZ_PRIMARY_KEYS_METADATA, {nullptr, nullptr, "t"}),
                    "pg_catalog.pg_class ic WHERE tc.relname = $1::varchar AND tc.oid = i.indrelid"));
    ZEVSettings odbc2 = Defaults();
    odbc2.m_isODBC3 = false;
    EXPECT_TRUE(Has(Build(DAZ_PRIMARY_KEYS_METADATA, {nullptr, nullptr, "t"}, odbc2),
                    "SELECT current_database() AS TABLE_QUALIFIER, n.nspname AS TABLE_OWNER, tc.relname"));
}

TEST(CatalogKeys, ForeignKeysShapes)
{
    // Shape A has only the foreign-key table. It looks for constraints by conrelid, the table that
    // holds them, and with no schema given it falls back to current_schema() instead of searching
    // all schemas.
    std::string const a = Build(DAZ_FOREIGN_KEYS_METADATA, {nullptr, nullptr, nullptr, nullptr, nullptr, "ft"});
    EXPECT_TRUE(Has(a, "AND conrelid = c.oid AND n.oid = c.relnamespace AND relname = $1::varchar AND n.nspname = "
                       "current_schema()  ) ref INNER JOIN"))
        << a;
    EXPECT_TRUE(EndsWith(a, "cn.contype = 'p') ORDER BY ref.oid, ref.i ")) << a;

    // Shape B has the primary-key table but no foreign-key table, so it goes by confrelid, the
    // table being referenced. The foreign-key schema "fs" is given but takes no placeholder, and
    // the text ends without an ORDER BY.
    std::string const b = Build(DAZ_FOREIGN_KEYS_METADATA, {nullptr, "ps", "pt", nullptr, "fs", nullptr});
    EXPECT_TRUE(Has(b, "AND confrelid = c.oid AND n.oid = c.relnamespace AND n.nspname = $1::varchar AND relname = "
                       "$2::varchar  ) ref"))
        << b;
    EXPECT_TRUE(EndsWith(b, "cn.contype = 'p') ")) << b;

    // Shape C has both tables. It starts from the foreign-key side like A and adds the primary-key
    // table as a last filter. The numbers follow the binding order "pt", "fs", "ft" and not the
    // order in the text, where $2 and $3 come before $1.
    std::string const c = Build(DAZ_FOREIGN_KEYS_METADATA, {nullptr, "ps", "pt", nullptr, "fs", "ft"});
    EXPECT_TRUE(Has(c, "AND conrelid = c.oid AND n.oid = c.relnamespace AND n.nspname = $2::varchar AND relname = "
                       "$3::varchar ) ref"))
        << c;
    EXPECT_TRUE(EndsWith(c, "cn.contype = 'p') WHERE c2.relname = $1::varchar ORDER BY ref.oid, ref.i ")) << c;
    // Four names are given but only three are bound, as the primary-key schema "ps" is not used as
    // a filter in this shape.
    EXPECT_FALSE(Has(c, "$4")) << c;
}

// ---- procedures and procedure columns ----

TEST(CatalogProcedures, FiltersAndOrder)
{
    EXPECT_TRUE(EndsWith(Build(DAZ_PROCEDURES_METADATA, {nullptr, nullptr, "p%"}),
                         "ON n.oid = p.pronamespace WHERE proname LIKE $1::varchar ORDER BY current_database(), "
                         "n.nspname, proname"));
    // With no filters the ORDER BY must follow the join directly, with no WHERE left over.
    std::string const none = Build(DAZ_PROCEDURES_METADATA, {nullptr, nullptr, nullptr});
    EXPECT_TRUE(Has(none, "p.pronamespace ORDER BY")) << none;
    EXPECT_TRUE(Has(none, "AS PROCEDURE_SCHEM,  proname AS PROCEDURE_NAME")) << none;
}

TEST(CatalogProcedureColumns, NumbersThePatternsInBothHalves)
{
    // The first half lists return values and already has a WHERE, so its patterns are added with
    // AND. The second half lists arguments and has none, so its first pattern must open one.
    // Without patterns both places hold just a blank.
    std::string const none = Build(DAZ_PROCEDURE_COLUMNS_METADATA, {nullptr, nullptr, nullptr, nullptr});
    EXPECT_TRUE(Has(none, "(p.proargmodes)))  UNION ALL SELECT DISTINCT")) << none;
    EXPECT_TRUE(Has(none, "AS s ON pos >= 0  ) AS INPUT_PARAM_TABLE ")) << none;
    EXPECT_FALSE(Has(none, "$1")) << none;

    std::string const column = Build(DAZ_PROCEDURE_COLUMNS_METADATA, {"db", nullptr, nullptr, "a%"});
    EXPECT_TRUE(Has(column, "(p.proargmodes)))  AND COLUMN_NAME LIKE $1 UNION ALL")) << column;
    EXPECT_TRUE(Has(column, "AS s ON pos >= 0  WHERE COLUMN_NAME LIKE $1 ) AS INPUT_PARAM_TABLE")) << column;

    // The numbers run over the arguments that are given: with no procedure name, the column
    // pattern is $2 and not $3. The empty column pattern counts as given.
    std::string const two = Build(DAZ_PROCEDURE_COLUMNS_METADATA, {nullptr, "s", nullptr, ""});
    EXPECT_TRUE(Has(two, "AND n.nspname LIKE $1 AND COLUMN_NAME LIKE $2 UNION ALL")) << two;
    EXPECT_TRUE(Has(two, " WHERE n.nspname LIKE $1 AND COLUMN_NAME LIKE $2 ) AS INPUT_PARAM_TABLE")) << two;

    std::string const all = Build(DAZ_PROCEDURE_COLUMNS_METADATA, {nullptr, "s", "p", "c"});
    EXPECT_TRUE(Has(all, " WHERE n.nspname LIKE $1 AND proname LIKE $2 AND COLUMN_NAME LIKE $3 ) AS")) << all;
}

TEST(CatalogProcedureColumns, MapsTypesInBothHalves)
{
    // Octet lengths depend on the size of the driver manager's code unit, so the encoding is fixed
    // for this test to make the expected 16380, which is 8190 x 2, hold on any platform.
    KadroTest::ScopedValue<EncodingType> const manager(kadro_wstring::s_driverManagerEncoding, ENC_UTF_16LE);
    std::string const q = Build(DAZ_PROCEDURE_COLUMNS_METADATA, {nullptr, nullptr, nullptr, nullptr});
    // The return value maps the type's name; the argument half maps the inner column of the alias.
    EXPECT_TRUE(Has(q, "CAST(CASE pg_catalog.format_type(p.prorettype, NULL) WHEN 'text' THEN -10 WHEN 'bit' THEN 12"))
        << q;
    EXPECT_TRUE(Has(q, "CAST(CASE DATA_TYPE WHEN 'text' THEN -10")) << q;
    EXPECT_TRUE(Has(q, "CASE pg_catalog.format_type(p.prorettype, NULL) WHEN 'text' THEN 8190 WHEN 'bit' THEN 1")) << q;
    // In the argument half, inner columns such as COLUMN_SIZE and BUFFER_LENGTH hold the name of
    // the type until this outer select maps them, which is why they are compared with 'text'. The
    // size of a text argument is then read from COLUMN_BYTES.
    EXPECT_TRUE(Has(q, "CAST(CASE COLUMN_SIZE WHEN 'text' THEN COLUMN_BYTES WHEN 'bit' THEN 1")) << q;
    EXPECT_TRUE(Has(q, "CASE BUFFER_LENGTH WHEN 'text' THEN COLUMN_BYTES WHEN 'boolean' THEN 5")) << q;
    EXPECT_TRUE(Has(q, "CAST( CASE WHEN CHAR_OCTET_LENGTH = 'text' THEN 16380")) << q;
    EXPECT_TRUE(Has(q, "WHEN 'double precision' THEN 8 WHEN 'float8' THEN 8 WHEN 'float' THEN 6")) << q;
    EXPECT_TRUE(Has(q, "WHEN 'interval' THEN 10 WHEN 'geometry' THEN -4")) << q;
    // "name" has no arm: such an argument keeps a null DATA_TYPE and its TYPE_NAME.
    EXPECT_FALSE(Has(q, "'name'")) << q;
    // Overloaded procedures share catalog, schema and name, so PROOID in the sort is what keeps
    // the rows of each one together, and PROARGINDEX then puts its arguments in order.
    EXPECT_TRUE(EndsWith(q, "ORDER BY PROCEDURE_CAT, PROCEDURE_SCHEM, PROCEDURE_NAME, PROOID, PROARGINDEX, "
                            "COLUMN_TYPE DESC "))
        << q;

    ZEVSettings odbc2 = Defaults();
    odbc2.m_isODBC3 = false;
    odbc2.m_useUnicode = false;
    // Text is still reported as a long type here, but with Unicode off the code is -1
    // (SQL_LONGVARCHAR) instead of -10.
    std::string const old = Build(DAZ_PROCEDURE_COLUMNS_METADATA, {nullptr, nullptr, nullptr, nullptr}, odbc2);
    EXPECT_TRUE(Has(old, "SELECT PROCEDURE_QUALIFIER, PROCEDURE_OWNER, PROCEDURE_NAME")) << old;
    EXPECT_TRUE(Has(old, ", SEQ_IN_INDEX, IS_NULLABLE FROM")) << old;
    EXPECT_TRUE(Has(old, "WHEN 'date' THEN 9 WHEN 'timestamp' THEN 11")) << old;
    EXPECT_TRUE(Has(old, "WHEN 'text' THEN -1")) << old;
    EXPECT_FALSE(Has(old, "ORDINAL_POSITION")) << old;
}

// Each argument is numbered by its place in the definition, from 1 (proargtypes counts from 0,
// proallargtypes from 1), never 0; a function with output arguments has no return-value row.
TEST(CatalogProcedureColumns, NumbersArgumentsByTheirPlace)
{
    std::string const q = Build(DAZ_PROCEDURE_COLUMNS_METADATA, {nullptr, nullptr, nullptr, nullptr});
    // If proallargtypes is null, pos counts from 0, and pos 0 and 1 become 1 and 2. Otherwise pos
    // is already the place, so 1 stays 1, and pos 0 meets no arm and gives null instead of a false
    // place 0.
    std::string const position = "CASE WHEN (proallargtypes is NULL) THEN pos+1 WHEN pos > 0 THEN pos END";
    EXPECT_TRUE(Has(q, position + " AS ORDINAL_POSITION")) << q;
    EXPECT_TRUE(Has(q, position + " AS PROARGINDEX")) << q;
    EXPECT_FALSE(Has(q, "array_upper(proallargtypes")) << q;
    // The return-value row is left out for void and when any mode is 'o' or 'b'. With modes {i,o}
    // the output is already listed as an argument. A null proargmodes means that all arguments are
    // inputs, and that row is kept.
    EXPECT_TRUE(Has(q, "!= 'void' AND (p.proargmodes IS NULL OR NOT ('o' = ANY (p.proargmodes) OR 'b' = ANY "
                       "(p.proargmodes)))  UNION ALL"))
        << q;
}

// ---- special columns and privileges ----

TEST(CatalogSpecialColumns, BestRowIdentifierAndRowVersion)
{
    // The filters appear twice, in the subquery that asks whether the table has OIDs and in the
    // outer query. Both places use $1 and $2, so two values are enough. Changing the numbering in
    // only one place would make the two look at different tables.
    std::string const best = Build(DAZ_SPECIAL_COLUMNS_METADATA, {"1", nullptr, "s", "t", "0", "1"});
    EXPECT_TRUE(Has(best, "where z.oid = b.relnamespace  and z.nspname = $1::varchar  and b.relname = $2::varchar  "
                          "and b.relhasoids='t')  and u.nspname = $1::varchar  and c.relname = $2::varchar "))
        << best;
    // With the schema missing, the table is $1. The leading "2" selects this text and is not
    // bound, nor are the last two arguments.
    std::string const version = Build(DAZ_SPECIAL_COLUMNS_METADATA, {"2", nullptr, nullptr, "t", "0", "1"});
    EXPECT_TRUE(EndsWith(version, "where u.oid = c.relnamespace  and c.relname = $1::varchar ")) << version;
    ZEVSettings odbc2 = Defaults();
    odbc2.m_isODBC3 = false;
    std::string const old = Build(DAZ_SPECIAL_COLUMNS_METADATA, {"2", nullptr, nullptr, "t", "0", "1"}, odbc2);
    EXPECT_TRUE(Has(old, "AS PRECISION, ")) << old;
    EXPECT_TRUE(Has(old, "AS LENGTH, ")) << old;
    EXPECT_TRUE(Has(old, "AS SCALE, ")) << old;
}

TEST(CatalogTablePrivileges, Filters)
{
    EXPECT_TRUE(Has(Build(DAZ_TABLE_PRIVILEGES_METADATA, {nullptr, nullptr, "t"}),
                    "TABLE_PRIVILEGES WHERE table_name LIKE $1::varchar ORDER BY privilege_type"));
    // The schema always comes before the table, so giving it moves the table name from $1 to $2.
    EXPECT_TRUE(Has(Build(DAZ_TABLE_PRIVILEGES_METADATA, {nullptr, "s", "t"}),
                    "TABLE_PRIVILEGES WHERE table_schema LIKE $1::varchar AND table_name LIKE $2::varchar ORDER BY"));
}

// ---- nothing of an argument reaches the text ----

TEST(CatalogQueries, NeverCarryArgumentText)
{
    // Both probes contain a quote that would end a string literal if an argument were pasted into
    // the SQL, followed by words that the builder's own texts do not contain.
    char const* const probe = "x' OR '1'='1";
    char const* const drop = "%'; DROP TABLE t;--";
    for (bool const useNew : {false, true})
    {
        for (ZEVSettings const& settings : {Defaults(), AllDatabases()})
        {
            for (DAZMetadataTableID const table :
                 {DAZ_TABLES_METADATA, DAZ_COLUMNS_METADATA, DAZ_PRIMARY_KEYS_METADATA, DAZ_FOREIGN_KEYS_METADATA,
                  DAZ_PROCEDURES_METADATA, DAZ_PROCEDURE_COLUMNS_METADATA, DAZ_TABLE_PRIVILEGES_METADATA})
            {
                // Six arguments are enough for the longest list, that of the foreign keys, where
                // they fill both table places and so give shape C. For the tables query the fourth
                // one is taken as a type list, which puts a probe through the splitting as well.
                std::string const query = Build(table, {probe, probe, drop, drop, probe, drop}, settings, useNew);
                EXPECT_FALSE(Has(query, "OR '1'")) << query;
                EXPECT_FALSE(Has(query, "DROP")) << query;
            }
        }
    }
}

// With SQL_ATTR_METADATA_ID on, each name argument becomes the name it stands for: a quoted one
// (blanks around the quotes dropped) the text between the quotes, a doubled quote one quote; an
// unquoted one without its trailing blanks and with its ASCII letters folded as the server folds
// them. Arguments compared with LIKE then have backslashes, "%" and "_" escaped; those compared
// with "=" do not; table types and numbers are left alone.
TEST(CatalogIdentifiers, NamesAreTheNamesTheArgumentsStandFor)
{
    struct Case
    {
        DAZMetadataTableID table;
        Args args;
        // Null is written as "<null>" here to keep it apart from an empty name: the quoted
        // argument "" in the columns case stands for an empty string and must not turn into null.
        std::vector<char const*> expected;
    } const cases[] = {
        {DAZ_TABLES_METADATA,
         {nullptr, "  \"My \"\"Schema\"\" \"  ", "a_b%C\\  ", " 'TABLE', VIEW"},
         {"<null>", "My \"Schema\" ", "a\\_b\\%c\\\\", " 'TABLE', VIEW"}},
        {DAZ_COLUMNS_METADATA, {"Cat", "\"Sch_ema\"", " Lead", "\"\""}, {"cat", "Sch\\_ema", " lead", ""}},
        {DAZ_PRIMARY_KEYS_METADATA, {nullptr, "\"A_b\"", "T_ABLE "}, {"<null>", "A_b", "t_able"}},
        {DAZ_FOREIGN_KEYS_METADATA,
         {nullptr, "S", "\"P%\"", nullptr, "s", "F_K"},
         {"<null>", "s", "P%", "<null>", "s", "f_k"}},
        {DAZ_SPECIAL_COLUMNS_METADATA, {"1", nullptr, "Sch", "\"T\"", "2", "1"}, {"1", "<null>", "sch", "T", "2", "1"}},
        {DAZ_PROCEDURES_METADATA, {nullptr, "PUBLIC", "My_Proc"}, {"<null>", "public", "my\\_proc"}},
        {DAZ_PROCEDURE_COLUMNS_METADATA, {nullptr, nullptr, "\"P\"", "%"}, {"<null>", "<null>", "P", "\\%"}},
        // An unbalanced quote is no quoting: the text is folded as it stands.
        {DAZ_TABLE_PRIVILEGES_METADATA, {nullptr, "\"Open", "X\""}, {"<null>", "\"open", "x\""}},
        // The lists of catalogs, schemas and types take no names.
        {DAZ_SCHEMAS_METADATA, {"A_B", "%", "", nullptr}, {"A_B", "%", "", "<null>"}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.table);
        std::vector<Variant> const names =
            CatalogQueryBuilder::AsIdentifiers(c.table, Restrictions(c.args), kadro_wstring("\""));
        // An ASSERT and not an EXPECT, because the loop below indexes the expected values by the
        // size of the result. A mismatch ends the test here instead of reading past the end.
        ASSERT_EQ(c.expected.size(), names.size());
        for (size_t i = 0; i < names.size(); ++i)
        {
            kadro_wstring const& text = names[i].GetWStringValue();
            EXPECT_EQ(c.expected[i], text.IsNull() ? std::string("<null>") : text.GetAsAnsiString(ENC_UTF_8)) << i;
        }
    }
}
