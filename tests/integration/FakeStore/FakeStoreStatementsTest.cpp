// Statements over the fake data store as an application sees them through unixODBC, iODBC and
// with the driver loaded directly: asynchronous execution, cancel, the state table, data at
// execution, parameter arrays, descriptors and the length units of the wide functions.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace KadroTest;

namespace
{
    enum class Loader
    {
        unixOdbc,
        iodbc,
        direct
    };

    struct LoaderCase
    {
        const char* name;
        Loader loader;
    };

    void PrintTo(const LoaderCase& in_case, std::ostream* out_stream)
    {
        *out_stream << in_case.name;
    }

    std::string Line(const CommandResult& in_run, const std::string& in_key)
    {
        const std::string prefix = "\n" + in_key + "=";
        const std::string text = "\n" + in_run.output;
        const size_t at = text.find(prefix);
        if (std::string::npos == at)
            return "<none>";
        const size_t start = at + prefix.size();
        return text.substr(start, text.find('\n', start) - start);
    }

    class FakeStoreStatementsTest : public ::testing::TestWithParam<LoaderCase>
    {
    protected:
        FakeStoreStatementsTest() : m_odbc("Kadro Fake Store", KADRO_FAKE_DRIVER) { m_odbc.AddDsn("KadroFake"); }

        CommandResult Run(const std::string& in_action, const std::string& in_scenario = "statements",
                          const std::string& in_version = "3") const
        {
            const Loader loader = GetParam().loader;
            std::vector<std::string> env = Loader::iodbc == loader ? m_odbc.IodbcEnv() : m_odbc.UnixOdbcEnv();
            for (const std::string& entry : HostProgramEnv())
                env.push_back(entry);
            env.push_back("KADRO_FAKE_SCENARIO=" + in_scenario);
            const std::string library = Loader::unixOdbc == loader ? "libodbc.so.2"
                                        : Loader::iodbc == loader  ? "libiodbc.so.2"
                                                                   : KADRO_FAKE_DRIVER;
            CommandResult run =
                RunCommand({KADRO_FAKE_STATEMENTS, library, "DSN=KadroFake", in_action, in_version}, env);
            EXPECT_EQ(0, run.exitCode) << run.output;
            EXPECT_EQ("0", Line(run, "connect")) << run.output;
            EXPECT_EQ("0", Line(run, "disconnect")) << run.output;
            EXPECT_EQ("0", Line(run, "free_env")) << run.output;
            return run;
        }

        /// Every key of the table has its expected line.
        static void ExpectLines(const CommandResult& in_run,
                                const std::vector<std::pair<std::string, std::string>>& in_expected)
        {
            for (const auto& entry : in_expected)
                EXPECT_EQ(entry.second, Line(in_run, entry.first)) << entry.first << "\n" << in_run.output;
        }

        bool IsIodbc() const { return Loader::iodbc == GetParam().loader; }

        /// iODBC answers the sequence errors it catches itself with the ODBC 2 code.
        std::string SequenceError() const { return IsIodbc() ? "-1|S1010" : "-1|HY010"; }

        OdbcRegistration m_odbc;
    };
}

// A slow execution with asynchronous execution on: the application polls, gets the result once,
// and the rows follow.
TEST_P(FakeStoreStatementsTest, AsynchronousExecutionIsPolledToItsResult)
{
    const CommandResult run = Run("async", "slow");
    ExpectLines(run, {{"asyncon", "0"},
                      {"polled", "yes"},
                      {"execute", "0"},
                      {"again", "-1|24000"},
                      {"fetchend", "100"},
                      {"rows", "3"}});
}

// SQLCancel from another thread ends a running execution with HY008.
TEST_P(FakeStoreStatementsTest, CancelFromAnotherThread)
{
    const CommandResult run = Run("cancelthread", "slow");
    ExpectLines(run, {{"execute", "-1|HY008"}, {"cancel", "0"}, {"close", "0"}});
}

TEST_P(FakeStoreStatementsTest, StateTable)
{
    const CommandResult run = Run("states");
    ExpectLines(run, {{"fetch_s1", SequenceError()},
                      {"execute_s1", SequenceError()},
                      {"getdata_s1", SequenceError()},
                      {"closecursor_s1", "-1|24000"},
                      {"prepare_update", "0"},
                      {"describecol_s2", "-1|07005"},
                      {"numresultcols_s2", "0"},
                      {"columns_s2", "0"},
                      {"fetch_s2", SequenceError()},
                      {"execute_update", "0"},
                      {"fetch_s4", "-1|24000"},
                      {"getdata_s4", "-1|24000"},
                      {"execdirect_select", "0"},
                      {"getdata_s5", "-1|24000"},
                      {"execdirect_s5", "-1|24000"},
                      {"prepare_s5", "-1|24000"},
                      {"fetch_s6", "0"},
                      {"getdata_s6", "0"},
                      {"value", "1"},
                      {"describecol_s6", "0"},
                      {"column2", "name|12|10"},
                      {"closecursor_s6", "0"},
                      {"closecursor_again", "-1|24000"}});
}

// Data at execution: SQLParamData hands back the bound token, pieces (one splitting a UTF-8
// character) make one value, and a cancel while data is needed (S8, S9, S10) ends the sequence
// and leaves the statement prepared.
TEST_P(FakeStoreStatementsTest, DataAtExecution)
{
    const CommandResult run = Run("dae");
    ExpectLines(run, {{"prepare", "0"},
                      {"execute", "99"},
                      {"putdata_early", IsIodbc() ? "<none>" : "-1|HY010"},
                      {"paramdata", "99"},
                      {"token", "bound"},
                      {"put1", "0"},
                      {"put2", "0"},
                      {"put3", "0"},
                      {"paramdata_end", "0"},
                      {"putdata_after", SequenceError()},
                      {"execute_again", "99"},
                      {"cancel_s8", "0"},
                      {"paramdata_cancelled", SequenceError()},
                      {"execute_third", "99"},
                      {"paramdata_third", "99"},
                      {"put_third", "0"},
                      {"cancel_s10", "0"},
                      {"putdata_cancelled", SequenceError()},
                      {"execute_fourth", "99"},
                      {"paramdata_fourth", "99"},
                      {"cancel_s9", "0"},
                      {"paramdata_after_s9", SequenceError()},
                      {"execute_fifth", "99"},
                      {"cancel_fifth", "0"},
                      {"free", "0"}});
}

// Five sets, the third ignored. SQLParamData answers the address of the row's own buffer (the
// fourth, for the bound pointer with the row's place); the count of
// processed sets names the set that needs data: the data store's set number for a character
// value it takes in pieces (the fourth row is its third set), the application's row for a value
// the driver collects itself. The ignored set is reported unused, a NULL indicator is taken as
// it is, and a default indicator reaches the data store.
TEST_P(FakeStoreStatementsTest, ParameterArrayWithAnIgnoredAndADataAtExecutionSet)
{
    const CommandResult run = Run("paramsets");
    ExpectLines(run, {{"execute", "99"},
                      {"paramdata", "99"},
                      {"token", "3"},
                      {"processed_at_need", "3"},
                      {"put", "0"},
                      {"paramdata_end", "0"},
                      {"processed", "5"},
                      {"statuses", "0|0|7|0|0"},
                      {"execute_all", "99"},
                      {"paramdata_all", "99"},
                      {"processed_at_need_all", "4"},
                      {"put_all", "0"},
                      {"paramdata_all_end", "0"},
                      {"execute_collected", "99"},
                      {"paramdata_collected", "99"},
                      {"token_collected", "3"},
                      {"processed_at_need_collected", "4"},
                      {"put_collected", "0"},
                      {"paramdata_collected_end", "0"},
                      {"statuses_collected", "0|0|7|0|0"},
                      {"execute_default", "0"}});
}

// Type, concise type and code move together: the code is set before the type names the
// family, a concise type sets both, and a record bound while inconsistent is refused.
TEST_P(FakeStoreStatementsTest, DescriptorFieldsStayConsistent)
{
    const CommandResult run = Run("descfields");
    ExpectLines(run, {{"alloc_desc", "0"},
                      {"type_datetime", "-1|HY021"},
                      {"data_ptr", "0"},
                      {"concise_date", "0"},
                      {"after_concise_date", "9|91|1"},
                      {"code_timestamp", "0"},
                      {"type_datetime2", "0"},
                      {"after_type_datetime", "9|93|3"},
                      {"data_ptr2", "0"},
                      {"after_concise_interval", "10|110|10"},
                      {"code_year", "0"},
                      {"type_interval", "0"},
                      {"after_type_interval", "10|101|1"},
                      {"code_zero", "0"},
                      {"data_ptr3", "-1|HY021"},
                      {"bad_concise", "-1|HY021"},
                      {"after_bad", "10|101|0"},
                      {"describecol_date", "0"},
                      {"date_type", "91|10"}});
}

// An ODBC 2 application sees the date column with the old code.
TEST_P(FakeStoreStatementsTest, AnOdbc2ApplicationSeesTheOldDateCode)
{
    const CommandResult run = Run("descfields", "statements", "2");
    ExpectLines(run, {{"describecol_date", "0"}, {"date_type", "9|10"}});
}

// Every kind into every other: the IRD refuses every copy (HY016) and stays as the result made
// it; application descriptors copy into each other, and the IRD into the IPD. (Copies between an
// application and an implementation descriptor carry the concise type over, which the other
// kind may not accept: those are not checked here.)
TEST_P(FakeStoreStatementsTest, CopyDescriptorBetweenEveryKind)
{
    const CommandResult run = Run("copydesc");
    const std::vector<std::string> kinds = {"ard", "apd", "ird", "ipd", "explicit"};
    const std::vector<std::string> applicationKinds = {"ard", "apd", "explicit"};
    for (const std::string& from : kinds)
        if (from != "ird")
        {
            EXPECT_EQ("-1|HY016", Line(run, "copy_" + from + "_ird")) << from << "\n" << run.output;
        }
    for (const std::string& from : applicationKinds)
        for (const std::string& to : applicationKinds)
            if (from != to)
            {
                EXPECT_EQ("0", Line(run, "copy_" + from + "_" + to)) << from << " " << to << "\n" << run.output;
            }
    ExpectLines(run, {{"copy_ird_ipd", "0"}, {"ird_count", "2"}, {"ird_type2", "12"}, {"fetch", "0"}});
}

// Row-wise and column-wise rowsets through a bind offset: the values land where the offset puts
// them and not one byte around them changes.
TEST_P(FakeStoreStatementsTest, BindOffsetsRowWiseAndColumnWise)
{
    const CommandResult run = Run("offsets");
    ExpectLines(run, {{"fetch_rows", "0"},
                      {"rowwise_fetched", "3"},
                      {"rowwise_canaries", "ok"},
                      {"fetch_cols", "0"},
                      {"colwise_fetched", "3"},
                      {"colwise_canaries", "ok"}});
    const std::vector<std::string> expected = {"1|4|alpha|5", "2|4|beta|4", "3|4|NULL|-1"};
    for (const char* key : {"rowwise", "colwise"})
    {
        std::vector<std::string> rows;
        const std::string prefix = std::string(key) + "=";
        size_t at = 0;
        while (std::string::npos != (at = run.output.find("\n" + prefix, at)))
        {
            at += prefix.size() + 1;
            rows.push_back(run.output.substr(at, run.output.find('\n', at) - at));
        }
        EXPECT_EQ(expected, rows) << key << "\n" << run.output;
    }
}

// An explicit descriptor serving two statements (one of them as both ARD and APD) is freed:
// each statement falls back to its own implicit descriptor and still runs.
TEST_P(FakeStoreStatementsTest, ExplicitDescriptorFreedWhileTwoStatementsUseIt)
{
    const CommandResult run = Run("freedesc");
    ExpectLines(run, {{"set_ard_first", "0"},
                      {"set_ard_second", "0"},
                      {"set_apd_second", "0"},
                      {"shared", "yes"},
                      {"free_desc", "0"},
                      {"first_ard", "implicit"},
                      {"second_apd", "implicit"},
                      {"second_ard", "implicit"},
                      {"execdirect_first", "0"},
                      {"fetch_first", "0"},
                      {"first_id", "-1"},
                      {"execdirect_second", "0"},
                      {"fetch_second", "0"},
                      {"free_first", "0"},
                      {"free_second", "0"}});
}

// Bytes for SQLColAttributeW and SQLGetDescFieldW, characters for the names of SQLDescribeColW
// and SQLGetDescRecW, in the manager's own wide unit: UTF-16 under unixODBC, UTF-32 under iODBC
// and, with no manager to tell, when loaded directly.
TEST_P(FakeStoreStatementsTest, WideLengthUnits)
{
    const CommandResult run = Run("widelengths");
    const std::string bytes = std::to_string(4 * (Loader::unixOdbc == GetParam().loader ? 2 : 4));
    ExpectLines(run, {{"colattributew", "0"},
                      {"colattributew_bytes", bytes},
                      {"describecolw", "0"},
                      {"describecolw_chars", "4"},
                      {"getdescfieldw", "0"},
                      {"getdescfieldw_bytes", bytes},
                      {"getdescrecw", "0"},
                      {"getdescrecw_chars", "4"},
                      {"describecolw_short", "1|01004"},
                      {"describecolw_short_chars", "4"}});
}

// A table-name limit of 8: a search pattern counts an escaped wildcard as one character, an
// identifier counts the escape too; NULL is no name when names are identifiers.
TEST_P(FakeStoreStatementsTest, CatalogArgumentChecks)
{
    const CommandResult run = Run("catalog");
    ExpectLines(run, {{"tables_fits", "0"},
                      {"tables_long", "-1|HY090"},
                      {"tables_escaped", "0"},
                      {"columns_long", "-1|HY090"},
                      {"tables_badlength", IsIodbc() ? "-1|S1090" : "-1|HY090"},
                      {"metadata_id", "0"},
                      {"columns_null_table", "-1|HY009"},
                      {"tables_identifier_long", "-1|HY090"}});
}

INSTANTIATE_TEST_SUITE_P(Loaders, FakeStoreStatementsTest,
                         ::testing::Values(LoaderCase{"unixODBC", Loader::unixOdbc}, LoaderCase{"iODBC", Loader::iodbc},
                                           LoaderCase{"direct", Loader::direct}),
                         [](const ::testing::TestParamInfo<LoaderCase>& in_info)
                         { return std::string(in_info.param.name); });
