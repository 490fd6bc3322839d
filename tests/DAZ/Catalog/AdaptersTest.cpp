// The OLE DB adapters over the fake source's rows: renamed and retyped columns, rewritten values,
// and the provider types ranked by best match and served under the DATA_TYPE and BEST_MATCH
// restrictions.

#include "CatalogTestSupport.h"

#include "Catalog/OLEDB/ProviderTypesResultAdapter.h"
#include "Catalog/OLEDB/RowSchemaResultAdapters.h"

#include <sqlext.h>

using namespace CatalogTest;

namespace
{

    // Runs every test here with client API 3. This constructor body runs after CatalogFixture's,
    // which set 0, and before any engine is made. Adapted then makes identifier calls, so the
    // result a test gets is the OLE DB adapter around the plain metadata result.
    class AdaptersTest : public CatalogFixture
    {
    protected:
        AdaptersTest() { SetClientAPI(3); }

        /// An identifier call, which the OLE DB API adapts.
        AutoPtr<IResult> Adapted(DAZMetadataTableID in_table, std::vector<Variant> const& in_restrictions)
        {
            return Call(in_table, in_restrictions, true);
        }

        // Checks a column by its zero-based position, so a column that moved shows up as a wrong
        // name. in_nullable is compared with the number IsNullable gives: 1 for a column that may
        // be NULL, 0 for one declared not to be. The trace puts the expected name into each
        // failure.
        void ExpectColumn(IResult& in_result, uint16_t in_column, char const* in_name, int16_t in_type,
                          int32_t in_nullable)
        {
            SCOPED_TRACE(in_name);
            IColumn* column = in_result.GetSelectColumns()->GetColumn(in_column);
            kadro_wstring name;
            column->GetName(name);
            EXPECT_EQ(in_name, N(name));
            EXPECT_EQ(in_type, column->GetMetadata()->GetSqlType());
            EXPECT_EQ(in_nullable, column->IsNullable());
        }
    };
}

// Covers both halves of the adapter: the metadata it reports for the retyped columns, and the cell
// values it derives from the source's type code, unsigned flag and nullability text.
TEST_F(AdaptersTest, TheColumnsAdapterRetypesFiveColumnsAndRewritesDataTypesAndNullability)
{
    // The ordinal is the same in every row because only its conversion to a four-byte integer
    // matters. A flag given as NONE becomes a NULL cell.
    auto row = [](char const* in_type, std::optional<std::string> in_unsigned, std::optional<std::string> in_nullable)
    {
        return FakeRow{{DAZ_TAG_DATA_TYPE, std::string(in_type)},
                       {DAZ_TAG_UNSIGNED_ATTRIBUTE, in_unsigned},
                       {DAZ_TAG_IS_NULLABLE, in_nullable},
                       {DAZ_TAG_ORDINAL_POSITION, std::string("3")}};
    };
    m_source.rows = {row("4", S("0"), S("YES")), row("4", NONE, S("yes")), row("4", S("1"), S("NO")),
                     row("5", S("0"), NONE), row("5", S("1"), S("YES"))};
    // Null restrictions drop no row, so the five rows come back in source order and the expected
    // lists below can be matched by position.
    AutoPtr<IResult> result = Adapted(DAZ_COLUMNS_METADATA, {Null(), Null(), Null(), Null()});
    // An assertion, not an expectation, because the column positions used below belong to this
    // adapter's layout.
    ASSERT_NE(nullptr, dynamic_cast<ColumnsSchemaResultAdapter*>(result.Get()));
    EXPECT_EQ(29, result->GetSelectColumns()->GetColumnCount());
    ExpectColumn(*result, 0, "TABLE_CATALOG", SQL_WVARCHAR, 1);
    ExpectColumn(*result, 6, "ORDINAL_POSITION", SQL_INTEGER, 1);
    ExpectColumn(*result, 10, "IS_NULLABLE", SQL_BIT, 0);
    ExpectColumn(*result, 11, "DATA_TYPE", SQL_SMALLINT, 0);
    EXPECT_TRUE(result->GetSelectColumns()->GetColumn(11)->GetMetadata()->IsUnsigned());
    ExpectColumn(*result, 14, "CHARACTER_OCTET_LENGTH", SQL_INTEGER, 1);
    ExpectColumn(*result, 15, "NUMERIC_PRECISION", SQL_SMALLINT, 1);

    // Asking for DATA_TYPE asks for the unsigned flag it needs.
    result->SetDataNeeded(11, true);
    // Index 28 is the last of the 29 columns. The caller asked for column 11 alone, so the adapter
    // has to pass the need on itself.
    EXPECT_TRUE(result->GetDataNeeded(28));

    Values dataTypes;
    Values nullables;
    Values ordinals;
    while (result->Move(DAZ_DIR_NEXT, 0))
    {
        dataTypes.push_back(Read(*result, 11));
        nullables.push_back(Read(*result, 10));
        ordinals.push_back(Read(*result, 6));
    }
    // DBTYPE_I4 3, DBTYPE_UI4 19, DBTYPE_I2 2, DBTYPE_UI2 18.
    EXPECT_EQ((Values{S("3"), S("3"), S("19"), S("2"), S("18")}), dataTypes);
    // The text must be exactly "YES" to give 1: "yes" and "NO" both give 0. A NULL stays NULL,
    // although the column describes itself as not nullable.
    EXPECT_EQ((Values{S("1"), S("0"), S("0"), NONE, S("1")}), nullables);
    // The parentheses make five copies of one value.
    EXPECT_EQ(Values(5, S("3")), ordinals);
}

// Both privilege results share the rule, so one loop runs the same four rows through each, with
// the column position and the number of arguments that result needs.
TEST_F(AdaptersTest, GrantableIsABitThatOnlyAnExactYesSets)
{
    struct Case
    {
        DAZMetadataTableID table;
        uint16_t column;
        // How many null restrictions to pass: three for table privileges, four for column
        // privileges.
        size_t arguments;
    };
    for (Case const& item : {Case{DAZ_TABLE_PRIVILEGES_METADATA, 6, 3}, Case{DAZ_COLUMN_PRIVILEGES_METADATA, 9, 4}})
    {
        SCOPED_TRACE(item.table);
        // Each source copies these rows when it is made, so refilling them for the next case does
        // not touch a result made earlier.
        m_source.rows = {{{DAZ_TAG_IS_GRANTABLE, S("YES")}},
                         {{DAZ_TAG_IS_GRANTABLE, S("NO")}},
                         {{DAZ_TAG_IS_GRANTABLE, S("yes")}},
                         {{DAZ_TAG_IS_GRANTABLE, NONE}}};
        AutoPtr<IResult> result = Adapted(item.table, std::vector<Variant>(item.arguments, Null()));
        ExpectColumn(*result, item.column, "IS_GRANTABLE", SQL_BIT, 0);
        // The comparison is exact, as for nullability in the columns result: "yes" in lower case
        // gives 0, and NULL is neither yes nor no.
        EXPECT_EQ((Values{S("1"), S("0"), S("0"), NONE}), Column(*result, item.column));
    }
}

// Turns the numeric ODBC rules into names and checks that the key sequence passes through
// unchanged as ORDINAL, for foreign keys and then for primary keys.
TEST_F(AdaptersTest, ReferentialRulesBecomeTheirNamesAndKeySequencesOrdinals)
{
    // The delete rule stays at 3 while the update rule varies, so a mix-up of the two columns
    // would show as a changing DELETE_RULE.
    auto row = [](char const* in_rule)
    {
        return FakeRow{{DAZ_TAG_UPDATE_RULE, std::string(in_rule)},
                       {DAZ_TAG_DELETE_RULE, std::string("3")},
                       {DAZ_TAG_KEY_SEQ, std::string("2")}};
    };
    m_source.rows = {row("0"), row("1"), row("2"), row("3"), row("4"), row("9")};
    AutoPtr<IResult> result = Adapted(DAZ_FOREIGN_KEYS_METADATA, std::vector<Variant>(6, Null()));
    ExpectColumn(*result, 12, "ORDINAL", SQL_INTEGER, 0);
    ExpectColumn(*result, 13, "UPDATE_RULE", SQL_WVARCHAR, 1);
    ExpectColumn(*result, 14, "DELETE_RULE", SQL_WVARCHAR, 1);
    Values updates;
    Values deletes;
    Values ordinals;
    while (result->Move(DAZ_DIR_NEXT, 0))
    {
        updates.push_back(Read(*result, 13));
        deletes.push_back(Read(*result, 14));
        ordinals.push_back(Read(*result, 12));
    }
    // The list follows the codes 0, 1, 2, 3, 4 and 9. Code 1, SQL_RESTRICT, and the unknown code 9
    // both come out as NULL, which is why UPDATE_RULE and DELETE_RULE are nullable columns.
    EXPECT_EQ((Values{S("CASCADE"), NONE, S("SET NULL"), S("NO ACTION"), S("SET DEFAULT"), NONE}), updates);
    EXPECT_EQ(Values(6, S("NO ACTION")), deletes);
    EXPECT_EQ(Values(6, S("2")), ordinals);

    m_source.rows = {{{DAZ_TAG_KEY_SEQ, S("4")}}};
    AutoPtr<IResult> keys = Adapted(DAZ_PRIMARY_KEYS_METADATA, {Null(), Null(), Null()});
    ExpectColumn(*keys, 6, "ORDINAL", SQL_INTEGER, 0);
    EXPECT_EQ((Values{S("4")}), Column(*keys, 6));
}

// Two adapters in one test: the procedure type is shifted up by one, and procedure columns take
// nullability from a numeric flag instead of from YES or NO text.
TEST_F(AdaptersTest, ProcedureTypesCountFromOneAndProcedureColumnsReadTheirNullableBit)
{
    m_source.rows = {{{DAZ_TAG_PROCEDURE_TYPE, S("0")}},
                     {{DAZ_TAG_PROCEDURE_TYPE, S("1")}},
                     {{DAZ_TAG_PROCEDURE_TYPE, S("2")}},
                     {{DAZ_TAG_PROCEDURE_TYPE, NONE}}};
    AutoPtr<IResult> procedures = Adapted(DAZ_PROCEDURES_METADATA, {Null(), Null(), Null()});
    ASSERT_NE(nullptr, dynamic_cast<ProceduresResultAdapter*>(procedures.Get()));
    ExpectColumn(*procedures, 3, "PROCEDURE_TYPE", SQL_SMALLINT, 1);
    // Source codes 0, 1 and 2 become 1, 2 and 3. NULL is passed on and not counted as 0, which
    // would have made it 1.
    EXPECT_EQ((Values{S("1"), S("2"), S("3"), NONE}), Column(*procedures, 3));

    // Fills DAZ_TAG_IS_NULLABLE_FLAG, not the DAZ_TAG_IS_NULLABLE text that the columns test
    // fills. The type stays at 4 so that only the unsigned flag can change the resulting code.
    auto row = [](std::optional<std::string> in_nullable, char const* in_unsigned)
    {
        return FakeRow{{DAZ_TAG_IS_NULLABLE_FLAG, in_nullable},
                       {DAZ_TAG_DATA_TYPE, std::string("4")},
                       {DAZ_TAG_UNSIGNED_ATTRIBUTE, std::string(in_unsigned)}};
    };
    m_source.rows = {row(S("1"), "0"), row(S("0"), "1"), row(NONE, "0")};
    AutoPtr<IResult> columns = Adapted(DAZ_PROCEDURE_COLUMNS_METADATA, {Null(), Null(), Null(), Null()});
    ExpectColumn(*columns, 8, "IS_NULLABLE", SQL_BIT, 0);
    ExpectColumn(*columns, 9, "DATA_TYPE", SQL_SMALLINT, 0);
    Values nullables;
    Values dataTypes;
    while (columns->Move(DAZ_DIR_NEXT, 0))
    {
        nullables.push_back(Read(*columns, 8));
        dataTypes.push_back(Read(*columns, 9));
    }
    EXPECT_EQ((Values{S("1"), S("0"), NONE}), nullables);
    // Type 4 with unsigned flag 0 gives 3, and with flag 1 gives 19, the same mapping as in the
    // columns result.
    EXPECT_EQ((Values{S("3"), S("19"), S("3")}), dataTypes);
}

namespace
{
    // Builds one type-info row as an ODBC source would report it. The defaults describe a
    // nullable, fully searchable, signed type that the source calls a best match.
    // AUTO_UNIQUE_VALUE is fixed at 2, a value that is neither 0 nor 1, to show how the adapter
    // reduces it to a bit.
    FakeRow Type(char const* in_name, int16_t in_sqlType, std::optional<std::string> in_bestMatch = S("1"),
                 char const* in_nullable = "1", char const* in_searchable = "3", char const* in_unsigned = "0")
    {
        return {{DAZ_TAG_TYPE_NAME, std::string(in_name)},
                {DAZ_TAG_DATA_TYPE, std::to_string(in_sqlType)},
                {DAZ_TAG_NULLABLE, std::string(in_nullable)},
                {DAZ_TAG_CASE_SENSITIVE, std::string("1")},
                {DAZ_TAG_SEARCHABLE, std::string(in_searchable)},
                {DAZ_TAG_UNSIGNED_ATTRIBUTE, std::string(in_unsigned)},
                {DAZ_TAG_FIXED_PREC_SCALE, std::string("0")},
                {DAZ_TAG_AUTO_UNIQUE_VALUE, std::string("2")},
                {DAZ_TAG_BEST_MATCH, in_bestMatch}};
    }

    class ProviderTypesTest : public AdaptersTest
    {
    protected:
        ProviderTypesTest()
        {
            // The order is deliberately not by type. LONGVARCHAR, CHAR and VARCHAR arrive from
            // weakest to strongest, so a later row has to displace an earlier best match, while
            // "int2" and "char2" must not displace the equal row before them. "int" also carries
            // the odd values: NULL best match, nullable 2 and searchable 7.
            m_source.rows = {Type("longvarchar", SQL_LONGVARCHAR),
                             Type("char", SQL_CHAR),
                             Type("int", SQL_INTEGER, NONE, "2", "7"),
                             Type("varchar", SQL_VARCHAR),
                             Type("interval", SQL_INTERVAL_DAY_TO_SECOND),
                             Type("char2", SQL_CHAR),
                             Type("int2", SQL_INTEGER),
                             Type("uint", SQL_INTEGER, S("1"), "0", "0", "1"),
                             Type("notbest", SQL_SMALLINT, S("0"))};
        }

        // The cells as text. They are plain strings, so a NULL in one of these three columns
        // cannot be represented.
        struct Row
        {
            std::string name;
            std::string dataType;
            std::string bestMatch;
        };

        /// Name, OLE DB type and BEST_MATCH of every row, and the row count the adapter gave.
        std::vector<Row> Rows(std::vector<Variant> const& in_restrictions, uint64_t* out_count = nullptr)
        {
            AutoPtr<IResult> result = Adapted(DAZ_TYPE_INFO_METADATA, in_restrictions);
            EXPECT_NE(nullptr, dynamic_cast<ProviderTypesResultAdapter*>(result.Get()));
            if (nullptr != out_count)
            {
                // The adapter must know its count before the first Move. The script's rowCount is
                // left at -1, which gives no count in an unadapted result, so the number has to
                // come from the adapter's own rows.
                EXPECT_TRUE(result->GetRowCount(*out_count));
            }
            result->SetCursorType(DAZ_FORWARD_ONLY);
            std::vector<Row> rows;
            // Columns 0, 1 and 19 are TYPE_NAME, DATA_TYPE and BEST_MATCH. The optionals are
            // dereferenced unchecked, so the three cells must not be NULL.
            while (result->Move(DAZ_DIR_NEXT, 0))
                rows.push_back({*Read(*result, 0), *Read(*result, 1), *Read(*result, 19)});
            return rows;
        }

        static std::vector<std::string> Names(std::vector<Row> const& in_rows)
        {
            std::vector<std::string> names;
            for (Row const& row : in_rows)
                names.push_back(row.name);
            return names;
        }
    };
}

// Rows are ordered by OLE DB code. Within a code the best match comes first and the others keep
// their source order, so code 129 gives varchar, longvarchar, char, interval, char2.
TEST_F(ProviderTypesTest, EachTypeHasOneBestMatchAndRowsComeInTypeOrder)
{
    uint64_t count = 0;
    std::vector<Row> const rows = Rows({Null(), Null()}, &count);
    // Must hold before the fixed indexes below are used.
    ASSERT_EQ(9u, rows.size());
    EXPECT_EQ(9u, count);
    std::vector<std::string> codes;
    for (Row const& row : rows)
        codes.push_back(row.dataType);
    // DBTYPE_I2, I4 (twice), UI4, then DBTYPE_STR for the character types and the interval.
    EXPECT_EQ((std::vector<std::string>{"2", "3", "3", "19", "129", "129", "129", "129", "129"}), codes);
    // A source value of 0 rules a type out even when no other row has its code, so SMALLINT ends
    // up without a best match.
    EXPECT_EQ("notbest", rows[0].name);
    EXPECT_EQ("0", rows[0].bestMatch);
    // The first INTEGER is best although its BEST_MATCH was NULL.
    EXPECT_EQ("int", rows[1].name);
    EXPECT_EQ("1", rows[1].bestMatch);
    EXPECT_EQ("int2", rows[2].name);
    EXPECT_EQ("0", rows[2].bestMatch);
    // The unsigned integer has a code of its own, 19, so it does not compete with the two signed
    // ones under code 3.
    EXPECT_EQ("1", rows[3].bestMatch);
    // VARCHAR beats CHAR, which beat LONGVARCHAR; the interval is never best.
    EXPECT_EQ("varchar", rows[4].name);
    EXPECT_EQ("1", rows[4].bestMatch);
    // The four rows left under code 129 are longvarchar, char, interval and char2. The source
    // marked them all 1, and the adapter has lowered each to 0.
    for (size_t i = 5; i < rows.size(); ++i)
    {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ("0", rows[i].bestMatch);
    }
}

// Restricting to code 3 leaves "int", with its out-of-range values, followed by "int2", with the
// defaults. That puts the NULL conversions and the ordinary ones side by side.
TEST_F(ProviderTypesTest, NullabilitySearchabilityAndFlagsTakeOLEDBValues)
{
    AutoPtr<IResult> result = Adapted(DAZ_TYPE_INFO_METADATA, {U16(3), Null()});
    ExpectColumn(*result, 1, "DATA_TYPE", SQL_SMALLINT, 0);
    ExpectColumn(*result, 6, "IS_NULLABLE", SQL_BIT, 1);
    ExpectColumn(*result, 8, "SEARCHABLE", SQL_INTEGER, 0);
    ExpectColumn(*result, 11, "AUTO_UNIQUE_VALUE", SQL_BIT, 0);
    result->SetCursorType(DAZ_FORWARD_ONLY);
    ASSERT_TRUE(result->Move(DAZ_DIR_NEXT, 0));
    EXPECT_EQ(S("int"), Read(*result, 0));
    EXPECT_EQ(NONE, Read(*result, 6)); // NULLABLE 2, unknown
    EXPECT_EQ(NONE, Read(*result, 8)); // SEARCHABLE 7
    EXPECT_EQ(S("1"), Read(*result, 7));
    EXPECT_EQ(S("0"), Read(*result, 11)); // only 1 is true
    ASSERT_TRUE(result->Move(DAZ_DIR_NEXT, 0));
    EXPECT_EQ(S("1"), Read(*result, 6));
    EXPECT_EQ(S("4"), Read(*result, 8)); // SQL_SEARCHABLE 3 is DB_SEARCHABLE 4
    // The unsigned integer shares the source type 4 but has code 19, so the restriction to 3
    // leaves it out.
    EXPECT_FALSE(result->Move(DAZ_DIR_NEXT, 0));
}

TEST_F(ProviderTypesTest, DataTypeAndBestMatchRestrictTheRows)
{
    struct Case
    {
        // DATA_TYPE first, as an OLE DB code and not an ODBC one, then BEST_MATCH.
        std::vector<Variant> restrictions;
        // Expected type names, in the order the rows are served.
        std::vector<std::string> names;
    };
    Case const cases[] = {
        {{U16(129), Null()}, {"varchar", "longvarchar", "char", "interval", "char2"}},
        {{U16(129), Variant(true)}, {"varchar"}},
        {{U16(129), Variant(false)}, {"longvarchar", "char", "interval", "char2"}},
        {{Null(), Variant(false)}, {"notbest", "int2", "longvarchar", "char", "interval", "char2"}},
        {{Null(), Variant(true)}, {"int", "uint", "varchar"}},
        {{U16(19), Null()}, {"uint"}},
        {{U16(7), Null()}, {}},
    };
    // Best matches are picked among all rows before the restrictions apply: asking for code 129
    // with BEST_MATCH false does not promote "longvarchar" once "varchar" is left out. The count
    // must equal the restricted rows, and is 0 for code 7, which no row has.
    for (Case const& item : cases)
    {
        uint64_t count = 0;
        std::vector<Row> const rows = Rows(item.restrictions, &count);
        EXPECT_EQ(item.names, Names(rows));
        EXPECT_EQ(item.names.size(), count);
    }
}

// Reads one cell whole, then again in pieces of at most five bytes, and compares the bytes. With
// BEST_MATCH false, "longvarchar" is the first row under code 129.
TEST_F(ProviderTypesTest, ALongCellIsReadInPieces)
{
    AutoPtr<IResult> result = Adapted(DAZ_TYPE_INFO_METADATA, {U16(129), Variant(false)});
    result->SetCursorType(DAZ_FORWARD_ONLY);
    ASSERT_TRUE(result->Move(DAZ_DIR_NEXT, 0));
    SqlTypeMetadata* metadata = result->GetSelectColumns()->GetColumn(0)->GetMetadata();
    AutoPtr<SqlData> whole(m_connection->GetSqlDataFactory()->CreateNewSqlData(metadata));
    // RetrieveData returns true while data remains after the piece it gave, so a read of
    // everything gives false.
    EXPECT_FALSE(result->RetrieveData(0, whole.Get(), 0, RETRIEVE_ALL_DATA));
    std::string const bytes(static_cast<char const*>(whole->GetBuffer()), whole->GetLength());
    EXPECT_EQ("longvarchar", N(kadro_wstring(*whole)));

    AutoPtr<SqlData> piece(m_connection->GetSqlDataFactory()->CreateNewSqlData(metadata));
    std::string joined;
    int64_t offset = 0;
    bool more = true;
    while (more)
    {
        more = result->RetrieveData(0, piece.Get(), offset, 5);
        joined.append(static_cast<char const*>(piece->GetBuffer()), piece->GetLength());
        // Advances by the length actually delivered, not by 5, because a piece may be shorter than
        // the limit.
        offset += piece->GetLength();
        // Stops the test once the pieces hold more than the cell does, so an adapter that goes on
        // delivering bytes cannot keep the loop running.
        ASSERT_LE(joined.size(), bytes.size());
    }
    EXPECT_EQ(bytes, joined);
    // An offset beyond the end is not an error: it yields an empty piece and reports nothing more
    // to come.
    EXPECT_FALSE(result->RetrieveData(0, piece.Get(), static_cast<int64_t>(bytes.size()) + 4, 5));
    EXPECT_EQ(0u, piece->GetLength());
}
