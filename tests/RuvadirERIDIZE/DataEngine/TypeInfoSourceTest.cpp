// SQLGetTypeInfo's rows as the driver builds them: the sorted lists of the defaults and of every
// switch off under ODBC 2, the settings that shape them, the row limit, the cursor and the
// derived columns.

#include "Core/ZEVSettings.h"
#include "DAZ/DAZException.h"
#include "DataEngine/Catalog/DAROderEvevUvovazirIzirad.h"
#include "Support/ErrorException.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "TypeSingletons.h"

#include <gtest/gtest.h>
#include <sqlext.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using namespace Kadro::RuvadirERIDIZE;

namespace
{
    // The settings the tests start from, set here by hand so that the expected lists and sizes
    // follow from these values. A test that needs something else changes its own copy.
    ZEVSettings TypeDefaults()
    {
        ZEVSettings settings;
        settings.m_useUnicode = true;
        settings.m_textAsLongVarchar = true;
        settings.m_boolsAsChar = true;
        settings.m_maxVarchar = 255;
        settings.m_maxLongVarchar = 8190;
        settings.m_maxBytea = 255;
        return settings;
    }

    /// "DATA_TYPE name" of every row, in the order served.
    std::vector<std::string> TypeList(DAROderEvevUvovazirIzirad const& in_source)
    {
        std::vector<std::string> rows;
        for (DAROderEvevUvovazirIzirad::_SQLTypeInfo const& row : in_source.GetRows())
        {
            // The code goes with the name because a name alone does not identify a row: numeric is
            // listed under 2 and 3, float8 under 6 and 8. The rows are read from the source
            // directly, without moving its cursor.
            rows.push_back(std::to_string(row.DATA_TYPE) + " " + row.TYPE_NAME.GetAsAnsiString(ENC_UTF_8));
        }
        return rows;
    }

    // Holds what the sources and column reads share: the type singletons, the two factories behind
    // Number, and a restriction map that stays empty.
    class TypeInfoSourceTest : public ::testing::Test
    {
    protected:
        // The singletons are installed after the members below are built and removed before they
        // are destroyed, since a constructor's body runs after its members' constructors and a
        // destructor's body before their destructors. A source made in a test body is gone by the
        // time they are removed.
        TypeInfoSourceTest() { KadroTest::InstallTypeSingletons(); }
        ~TypeInfoSourceTest() override { KadroTest::RemoveTypeSingletons(); }

        /// One 16-bit or 32-bit column of the current row: its value, or "NULL".
        std::string Number(DAROderEvevUvovazirIzirad& io_source, DAZOutputMetadataColumnTag in_tag, int16_t in_type)
        {
            // Declared before the data that is created from it, so it is destroyed after that
            // data.
            std::unique_ptr<SqlTypeMetadata> metadata(
                m_types.CreateNewSqlTypeMetadata(in_type, false, TDW_BUFFER_OWNED));
            std::unique_ptr<SqlData> data(m_data.CreateNewSqlData(metadata.get()));
            // Cleared first, so that a null seen after the read was set by GetMetadata and is not
            // left over from creation.
            data->SetNull(false);
            // The value is asked for whole in one call, which must return false. For a column the
            // source does not serve, the call throws, and the exception passes through to the
            // caller.
            EXPECT_FALSE(io_source.GetMetadata(in_tag, data.get(), 0, RETRIEVE_ALL_DATA));
            if (data->IsNull())
            {
                return "NULL";
            }
            // SQL_INTEGER is read as 32 bits and any other type as 16, so the caller must pass the
            // type that fits the column's width. The bytes are copied out with memcpy, so the
            // buffer needs no particular alignment.
            if (SQL_INTEGER == in_type)
            {
                int32_t value = 0;
                std::memcpy(&value, data->GetBuffer(), sizeof value);
                return std::to_string(value);
            }
            int16_t value = 0;
            std::memcpy(&value, data->GetBuffer(), sizeof value);
            return std::to_string(value);
        }

        SqlTypeMetadataFactory m_types;
        SqlDataFactory m_data;
        DAZMetadataRestrictionMap m_restrictions;
    };
}

TEST_F(TypeInfoSourceTest, DefaultListUnderODBC3)
{
    // The last argument is the row limit, and 0 means none. Rows ascend by DATA_TYPE, and a type
    // may appear under several codes, as int2 does under -6 and 5. Under 12, bool and boolean come
    // after the varchar names although they sort before them by letter.
    DAROderEvevUvovazirIzirad const source(m_restrictions, true, TypeDefaults(), 0);
    EXPECT_EQ((std::vector<std::string>{"-10 text",
                                        "-10 super",
                                        "-9 character varying",
                                        "-9 nvarchar",
                                        "-9 varchar",
                                        "-8 bpchar",
                                        "-8 char",
                                        "-8 character",
                                        "-8 nchar",
                                        "-6 int2",
                                        "-5 bigint",
                                        "-5 int8",
                                        "-4 geometry",
                                        "-1 text",
                                        "1 bpchar",
                                        "1 char",
                                        "1 character",
                                        "1 nchar",
                                        "2 numeric",
                                        "3 decimal",
                                        "3 numeric",
                                        "4 int",
                                        "4 int4",
                                        "4 integer",
                                        "5 int2",
                                        "5 smallint",
                                        "6 double precision",
                                        "6 float",
                                        "6 float8",
                                        "7 float4",
                                        "7 real",
                                        "8 float8",
                                        "12 character varying",
                                        "12 nvarchar",
                                        "12 varchar",
                                        "12 bool",
                                        "12 boolean",
                                        "91 date",
                                        "92 time",
                                        "92 time with time zone",
                                        "92 time without time zone",
                                        "92 timetz",
                                        "93 timestamp",
                                        "93 timestamp with timezone",
                                        "93 timestamp without timezone",
                                        "93 timestamptz"}),
              TypeList(source));
}

TEST_F(TypeInfoSourceTest, EverySwitchOffUnderODBC2)
{
    // Besides the three switches, the second constructor argument is false here, which selects the
    // ODBC 2 codes.
    ZEVSettings settings = TypeDefaults();
    settings.m_useUnicode = false;
    settings.m_boolsAsChar = false;
    settings.m_textAsLongVarchar = false;
    DAROderEvevUvovazirIzirad const source(m_restrictions, false, settings, 0);
    std::vector<std::string> const rows = TypeList(source);
    // The count follows from the 46 default rows: the 9 rows under the wide codes -10, -9 and -8
    // go, super comes back under -1, and the two bool rows under 12 become one under -7, so 46 - 9
    // + 1 - 1 = 37. It is an ASSERT because the ranges below reach 11 rows in from the start and
    // 12 from the end.
    ASSERT_EQ(37u, rows.size());
    EXPECT_EQ((std::vector<std::string>{"-7 bool", "-6 int2", "-5 bigint", "-5 int8", "-4 geometry", "-1 text",
                                        "-1 super", "1 bpchar", "1 char", "1 character", "1 nchar"}),
              std::vector<std::string>(rows.begin(), rows.begin() + 11));
    // ODBC 2 numbers date, time and timestamp 9, 10 and 11 where ODBC 3 has 91, 92 and 93. These
    // rows therefore sort before the varchar names under 12 and no longer after them.
    EXPECT_EQ((std::vector<std::string>{"9 date", "10 time", "10 time with time zone", "10 time without time zone",
                                        "10 timetz", "11 timestamp", "11 timestamp with timezone",
                                        "11 timestamp without timezone", "11 timestamptz", "12 character varying",
                                        "12 nvarchar", "12 varchar"}),
              std::vector<std::string>(rows.end() - 12, rows.end()));
    for (auto const& row : source.GetRows())
    {
        if (row.TYPE_NAME == kadro_wstring("text"))
        {
            // With m_textAsLongVarchar off, text takes its size from m_maxVarchar, 255, and not
            // from the 8190 of m_maxLongVarchar, although its code is still -1.
            EXPECT_EQ(255, row.COLUMN_SIZE);
            EXPECT_TRUE(row.CREATE_PARAMS.IsNull());
        }
    }
}

TEST_F(TypeInfoSourceTest, SizesFollowTheSettings)
{
    ZEVSettings settings = TypeDefaults();
    // Both limits differ from the defaults and from each other, so a size taken from the wrong
    // setting shows.
    settings.m_maxVarchar = 1000;
    settings.m_maxLongVarchar = 9000;
    DAROderEvevUvovazirIzirad const source(m_restrictions, true, settings, 0);
    for (auto const& row : source.GetRows())
    {
        std::string const name = row.TYPE_NAME.GetAsAnsiString(ENC_UTF_8);
        if ((SQL_WCHAR == row.DATA_TYPE) || (SQL_WVARCHAR == row.DATA_TYPE))
        {
            EXPECT_EQ(1000, row.COLUMN_SIZE) << name;
        }
        // Text is listed under -10 and -1, and both rows must follow the long limit.
        if ("text" == name)
        {
            EXPECT_EQ(9000, row.COLUMN_SIZE);
        }
        if ("bool" == name)
        {
            // Bool is described as character data here, yet its size stays 5 and does not follow
            // the varchar limit of 1000.
            EXPECT_EQ(5, row.COLUMN_SIZE);
        }
    }
}

TEST_F(TypeInfoSourceTest, RowLimitCountsTheSourcesRows)
{
    // The limit is 5, well below the 46 rows the source has with these settings.
    DAROderEvevUvovazirIzirad source(m_restrictions, true, TypeDefaults(), 5);
    int served = 0;
    // The cursor starts before the first row, so the first Move lands on row one and the number of
    // successful moves is the number of rows served.
    while (source.Move(DAZ_DIR_NEXT, 0))
    {
        ++served;
    }
    EXPECT_EQ(5, served);
    // Once the end is reached, a further Move still gives false and does not start again.
    EXPECT_FALSE(source.Move(DAZ_DIR_NEXT, 0));
    // Closed and opened again: from the first row, the limit counted afresh.
    source.CloseCursor();
    // Without the cursor being closed, this Move would still be past the limit. The first row is
    // known by its code, -10, the lowest in the list.
    ASSERT_TRUE(source.Move(DAZ_DIR_NEXT, 0));
    EXPECT_EQ("-10", Number(source, DAZ_TAG_DATA_TYPE, SQL_SMALLINT));

    // A limit of 0 serves the full list, the same 46 rows that the default list above spells out.
    DAROderEvevUvovazirIzirad all(m_restrictions, true, TypeDefaults(), 0);
    served = 0;
    while (all.Move(DAZ_DIR_NEXT, 0))
    {
        ++served;
    }
    EXPECT_EQ(46, served);
}

TEST_F(TypeInfoSourceTest, RefusesOtherDirectionsAndColumns)
{
    DAROderEvevUvovazirIzirad source(m_restrictions, true, TypeDefaults(), 0);
    try
    {
        // Rows are served forward only, so another direction throws. If it did not, ADD_FAILURE
        // would record the failure; it raises no exception of its own for the handler below to
        // catch.
        source.Move(DAZDirection(1), 0);
        ADD_FAILURE() << "no error";
    }
    catch (ErrorException const& e)
    {
        EXPECT_EQ("ZEVResultSetTraverseDirNotSupported", e.GetMessageKeyOrText().GetAsAnsiString(ENC_UTF_8));
    }
    // The refused move has not shifted the cursor: the next one still lands on the first row.
    ASSERT_TRUE(source.Move(DAZ_DIR_NEXT, 0));
    EXPECT_EQ("-10", Number(source, DAZ_TAG_DATA_TYPE, SQL_SMALLINT));
    try
    {
        // DAZ_TAG_PK_NAME is not a column of this result, so the read must end in
        // BadColumnException and not in a null value.
        Number(source, DAZ_TAG_PK_NAME, SQL_SMALLINT);
        ADD_FAILURE() << "no error";
    }
    catch (BadColumnException const& e)
    {
        EXPECT_EQ("InvalidColumnNum", e.GetMessageKeyOrText().GetAsAnsiString(ENC_UTF_8));
    }
}

TEST_F(TypeInfoSourceTest, DerivedColumns)
{
    // Values are kept as text in the form Number returns, so that a number and NULL are compared
    // in the same way.
    struct Expect
    {
        char const* m_name;
        // Needed along with the name to pick one row, as float8 is listed under both SQL_FLOAT and
        // SQL_DOUBLE.
        int16_t m_type;
        // Can differ from DATA_TYPE. Date, time and timestamp all give 9 and are told apart by the
        // subcode 1, 2 or 3 in m_sub. The int2 row under SQL_TINYINT gives 5, and float8 under
        // SQL_DOUBLE gives 6.
        char const* m_sqlDataType;
        char const* m_sub;
        char const* m_minScale;
        char const* m_maxScale;
        // In the rows below, 10 for the numeric types and NULL for the others.
        char const* m_radix;
        // Compared with two columns, UNSIGNED_ATTRIBUTE and AUTO_UNIQUE_VALUE, which are 0 for the
        // numeric types and NULL for the rest of the rows below.
        char const* m_unsigned;
        char const* m_interval;
        char const* m_size;
    };
    Expect const rows[] = {
        {"float8", SQL_DOUBLE, "6", "NULL", "NULL", "NULL", "10", "0", "0", "15"},
        {"decimal", SQL_DECIMAL, "2", "NULL", "0", "0", "10", "0", "0", "28"},
        {"char", SQL_WCHAR, "-8", "NULL", "NULL", "NULL", "NULL", "NULL", "0", "255"},
        {"time", SQL_TYPE_TIME, "9", "2", "0", "6", "NULL", "NULL", "0", "15"},
        {"timestamp", SQL_TYPE_TIMESTAMP, "9", "3", "0", "38", "NULL", "NULL", "0", "26"},
        {"date", SQL_TYPE_DATE, "9", "1", "NULL", "NULL", "NULL", "NULL", "0", "10"},
        {"float4", SQL_REAL, "7", "NULL", "NULL", "NULL", "10", "0", "0", "9"},
        {"int2", SQL_TINYINT, "5", "NULL", "0", "0", "10", "0", "0", "5"},
        {"geometry", SQL_LONGVARBINARY, "-4", "NULL", "NULL", "NULL", "NULL", "NULL", "NULL", "-4"},
    };
    DAROderEvevUvovazirIzirad source(m_restrictions, true, TypeDefaults(), 0);
    for (Expect const& e : rows)
    {
        // Puts the cursor back before the first row, so a lookup does not depend on where the
        // previous one stopped, and the table can be in any order.
        source.CloseCursor();
        bool found = false;
        // Keeps step with the cursor: after the first Move it selects row 0, after the second row
        // 1. This holds because both go through the rows in the same order.
        size_t index = 0;
        // The flag is tested before Move, so the loop ends with the cursor on the matching row.
        // With the two tests swapped, the cursor would go one row further and the reads below
        // would describe the wrong type.
        while (!found && source.Move(DAZ_DIR_NEXT, 0))
        {
            auto const& row = source.GetRows()[index++];
            found = (row.DATA_TYPE == e.m_type) && (row.TYPE_NAME == kadro_wstring(e.m_name));
        }
        // Ends the test when nothing matched, because the cursor has then run past the last row
        // and the reads below would have no row to describe.
        ASSERT_TRUE(found) << e.m_name;
        EXPECT_EQ(e.m_sqlDataType, Number(source, DAZ_TAG_SQL_DATA_TYPE, SQL_SMALLINT)) << e.m_name;
        EXPECT_EQ(e.m_sub, Number(source, DAZ_TAG_SQL_DATETIME_SUB, SQL_SMALLINT)) << e.m_name;
        EXPECT_EQ(e.m_minScale, Number(source, DAZ_TAG_MINIMUM_SCALE, SQL_SMALLINT)) << e.m_name;
        EXPECT_EQ(e.m_maxScale, Number(source, DAZ_TAG_MAXIMUM_SCALE, SQL_SMALLINT)) << e.m_name;
        // The radix and the column size are read as 32 bits, the other columns as 16.
        EXPECT_EQ(e.m_radix, Number(source, DAZ_TAG_NUM_PREC_RADIX, SQL_INTEGER)) << e.m_name;
        EXPECT_EQ(e.m_unsigned, Number(source, DAZ_TAG_UNSIGNED_ATTRIBUTE, SQL_SMALLINT)) << e.m_name;
        EXPECT_EQ(e.m_unsigned, Number(source, DAZ_TAG_AUTO_UNIQUE_VALUE, SQL_SMALLINT)) << e.m_name;
        EXPECT_EQ(e.m_interval, Number(source, DAZ_TAG_INTERVAL_PRECISION, SQL_SMALLINT)) << e.m_name;
        EXPECT_EQ(e.m_size, Number(source, DAZ_TAG_COLUMN_SIZE, SQL_INTEGER)) << e.m_name;
        EXPECT_EQ("0", Number(source, DAZ_TAG_USER_DATA_TYPE, SQL_SMALLINT)) << e.m_name;
    }
}

// CREATE_PARAMS names what a type takes in parentheses, so that DDL written from it is accepted:
// the character types a length, the one numeric row precision and scale, every other row
// (bool, text and super included) NULL, whichever the switches.
TEST_F(TypeInfoSourceTest, CreateParamsOnlyWhereTheTypeTakesThem)
{
    // Names that take a length, whichever code they are listed under. A name not in this map is
    // expected to give NULL, unless its row has the code SQL_NUMERIC.
    std::map<std::string, std::string> const takes = {
        {"char", "max. length"},
        {"bpchar", "max. length"},
        {"nchar", "max. length"},
        {"character", "max. length"},
        {"varchar", "max. length"},
        {"nvarchar", "max. length"},
        {"character varying", "max. length"},
    };
    for (bool const on : {true, false})
    {
        ZEVSettings settings = TypeDefaults();
        settings.m_useUnicode = on;
        settings.m_boolsAsChar = on;
        settings.m_textAsLongVarchar = on;
        // The same flag also picks the ODBC version, so the two rounds cover the default list
        // under ODBC 3 and the list with the switches off under ODBC 2.
        DAROderEvevUvovazirIzirad const source(m_restrictions, on, settings, 0);
        for (auto const& row : source.GetRows())
        {
            std::string const name = row.TYPE_NAME.GetAsAnsiString(ENC_UTF_8);
            SCOPED_TRACE(std::to_string(row.DATA_TYPE) + " " + name + (on ? " on" : " off"));
            std::string expected = "NULL";
            // Decided by code and not by name: numeric is listed under 2 and again under 3, and
            // only the row under 2 takes precision and scale. The one under 3 is expected to give
            // NULL, like decimal.
            if (SQL_NUMERIC == row.DATA_TYPE)
            {
                expected = "precision, scale";
            }
            else if (takes.count(name) != 0)
            {
                expected = takes.at(name);
            }
            // A null is turned into the word NULL, so an empty string in its place would fail the
            // comparison.
            EXPECT_EQ(expected,
                      row.CREATE_PARAMS.IsNull() ? std::string("NULL") : row.CREATE_PARAMS.GetAsAnsiString(ENC_UTF_8));
        }
    }
}

// What SQLGetTypeInfo answers for one character code (the framework keeps the rows of that
// DATA_TYPE, in the source's order; DBI's type_info filters the whole list the same way): the
// character types first, under the code asked for, narrow or wide, whichever UseUnicode describes
// them as; bool (BoolsAsChar) and super after the types that map to the code exactly. A client
// that takes the first row for a text column gets a text type. SQL_DATA_TYPE equals DATA_TYPE on
// every row.
TEST_F(TypeInfoSourceTest, CharacterCodesAnswerTheCharacterTypesFirst)
{
    struct Case
    {
        bool m_useUnicode;
        bool m_boolsAsChar;
        int16_t m_requested;
        // The names expected under the requested code, in the order served.
        std::vector<std::string> m_names;
    };
    std::vector<std::string> const chars = {"bpchar", "char", "character", "nchar"};
    std::vector<std::string> const varchars = {"character varying", "nvarchar", "varchar"};
    std::vector<std::string> const varcharsThenBool = {"character varying", "nvarchar", "varchar", "bool", "boolean"};
    std::vector<std::string> const texts = {"text", "super"};
    // With Unicode off, nothing is listed under the wide codes, so asking for one gives an empty
    // list.
    std::vector<std::string> const none;
    // With Unicode on, the char and varchar names are listed under their narrow and wide codes
    // alike. Super has a single row: it follows text under the wide long code when Unicode is on
    // and under the narrow one when it is off. With BoolsAsChar off, bool leaves SQL_VARCHAR and
    // is the only name under SQL_BIT.
    Case const cases[] = {
        {true, true, SQL_CHAR, chars},           {true, true, SQL_VARCHAR, varcharsThenBool},
        {true, true, SQL_LONGVARCHAR, {"text"}}, {true, true, SQL_WCHAR, chars},
        {true, true, SQL_WVARCHAR, varchars},    {true, true, SQL_WLONGVARCHAR, texts},
        {true, false, SQL_VARCHAR, varchars},    {true, false, SQL_BIT, {"bool"}},
        {false, true, SQL_CHAR, chars},          {false, true, SQL_VARCHAR, varcharsThenBool},
        {false, true, SQL_LONGVARCHAR, texts},   {false, true, SQL_WCHAR, none},
        {false, true, SQL_WVARCHAR, none},       {false, true, SQL_WLONGVARCHAR, none},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE("UseUnicode " + std::to_string(c.m_useUnicode) + ", BoolsAsChar " +
                     std::to_string(c.m_boolsAsChar) + ", type " + std::to_string(c.m_requested));
        // m_textAsLongVarchar stays on from the defaults in all these cases.
        ZEVSettings settings = TypeDefaults();
        settings.m_useUnicode = c.m_useUnicode;
        settings.m_boolsAsChar = c.m_boolsAsChar;
        DAROderEvevUvovazirIzirad source(m_restrictions, true, settings, 0);
        std::vector<std::string> names;
        std::string const code = std::to_string(c.m_requested);
        // The index advances in the loop header so that it also moves on when a row is skipped by
        // continue. Otherwise the name read from GetRows would belong to another row than the code
        // read through the cursor.
        for (size_t index = 0; source.Move(DAZ_DIR_NEXT, 0); ++index)
        {
            if (Number(source, DAZ_TAG_DATA_TYPE, SQL_SMALLINT) != code)
            {
                continue;
            }
            names.push_back(source.GetRows()[index].TYPE_NAME.GetAsAnsiString(ENC_UTF_8));
            EXPECT_EQ(code, Number(source, DAZ_TAG_SQL_DATA_TYPE, SQL_SMALLINT)) << names.back();
        }
        // Compares order as well as content, so a bool row ahead of the varchar names would fail.
        EXPECT_EQ(c.m_names, names);
    }
}
