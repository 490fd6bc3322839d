// What ordinary applications do with long text, the type list and zoned time stamps, against
// PostgreSQL behind the warehouse stand-in: a small C application (odbc_text_types) through
// unixODBC and iODBC, pyodbc and Perl DBI with DBD::ODBC through unixODBC. Long text sent in
// pieces with a column size smaller than the text is stored whole, and pyodbc reads long wide text
// back whole; DDL written from SQLGetTypeInfo's CREATE_PARAMS is accepted for every type the server
// knows (`super` included); a time stamp (a time) with a zone reads as text in the form of the
// timestamp (the time) it is described as; dates and timestamps read whatever DateStyle the
// application sets.

#include "../ProgramRuns.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <vector>

using namespace KadroTest;

namespace
{
    // Debian's Perl: DBD::ODBC is installed for it, not for another perl on PATH.
    const char* const PERL = "/usr/bin/perl";

    struct ManagerCase
    {
        const char* name;
        const char* library;
        bool iodbc;
        int unit; ///< bytes of the driver manager's SQLWCHAR
    };

    void PrintTo(const ManagerCase& in_case, std::ostream* out_stream)
    {
        *out_stream << in_case.name;
    }

    /// The type names of the driver's list that PostgreSQL does not know: the warehouse's spatial
    /// type, its spelling of nvarchar and the two spellings of the timestamps written without a
    /// blank in "timezone". DDL of every other name must run.
    const std::set<std::string> UNKNOWN_TO_POSTGRESQL = {"geometry", "nvarchar", "timestamp with timezone",
                                                         "timestamp without timezone"};

    /// Checks the "<DATA_TYPE>/<TYPE_NAME>" → "<rc>|<SQLSTATE>|<column>" facts of a DDL run: each
    /// of the 46 rows of the default list once, every known type accepted.
    void ExpectDdlAccepted(const std::map<std::string, std::string>& in_ddl, const std::string& in_output)
    {
        EXPECT_EQ(46u, in_ddl.size()) << in_output;
        for (const auto& row : in_ddl)
        {
            const std::string name = row.first.substr(row.first.find('/') + 1);
            SCOPED_TRACE(row.first + " = " + row.second);
            if (UNKNOWN_TO_POSTGRESQL.count(name) != 0)
                EXPECT_NE(0u, row.second.rfind("0|", 0));
            else
                EXPECT_EQ(0u, row.second.rfind("0|none|", 0)) << in_output;
        }
        // The columns as a table generator writes them.
        EXPECT_EQ("0|none|varchar(10)", in_ddl.at("-9/varchar"));
        EXPECT_EQ("0|none|numeric(10, 2)", in_ddl.at("2/numeric"));
        EXPECT_EQ("0|none|bool", in_ddl.at("12/bool"));
        EXPECT_EQ("0|none|text", in_ddl.at("-10/text"));
        EXPECT_EQ("0|none|super", in_ddl.at("-10/super"));
    }

    /// What SQLGetTypeInfo answers for each character type with the default settings (character
    /// types described wide, bool as SQL_VARCHAR), as "<TYPE_NAME>:<DATA_TYPE>:<SQL_DATA_TYPE>" in
    /// order: the character types first, under the code asked for; bool after varchar, super after
    /// text.
    const std::map<std::string, std::string> CHARACTER_TYPES = {
        {"SQL_CHAR", "bpchar:1:1,char:1:1,character:1:1,nchar:1:1"},
        {"SQL_VARCHAR", "character varying:12:12,nvarchar:12:12,varchar:12:12,bool:12:12,boolean:12:12"},
        {"SQL_LONGVARCHAR", "text:-1:-1"},
        {"SQL_WCHAR", "bpchar:-8:-8,char:-8:-8,character:-8:-8,nchar:-8:-8"},
        {"SQL_WVARCHAR", "character varying:-9:-9,nvarchar:-9:-9,varchar:-9:-9"},
        {"SQL_WLONGVARCHAR", "text:-10:-10,super:-10:-10"},
    };

    /// The strings bound whole with the size SQLDescribeParam reports (8190 for text and super,
    /// MaxVarchar for varchar), by "<column>/<characters>": each stored whole, but eleven characters
    /// in varchar(10), which the server refuses.
    const std::vector<std::pair<std::string, bool>> SIZED = {
        {"t/32000", true}, {"t/32760", true}, {"t/32761", true}, {"t/32767", true},
        {"t/32768", true}, {"t/40000", true}, {"s/32761", true}, {"s/40000", true},
        {"v/32767", true}, {"v/40000", true}, {"l/10", true},    {"l/11", false},
    };

    std::vector<std::string> Fields(const std::string& in_text)
    {
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t bar = in_text.find('|'); std::string::npos != bar; bar = in_text.find('|', start))
        {
            fields.push_back(in_text.substr(start, bar - start));
            start = bar + 1;
        }
        fields.push_back(in_text.substr(start));
        return fields;
    }

    /// Each "sizes/<type>" fact, "<COLUMN_SIZE>|<DECIMAL_DIGITS>|<BUFFER_LENGTH>|<CHAR_OCTET_LENGTH>=
    /// <size>|<digits>[|<octet length>|<SQL type>]": SQLColumns gives the described size and digits,
    /// NULL digits (in_null) for the approximate numbers, which are described with 0; money is
    /// DECIMAL(38, the session currency's 2 fraction digits). Where the octet length is known, a
    /// character column's BUFFER_LENGTH and CHAR_OCTET_LENGTH are it, and other columns have no
    /// CHAR_OCTET_LENGTH.
    void ExpectCatalogSizesAgree(const std::map<std::string, std::string>& in_sizes, const std::string& in_null,
                                 const std::string& in_output)
    {
        const std::set<std::string> approximate = {"float4", "real", "float8", "double precision", "float"};
        const std::set<std::string> character = {"1", "12", "-1", "-8", "-9", "-10"};
        EXPECT_GE(in_sizes.size(), 30u) << in_output;
        for (const auto& size : in_sizes)
        {
            const std::string& fact = size.second;
            const std::vector<std::string> catalog = Fields(fact.substr(0, fact.find('=')));
            const std::vector<std::string> described = Fields(fact.substr(fact.find('=') + 1));
            ASSERT_EQ(4u, catalog.size()) << fact;
            ASSERT_LE(2u, described.size()) << fact;
            EXPECT_EQ(described[0], catalog[0]) << size.first << ": " << fact;
            if (approximate.count(size.first))
            {
                EXPECT_EQ(in_null, catalog[1]) << size.first << ": " << fact;
                EXPECT_EQ("0", described[1]) << size.first << ": " << fact;
            }
            else
            {
                EXPECT_EQ(described[1], catalog[1]) << size.first << ": " << fact;
            }
            if (4u == described.size())
            {
                if (character.count(described[3]))
                {
                    EXPECT_EQ(described[2], catalog[2]) << size.first << ": " << fact;
                    EXPECT_EQ(described[2], catalog[3]) << size.first << ": " << fact;
                }
                else
                {
                    EXPECT_EQ(in_null, catalog[3]) << size.first << ": " << fact;
                }
            }
        }
        ASSERT_EQ(1u, in_sizes.count("money")) << in_output;
        EXPECT_EQ(0u, in_sizes.at("money").rfind("38|2", 0)) << in_sizes.at("money");
    }

    class TextAndTypesTest : public ::testing::TestWithParam<ManagerCase>
    {
    protected:
        void SetUp() override
        {
            const PgServer& pg = PgServer::Shared();
            ASSERT_TRUE(pg.HasStandin());
            m_odbc.AddDsn("KadroTextAndTypes",
                          {"Server=localhost", "Port=" + std::to_string(pg.StandinPort()), "Database=" + pg.Database(),
                           "SSLmode=verify-full", "SSLCertPath=" + pg.CaFile()});
        }

        CommandResult Run(const std::string& in_scenario, const std::vector<std::string>& in_env = {}) const
        {
            std::vector<std::string> env = GetParam().iodbc ? m_odbc.IodbcEnv() : m_odbc.UnixOdbcEnv();
            env.insert(env.end(), in_env.begin(), in_env.end());
            return RunCommand({KADRO_ODBC_TEXT_TYPES, GetParam().library,
                               "DSN=KadroTextAndTypes;UID=scram_user;PWD=scram-pass", std::to_string(GetParam().unit),
                               in_scenario},
                              env);
        }

        OdbcRegistration m_odbc;
    };
}

// 100,000 characters sent with SQLPutData in 1, 3 and 10 pieces, narrow and wide, with the
// ColumnSize 8190 that SQLDescribeParam reports for text: the column size limits nothing, the
// text is stored whole. The server compares the stored text with the text it builds itself.
TEST_P(TextAndTypesTest, LongTextInPiecesIsStoredWhole)
{
    const CommandResult run = Run("pieces");
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::map<std::string, std::string> pieces = ProgramFacts(run, "pieces/");
    for (const char* type : {"char", "wchar"})
        for (const char* count : {"1", "3", "10"})
        {
            const std::string key = std::string(type) + "/" + count;
            ASSERT_EQ(1u, pieces.count(key)) << key << "\n" << run.output;
            EXPECT_EQ("0|100000|t", pieces.at(key)) << key << "\n" << run.output;
        }
}

// A table of one column per SQLGetTypeInfo row, its CREATE_PARAMS filled in as a table generator
// does: every type PostgreSQL knows is accepted (bool, text and super take no parameters).
TEST_P(TextAndTypesTest, DdlWrittenFromTheTypeListIsAccepted)
{
    const CommandResult run = Run("typeinfo");
    ASSERT_EQ(0, run.exitCode) << run.output;
    ExpectDdlAccepted(ProgramFacts(run, "ddl/"), run.output);
}

// A timestamptz column is described as SQL_TYPE_TIMESTAMP and reads as text in that type's form:
// the session's local time without the offset (minutes today, seconds before 1900), the fraction
// when there is one and the era kept: the server's own text of the value as a timestamp. Read with
// SQLGetData and bound in a rowset, narrow and wide. A timetz column, SQL_TYPE_TIME, likewise.
TEST_P(TextAndTypesTest, ZonedTimestampsAndTimesReadAsTextWithoutTheirOffset)
{
    const CommandResult run = Run("timestamptz");
    ASSERT_EQ(0, run.exitCode) << run.output;
    // Rows spelled out here besides the server's own text: "tz/" timestamps, "tt/" times.
    const std::map<std::string, std::map<int, std::string>> kinds = {
        {"tz/",
         {{1, "2011-02-16 20:19:18"},
          {2, "2011-02-16 20:19:18.5"},
          {3, "2011-02-17 04:19:18.123456"},
          {5, "0044-03-15 17:53:28 BC"}}},
        {"tt/", {{2, "14:49:18.5"}}},
    };
    for (const auto& kind : kinds)
    {
        const std::map<std::string, std::string> values = ProgramFacts(run, kind.first);
        for (const char* road : {"getdata", "bound"})
            for (const char* type : {"char", "wchar"})
                for (int row = 1; row <= 5; ++row)
                {
                    const std::string key = std::string(road) + "/" + type + "/" + std::to_string(row);
                    ASSERT_EQ(1u, values.count(key)) << kind.first << key << "\n" << run.output;
                    const std::string fact = values.at(key);
                    const size_t bar = fact.find('|');
                    ASSERT_NE(std::string::npos, bar) << fact;
                    EXPECT_EQ(fact.substr(bar + 1), fact.substr(0, bar)) << kind.first << key;
                    if (kind.second.count(row) != 0)
                    {
                        EXPECT_EQ(kind.second.at(row), fact.substr(0, bar)) << kind.first << key;
                    }
                }
    }
}

// The DateStyles an application sets (SET DateStyle, or PGDATESTYLE in its environment) change
// the text the server writes dates and timestamps in; every value reads as the same date,
// timestamp (with time zone too) and time, read as its C type and as text (the ISO form, as under
// ISO), with SQLGetData and bound in a rowset (the block conversion): the server's own fields of
// each beside it, a year before the era and zones of minutes and seconds (Berlin in 1850) among
// them. Rows sent before another statement changes the DateStyle read in the style they were
// written in. A date the server wrote after the statement changed the DateStyle while it ran names
// its column and says that DateStyle is not ISO.
TEST_P(TextAndTypesTest, DatesAndTimestampsReadInTheReportedDateStyle)
{
    struct Style
    {
        std::string scenario;
        std::vector<std::string> env;
        std::string text; ///< the server's text of 2024-02-29 under it
    } const styles[] = {{"datestyle=German", {}, "29.02.2024"},
                        {"datestyle=SQL, DMY", {}, "29/02/2024"},
                        {"datestyle=env", {"PGDATESTYLE=Postgres, MDY"}, "02-29-2024"}};
    for (const Style& style : styles)
    {
        SCOPED_TRACE(style.scenario);
        const CommandResult run = Run(style.scenario, style.env);
        ASSERT_EQ(0, run.exitCode) << run.output;
        const std::map<std::string, std::string> facts = ProgramFacts(run, "ds/");
        ASSERT_EQ(1u, facts.count("style")) << run.output;
        EXPECT_EQ(style.text, facts.at("style"));
        ASSERT_EQ(1u, facts.count("oracle/1")) << run.output;
        EXPECT_EQ("2024-02-29 13:45:01.250000|2024-02-29 13:45:01.25|2024-02-29|13:45:01.25", facts.at("oracle/1"));
        EXPECT_EQ("-44-03-15 12:00:00.000000|0044-03-15 12:00:00 BC|0044-03-15 BC|12:00:00", facts.at("oracle/5"));
        for (int row = 1; row <= 5; ++row)
        {
            const std::vector<std::string> oracle = Fields(facts.at("oracle/" + std::to_string(row)));
            ASSERT_EQ(4u, oracle.size());
            // Typed: date, timestamp, timestamp with time zone, time (whole seconds); as text: the
            // ISO forms of the date and the timestamps, the time's own.
            const std::vector<std::string> expected = {oracle[0].substr(0, oracle[0].find(' ')),
                                                       oracle[0],
                                                       oracle[0],
                                                       oracle[3].substr(0, 8),
                                                       oracle[2],
                                                       oracle[1],
                                                       oracle[1],
                                                       oracle[3]};
            for (const char* road : {"getdata", "bound", "changed"})
            {
                const std::string key = std::string(road) + "/" + std::to_string(row);
                ASSERT_EQ(1u, facts.count(key)) << key << "\n" << run.output;
                EXPECT_EQ(expected, Fields(facts.at(key))) << key;
            }
        }
        for (const char* road : {"unread/getdata", "unread/bound"})
        {
            ASSERT_EQ(1u, facts.count(road)) << run.output;
            const std::string& fact = facts.at(road);
            EXPECT_EQ(0u, fact.rfind("-1|22007|", 0)) << fact;
            EXPECT_NE(std::string::npos, fact.find("'29.02.2024'")) << fact;
            EXPECT_NE(std::string::npos, fact.find("DateStyle is not ISO")) << fact;
        }
        EXPECT_NE(std::string::npos, facts.at("unread/getdata").find("column 2 (\"d\")")) << run.output;
        EXPECT_NE(std::string::npos, facts.at("unread/bound").find("column 2, row 1")) << run.output;
    }
}

// Bytes bound as SQL_C_BINARY are stored by the value and the SQL type they are bound with, never
// by the order of the calls: bound before SQLPrepare (its IPD populated from the server or not),
// after it, or executed directly. As SQL_VARBINARY they are bytes: a date or timestamp column
// refuses them (the server's 42804) and a text column holds the server's text of them; as
// SQL_TYPE_DATE or SQL_TYPE_TIMESTAMP they are the image of the ODBC structure, 22003 for any
// other length. A prepared statement the server refused bytes for takes a date next.
TEST_P(TextAndTypesTest, BytesAreStoredByTheirBoundTypesWhateverTheOrder)
{
    const CommandResult run = Run("bytes");
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::map<std::string, std::string> facts = ProgramFacts(run, "bytes/");
    const std::map<std::string, std::string> expected = {
        {"varbinary/date", "-1|42804|none"},
        {"varbinary/timestamp", "-1|42804|none"},
        {"varbinary/text", "0|none|\\x0102"},
        {"date/short", "-1|22003|none"},
        {"date/image", "0|none|2024-02-29"},
        {"timestamp/short", "-1|22003|none"},
        {"timestamp/image", "0|none|2024-02-29 13:45:01.5"},
        {"timestamp/image/date", "0|none|2024-02-29"},
    };
    EXPECT_EQ(expected.size() * 4 + 3, facts.size()) << run.output;
    for (const auto& c : expected)
        for (const char* road : {"before", "noipd", "after", "direct"})
        {
            const std::string key = c.first + "/" + road;
            ASSERT_EQ(1u, facts.count(key)) << key << "\n" << run.output;
            EXPECT_EQ(c.second, facts.at(key)) << key;
        }
    // The refusal changes nothing the statement's next execution reads: a date goes in.
    for (const char* road : {"before", "noipd", "after"})
    {
        const std::string key = std::string("again/") + road;
        ASSERT_EQ(1u, facts.count(key)) << key << "\n" << run.output;
        EXPECT_EQ("-1|42804|0|none|2024-02-29", facts.at(key)) << key;
    }
}

// SQLGetTypeInfo of each narrow and wide character type answers the character types first, under
// the code asked for; a column of the type DBI's type_info([SQL_VARCHAR, SQL_CHAR, SQL_WVARCHAR,
// SQL_WCHAR]) picks stores and reads 'foo' (bool was picked, and refused it with 22P02).
TEST_P(TextAndTypesTest, CharacterTypesAnswerTheCharacterTypesFirst)
{
    const CommandResult run = Run("typesfor");
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::map<std::string, std::string> types = ProgramFacts(run, "types/");
    for (const auto& type : CHARACTER_TYPES)
    {
        ASSERT_EQ(1u, types.count(type.first)) << type.first << "\n" << run.output;
        EXPECT_EQ(type.second, types.at(type.first)) << type.first;
    }
    const std::map<std::string, std::string> facts = ProgramFacts(run, "");
    ASSERT_EQ(1u, facts.count("typetable")) << run.output;
    EXPECT_EQ("character varying(10)|0|none|foo", facts.at("typetable")) << run.output;
}

// Strings of 32,000 to 40,000 characters bound whole (ASCII: as many bytes) with the SQL type and
// size SQLDescribeParam reports, narrow and wide: the column size limits nothing the server takes
// (text, super, varchar); only the server refuses what does not fit its column, with 22001.
TEST_P(TextAndTypesTest, StringsBoundWholeWithTheDescribedSize)
{
    const CommandResult run = Run("sized");
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::map<std::string, std::string> sized = ProgramFacts(run, "sized/");
    for (const char* type : {"char", "wchar"})
        for (const auto& c : SIZED)
        {
            const std::string column = c.first.substr(0, c.first.find('/'));
            const std::string length = c.first.substr(c.first.find('/') + 1);
            const std::string key = column + "/" + type + "/" + length;
            ASSERT_EQ(1u, sized.count(key)) << key << "\n" << run.output;
            const std::string expected = c.second ? "0|none|" + length + "|" : "-1|22001|none|";
            EXPECT_EQ(0u, sized.at(key).rfind(expected, 0)) << key << " = " << sized.at(key) << "\n" << run.output;
        }
}

// SQLColumns and SQLDescribeCol agree on every type of the type list, with and without a type
// modifier.
TEST_P(TextAndTypesTest, CatalogSizesAgreeWithTheDescribedColumn)
{
    const CommandResult run = Run("sizes");
    ASSERT_EQ(0, run.exitCode) << run.output;
    ExpectCatalogSizesAgree(ProgramFacts(run, "sizes/"), "NULL", run.output);
}

INSTANTIATE_TEST_SUITE_P(DriverManagers, TextAndTypesTest,
                         ::testing::Values(ManagerCase{"unixODBC", "libodbc.so.2", false, 2},
                                           ManagerCase{"iODBC", "libiodbc.so.2", true, 4}),
                         [](const ::testing::TestParamInfo<ManagerCase>& in_info)
                         { return std::string(in_info.param.name); });

namespace
{
    /// A script run with the DSN's connection string (and the part of it to run, with its
    /// arguments) through unixODBC, in_env added to its environment.
    CommandResult RunScript(const char* in_interpreter, const char* in_script, const char* in_part = nullptr,
                            const std::vector<std::string>& in_arguments = {},
                            const std::vector<std::string>& in_env = {})
    {
        const PgServer& pg = PgServer::Shared();
        OdbcRegistration odbc;
        odbc.AddDsn("KadroTextAndTypes",
                    {"Server=localhost", "Port=" + std::to_string(pg.StandinPort()), "Database=" + pg.Database(),
                     "SSLmode=verify-full", "SSLCertPath=" + pg.CaFile()});
        std::vector<std::string> env = odbc.UnixOdbcEnv();
        for (const std::string& entry : HostProgramEnv())
            env.push_back(entry);
        std::vector<std::string> argv = {in_interpreter, in_script,
                                         "DSN=KadroTextAndTypes;UID=scram_user;PWD=scram-pass"};
        if (nullptr != in_part)
            argv.push_back(in_part);
        argv.insert(argv.end(), in_arguments.begin(), in_arguments.end());
        env.insert(env.end(), in_env.begin(), in_env.end());
        return RunCommand(argv, env);
    }
}

// pyodbc: a column size given with setinputsizes, and a value longer than pyodbc binds whole, which
// it sends in pieces; long values with characters beyond U+FFFF read back whole as wide text, also
// where a surrogate pair straddles the end of a part. CREATE TABLE from getTypeInfo's rows.
TEST(PyodbcTextAndTypesTest, LongTextAndTheTypeList)
{
    const CommandResult run = RunScript(PYTHON, KADRO_PYODBC_TEXT_TYPES);
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::map<std::string, std::string> facts = ProgramFacts(run, "");
    ASSERT_EQ(1u, facts.count("setinputsizes")) << run.output;
    EXPECT_EQ("100000|t", facts.at("setinputsizes")) << run.output;
    const std::map<std::string, std::string> wide = ProgramFacts(run, "wide/");
    EXPECT_EQ((std::map<std::string, std::string>{{"pair", "2048|t"}, {"emoji", "300000|t"}}), wide) << run.output;
    ExpectDdlAccepted(ProgramFacts(run, "ddl/"), run.output);
    EXPECT_NE(std::string::npos, run.output.find("\nclosed")) << run.output;
}

// pyodbc reads dates, timestamps (with time zone too) and times as the values they are whatever
// DateStyle the application sets (SET DateStyle, PGDATESTYLE), also under a time zone given as a
// POSIX offset (whose zone abbreviation is empty), and sends dates and datetimes that read back the
// same; a date written after the statement changed the DateStyle while it ran is 22007, which says
// that DateStyle is not ISO.
TEST(PyodbcTextAndTypesTest, DatesAndTimestampsReadInTheReportedDateStyle)
{
    struct Style
    {
        std::string set;
        std::vector<std::string> env;
        std::string text; ///< the server's text of 2024-02-29 under it
    } const styles[] = {{"German", {}, "29.02.2024"},
                        {"SQL, DMY", {}, "29/02/2024"},
                        {"env", {"PGDATESTYLE=Postgres, MDY"}, "02-29-2024"}};
    for (const Style& style : styles)
    {
        SCOPED_TRACE(style.set);
        const CommandResult run = RunScript(PYTHON, KADRO_PYODBC_TEXT_TYPES, "datestyle", {style.set}, style.env);
        ASSERT_EQ(0, run.exitCode) << run.output;
        const std::map<std::string, std::string> facts = ProgramFacts(run, "ds/");
        ASSERT_EQ(1u, facts.count("style")) << run.output;
        EXPECT_EQ(style.text, facts.at("style"));
        for (const char* key : {"1", "2", "3", "4", "params", "posix+05:30", "posix-03:30"})
        {
            ASSERT_EQ(1u, facts.count(key)) << key << "\n" << run.output;
            EXPECT_EQ(0u, facts.at(key).rfind("t|", 0)) << key << ": " << facts.at(key);
        }
        EXPECT_EQ("22007|t", facts.at("unread")) << run.output;
        EXPECT_NE(std::string::npos, run.output.find("\nclosed")) << run.output;
    }
}

// SQLColumns (without a schema, and given the table's schema: another query) and the described
// column agree on every type of the type list, with and without a type modifier: COLUMN_SIZE and DECIMAL_DIGITS are the
// described size and digits (NULL digits for the approximate numbers, whose described digits are 0).
TEST(PyodbcTextAndTypesTest, CatalogSizesAgreeWithTheDescribedColumn)
{
    const CommandResult run = RunScript(PYTHON, KADRO_PYODBC_TEXT_TYPES, "sizes");
    ASSERT_EQ(0, run.exitCode) << run.output;
    ExpectCatalogSizesAgree(ProgramFacts(run, "sizes/"), "None", run.output);
    ExpectCatalogSizesAgree(ProgramFacts(run, "schema/"), "None", run.output);
    EXPECT_NE(std::string::npos, run.output.find("\nclosed")) << run.output;
}

// Perl DBI with DBD::ODBC: a string over 32 KB goes in pieces with the size SQLDescribeParam
// reports; every column is read as SQL_C_CHAR, a timestamptz one too; DDL from type_info_all.
TEST(PerlDbiTextAndTypesTest, LongTextZonedTimestampsAndTheTypeList)
{
    const CommandResult run = RunScript(PERL, KADRO_PERL_TEXT_TYPES);
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::map<std::string, std::string> facts = ProgramFacts(run, "");
    ASSERT_EQ(1u, facts.count("insert")) << run.output;
    EXPECT_EQ("100000|t", facts.at("insert")) << run.output;
    ASSERT_EQ(1u, facts.count("timestamptz")) << run.output;
    EXPECT_EQ("2011-02-16 20:19:18|2011-02-16 20:19:18.5", facts.at("timestamptz")) << run.output;
    ExpectDdlAccepted(ProgramFacts(run, "ddl/"), run.output);
    EXPECT_NE(std::string::npos, run.output.find("\nclosed")) << run.output;
}

// Perl DBI with DBD::ODBC: type_info (which filters type_info_all) and SQLGetTypeInfo of each
// character type answer the character types first; the column type_info([SQL_VARCHAR, SQL_CHAR,
// SQL_WVARCHAR, SQL_WCHAR]) picks stores 'foo'; strings under 32 KB, which DBD::ODBC binds whole
// with the size SQLDescribeParam reports, and longer ones, which it sends in pieces, are stored
// whole; varchar(10) refuses eleven characters with the server's 22001.
TEST(PerlDbiTextAndTypesTest, CharacterTypesAndStringsOfTheDescribedSize)
{
    const CommandResult run = RunScript(PERL, KADRO_PERL_TEXT_TYPES, "types");
    ASSERT_EQ(0, run.exitCode) << run.output;
    for (const char* prefix : {"types/", "gettypeinfo/"})
    {
        const std::map<std::string, std::string> types = ProgramFacts(run, prefix);
        for (const auto& type : CHARACTER_TYPES)
        {
            ASSERT_EQ(1u, types.count(type.first)) << prefix << type.first << "\n" << run.output;
            EXPECT_EQ(type.second, types.at(type.first)) << prefix << type.first;
        }
    }
    const std::map<std::string, std::string> facts = ProgramFacts(run, "");
    ASSERT_EQ(1u, facts.count("typetable")) << run.output;
    EXPECT_EQ("character varying(10)|none|foo", facts.at("typetable")) << run.output;
    const std::map<std::string, std::string> sized = ProgramFacts(run, "sized/");
    for (const auto& c : SIZED)
    {
        ASSERT_EQ(1u, sized.count(c.first)) << c.first << "\n" << run.output;
        const std::string length = c.first.substr(c.first.find('/') + 1);
        EXPECT_EQ(c.second ? "none|" + length : "22001|none", sized.at(c.first)) << c.first << "\n" << run.output;
    }
}

// Perl DBI with DBD::ODBC: a prepared SELECT * run again after its table gained a column shows the
// columns of its first execution (DBD::ODBC keeps them; the driver describes the new ones), and
// all of them with odbc_force_rebind on, as the README says beside its Perl example.
TEST(PerlDbiTextAndTypesTest, APreparedSelectSeesAnAddedColumnWithForceRebind)
{
    const CommandResult run = RunScript(PERL, KADRO_PERL_TEXT_TYPES, "rebind");
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::map<std::string, std::string> facts = ProgramFacts(run, "rebind/");
    ASSERT_EQ(2u, facts.size()) << run.output;
    EXPECT_EQ("1|1|1", facts.at("plain")) << run.output;
    EXPECT_EQ("1|2|1,2", facts.at("forced")) << run.output;
}
