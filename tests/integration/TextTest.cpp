// Text through unixODBC and iODBC with a small C application (odbc_text): wide and narrow values
// read with SQLGetData in parts too small for a character and as applications read long values,
// bound wide columns too small for their characters, and statement texts and parameters that are
// not text.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>

using namespace KadroTest;

namespace
{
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

    /// The records printed right after the line "<step>=".
    std::vector<std::string> DiagsAfter(const CommandResult& in_run, const std::string& in_step)
    {
        std::istringstream lines(in_run.output);
        std::vector<std::string> records;
        bool inStep = false;
        for (std::string line; std::getline(lines, line);)
        {
            if (!inStep)
            {
                inStep = (0 == line.rfind(in_step + "=", 0));
                continue;
            }
            if (0 != line.rfind("diag=", 0))
                break;
            records.push_back(line.substr(5));
        }
        return records;
    }

    class TextTest : public ::testing::TestWithParam<ManagerCase>
    {
    protected:
        void SetUp() override
        {
            const PgServer& pg = PgServer::Shared();
            ASSERT_TRUE(pg.HasStandin());
            m_odbc.AddDsn("KadroText",
                          {"Server=localhost", "Port=" + std::to_string(pg.StandinPort()), "Database=" + pg.Database(),
                           "SSLmode=verify-full", "SSLCertPath=" + pg.CaFile()});
        }

        CommandResult Run(std::vector<std::string> in_arguments) const
        {
            std::vector<std::string> argv = {KADRO_ODBC_TEXT, GetParam().library,
                                             "DSN=KadroText;UID=scram_user;PWD=scram-pass",
                                             std::to_string(GetParam().unit)};
            argv.insert(argv.end(), in_arguments.begin(), in_arguments.end());
            return RunCommand(argv, GetParam().iodbc ? m_odbc.IodbcEnv() : m_odbc.UnixOdbcEnv());
        }

        /// The one record after a step: its SQLSTATE and that its message holds the text.
        static void ExpectRefusal(const CommandResult& in_run, const std::string& in_step, const std::string& in_state,
                                  const std::string& in_text)
        {
            SCOPED_TRACE(in_step);
            EXPECT_EQ("-1", OutputValue(in_run, in_step)) << in_run.output;
            const std::vector<std::string> records = DiagsAfter(in_run, in_step);
            ASSERT_FALSE(records.empty()) << in_run.output;
            EXPECT_EQ(in_state, records[0].substr(0, 5)) << in_run.output;
            EXPECT_NE(std::string::npos, records[0].find(in_text)) << records[0];
        }

        OdbcRegistration m_odbc;
    };
}

// 'a', U+1F600, 'b' read as SQL_C_WCHAR: a part fills the buffer in code units, so a UTF-16 buffer
// with room for one unit takes half of the surrogate pair and the next part the other half;
// nothing is refused. A UTF-32 driver manager's unit is the whole character. Narrow UTF-8 in
// one-byte parts moves on every call.
TEST_P(TextTest, GetDataInPartsFillsTheBufferInCodeUnits)
{
    struct Expected
    {
        int buffer;
        std::vector<std::string> parts;
    };
    const std::vector<Expected> cases =
        (2 == GetParam().unit) ? std::vector<Expected>{{4, {"1|-4|0061", "1|-4|D83D", "1|-4|DE00", "0|2|0062", "100"}},
                                                       {5, {"1|-4|0061", "1|-4|D83D", "1|-4|DE00", "0|2|0062", "100"}},
                                                       {6, {"1|-4|0061 D83D", "0|4|DE00 0062", "100"}}}
                               : std::vector<Expected>{{8, {"1|-4|0061", "1|-4|1F600", "0|4|0062", "100"}},
                                                       {9, {"1|-4|0061", "1|-4|1F600", "0|4|0062", "100"}}};
    for (const Expected& c : cases)
    {
        SCOPED_TRACE("buffer of " + std::to_string(c.buffer));
        const CommandResult run = Run({"parts", std::to_string(c.buffer)});
        EXPECT_EQ(0, run.exitCode) << run.output;
        EXPECT_EQ(c.parts, OutputValues(run, "part")) << run.output;
        EXPECT_EQ("C3A9E282AC|5", OutputValue(run, "narrow")) << run.output;
        EXPECT_EQ("100", OutputValue(run, "narrowend")) << run.output;
    }
}

// Long wide values read as applications (pyodbc among them) read them: a truncated part is taken
// as BufferLength less the terminator. A surrogate pair across the end of a part once made the
// part a unit short, so the terminator came back as a U+0000 in the value.
TEST_P(TextTest, ApplicationsReadLongWideValuesWhole)
{
    const long unit = GetParam().unit;
    const long buffer = 4096;
    const long room = buffer / unit - 1;
    struct Value
    {
        long a; ///< 'a' first
        long e; ///< then U+1F600
    } const values[] = {{2046, 1}, {0, 300000}};
    for (const Value& v : values)
    {
        SCOPED_TRACE(std::to_string(v.a) + " a, " + std::to_string(v.e) + " U+1F600");
        const CommandResult run = Run({"app", std::to_string(buffer), std::to_string(v.a), std::to_string(v.e)});
        EXPECT_EQ(0, run.exitCode) << run.output;
        const long units = v.a + v.e * (4 / unit) + 1;
        const long parts = (units + room - 1) / room;
        EXPECT_EQ(std::to_string(parts) + "|" + std::to_string(units) + "|-1", OutputValue(run, "app")) << run.output;
        EXPECT_EQ("100", OutputValue(run, "append")) << run.output;
    }
}

// Bound SQL_C_WCHAR columns too small for the value get 01004, the whole length and a buffer
// filled in code units: 4 bytes of UTF-16 hold half of U+1F600 and the terminator; a rowset's
// rows of 6 bytes hold 'a' and half of the pair. A UTF-32 buffer holds whole units only.
TEST_P(TextTest, BoundWideColumnsTooSmallAreFilledInCodeUnits)
{
    const CommandResult run = Run({"bound"});
    EXPECT_EQ(0, run.exitCode) << run.output;
    const bool utf16 = (2 == GetParam().unit);
    for (const char* fetch : {"fetch", "fetchrows"})
    {
        EXPECT_EQ("1", OutputValue(run, fetch)) << run.output;
        const std::vector<std::string> records = DiagsAfter(run, fetch);
        ASSERT_FALSE(records.empty()) << run.output;
        EXPECT_EQ("01004", records[0].substr(0, 5));
    }
    const std::string untouched8 = "ABABABABABABABAB";
    EXPECT_EQ(utf16 ? "4|3DD80000" + untouched8 : "4|00000000" + untouched8, OutputValue(run, "bound")) << run.output;
    EXPECT_EQ("2", OutputValue(run, "fetched")) << run.output;
    const std::string row = utf16 ? "6|61003DD80000" : "8|00000000ABAB";
    EXPECT_EQ((std::vector<std::string>{row, row}), OutputValues(run, "row")) << run.output;
}

// Statement texts that are not text are refused with 22021 naming where, parameters with 22018;
// nothing reaches the server as U+FFFD, and the statement goes on with good text.
TEST_P(TextTest, TextThatIsNotTextIsRefusedWhereItStands)
{
    const CommandResult run = Run({"badtext"});
    EXPECT_EQ(0, run.exitCode) << run.output;
    const bool utf32 = (4 == GetParam().unit);
    if (!GetParam().iodbc)
    {
        // iODBC hands the driver ANSI statement text as wide text it converted itself; what it
        // makes of invalid UTF-8 is its own, and the driver then checks wide text.
        ExpectRefusal(run, "execa", "22021", "byte 12 (0xC3)");
        ExpectRefusal(run, "prepa", "22021", "byte 11 (0xED)");
    }
    ExpectRefusal(run, "execw", "22021", utf32 ? "0xD83D at code unit 9" : "U+D83D, at code unit 9");
    ExpectRefusal(run, "prepw", "22021", utf32 ? "0xD83D at code unit 9" : "U+D83D, at code unit 9");
    if (utf32)
        ExpectRefusal(run, "execw32", "22021", "0x110000 at code unit 9");
    EXPECT_EQ("0", OutputValue(run, "execgood")) << run.output;
    ExpectRefusal(run, "paramchar", "22018", "byte 3 (0xC3)");
    ExpectRefusal(run, "paramwchar", "22018", utf32 ? "0xDE00 at code unit 3" : "U+DE00, at code unit 3");
    EXPECT_EQ("0", OutputValue(run, "paramgood")) << run.output;
    std::vector<std::string> values = {"F09F9880", "6F6BF09F9880"};
    if (!utf32)
    {
        EXPECT_EQ("0", OutputValue(run, "put1")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "put2")) << run.output;
        EXPECT_EQ("0", OutputValue(run, "paramdataend")) << run.output;
        values.push_back("F09F9880");
        EXPECT_EQ("0", OutputValue(run, "putbad")) << run.output;
        ExpectRefusal(run, "paramdatabad", "22018", "U+D83D, at code unit 1");
    }
    values.push_back("66696E65");
    EXPECT_EQ(values, OutputValues(run, "value")) << run.output;
}

INSTANTIATE_TEST_SUITE_P(DriverManagers, TextTest,
                         ::testing::Values(ManagerCase{"unixODBC", "libodbc.so.2", false, 2},
                                           ManagerCase{"iODBC", "libiodbc.so.2", true, 4}),
                         [](const ::testing::TestParamInfo<ManagerCase>& in_info)
                         { return std::string(in_info.param.name); });
