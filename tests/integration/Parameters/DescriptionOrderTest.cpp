// A prepared statement's description asked in every order: a small C application (odbc_describe)
// through unixODBC and iODBC against PostgreSQL behind the warehouse stand-in makes each call that
// describes first, then every one, before and after an execution, after SQLMoreResults and after
// SQLCloseCursor. Whichever call comes first, every answer is the same.

#include "../ProgramRuns.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace KadroTest;

namespace
{
    /// The calls in the order the program makes them after the first.
    const std::vector<std::string> DESCRIBING_CALLS = {"numparams",   "describeparam", "ipdtype",
                                                       "ipdcount",    "copydesc",      "numresultcols",
                                                       "describecol", "colattribute",  "irdcount"};

    /// What one text answers, whichever call came first: each call's answer (in DESCRIBING_CALLS
    /// order) after each step, and the steps' own answers.
    struct TextAnswers
    {
        const char* text;
        std::map<std::string, std::vector<std::string>> calls;
        std::map<std::string, std::string> steps;
    };

    /// SQLDescribeParam gives the server's type of the marker before and after the bigint value is
    /// bound, the IPD's record the bound type once it is bound (SQLBindParameter writes it). The
    /// columns are the prepared statement's while no result is current and the result's while its
    /// cursor is open: VALUES' column, described as text, is the bigint the bound value makes it, as
    /// the same text run fresh with that value gives. S4 refuses SQLDescribeParam (HY010) and
    /// SQLDescribeCol (24000); a statement that returns no rows is no cursor specification (07005),
    /// and its IRD counts 0 columns.
    const std::vector<TextAnswers> DESCRIBING_ANSWERS = {
        {"select",
         {{"prepared", {"1", "4", "4", "1", "4", "2", "4", "4", "2"}},
          {"run", {"1", "-1:HY010", "-5", "1", "-5", "2", "4", "4", "2"}},
          {"ended", {"1", "4", "-5", "1", "-5", "2", "4", "4", "2"}},
          {"closed", {"1", "4", "-5", "1", "-5", "2", "4", "4", "2"}}},
         {{"bind", "0"}, {"execute", "0"}, {"fetch", "1"}, {"more", "nodata"}, {"again", "0"}, {"close", "0"}}},
        {"values",
         {{"prepared", {"1", "-10", "-10", "1", "-10", "2", "-10", "-10", "2"}},
          {"run", {"1", "-1:HY010", "-5", "1", "-5", "2", "-5", "-5", "2"}},
          {"ended", {"1", "-10", "-5", "1", "-5", "2", "-10", "-10", "2"}},
          {"closed", {"1", "-10", "-5", "1", "-5", "2", "-10", "-10", "2"}}},
         {{"bind", "0"}, {"execute", "0"}, {"fetch", "1"}, {"more", "nodata"}, {"again", "0"}, {"close", "0"}}},
        {"cast",
         {{"prepared", {"1", "4", "4", "1", "4", "1", "4", "4", "1"}},
          {"run", {"1", "-1:HY010", "-5", "1", "-5", "1", "4", "4", "1"}},
          {"ended", {"1", "4", "-5", "1", "-5", "1", "4", "4", "1"}},
          {"closed", {"1", "4", "-5", "1", "-5", "1", "4", "4", "1"}}},
         {{"bind", "0"}, {"execute", "0"}, {"fetch", "1"}, {"more", "nodata"}, {"again", "0"}, {"close", "0"}}},
        {"into",
         {{"prepared", {"1", "4", "4", "1", "4", "0", "-1:07005", "-1:07005", "0"}},
          {"run", {"1", "-1:HY010", "-5", "1", "-5", "0", "-1:24000", "-1:07005", "0"}},
          {"ended", {"1", "4", "-5", "1", "-5", "0", "-1:07005", "-1:07005", "0"}},
          {"closed", {"1", "-1:HY010", "-5", "1", "-5", "0", "-1:24000", "-1:07005", "0"}}},
         {{"bind", "0"},
          {"execute", "0"},
          {"fetch", "-1:24000"},
          {"more", "nodata"},
          {"again", "0"},
          {"close", "-1:24000"}}},
        {"insert",
         {{"prepared", {"1", "4", "4", "1", "4", "0", "-1:07005", "-1:07005", "0"}},
          {"run", {"1", "-1:HY010", "-5", "1", "-5", "0", "-1:24000", "-1:07005", "0"}},
          {"ended", {"1", "4", "-5", "1", "-5", "0", "-1:07005", "-1:07005", "0"}},
          {"closed", {"1", "-1:HY010", "-5", "1", "-5", "0", "-1:24000", "-1:07005", "0"}}},
         {{"bind", "0"},
          {"execute", "0"},
          {"fetch", "-1:24000"},
          {"more", "nodata"},
          {"again", "0"},
          {"close", "-1:24000"}}},
        {"domain",
         {{"prepared", {"1", "4", "4", "1", "4", "1", "4", "4", "1"}},
          {"run", {"1", "-1:HY010", "-5", "1", "-5", "1", "4", "4", "1"}},
          {"ended", {"1", "4", "-5", "1", "-5", "1", "4", "4", "1"}},
          {"closed", {"1", "4", "-5", "1", "-5", "1", "4", "4", "1"}}},
         {{"bind", "0"}, {"execute", "0"}, {"fetch", "0"}, {"more", "nodata"}, {"again", "0"}, {"close", "0"}}},
    };

    class DescriptionOrderTest : public ::testing::TestWithParam<DriverManagerCase>
    {
    protected:
        void SetUp() override
        {
            const PgServer& pg = PgServer::Shared();
            ASSERT_TRUE(pg.HasStandin());
            m_odbc.AddDsn("KadroDescribe",
                          {"Server=localhost", "Port=" + std::to_string(pg.StandinPort()), "Database=" + pg.Database(),
                           "SSLmode=verify-full", "SSLCertPath=" + pg.CaFile()});
        }

        CommandResult Run(const std::string& in_scenario) const
        {
            return RunCommand({KADRO_ODBC_DESCRIBE, GetParam().library,
                               "DSN=KadroDescribe;UID=scram_user;PWD=scram-pass;", in_scenario},
                              GetParam().iodbc ? m_odbc.IodbcEnv() : m_odbc.UnixOdbcEnv());
        }

        OdbcRegistration m_odbc;
    };
}

namespace
{
    /// The facts of one walk of a text's statement: in_first the call made first (its answer
    /// in_firstAnswer), in_prepared every call's answer before the execution, the rest the text's.
    /// in_prepared empty: the walk asks nothing before its execution.
    void ExpectWalk(const std::map<std::string, std::string>& in_facts, const TextAnswers& in_text,
                    const std::string& in_first, const std::string& in_firstAnswer,
                    const std::vector<std::string>& in_prepared)
    {
        SCOPED_TRACE(std::string(in_text.text) + ", " + in_first + " first");
        const std::string prefix = std::string(in_text.text) + "/" + in_first + "/";
        std::map<std::string, std::string> expected;
        expected[prefix + "first"] = in_firstAnswer;
        for (const auto& step : in_text.calls)
        {
            if (("prepared" == step.first) && in_prepared.empty())
                continue;
            const std::vector<std::string>& answers = ("prepared" == step.first) ? in_prepared : step.second;
            for (size_t c = 0; c < DESCRIBING_CALLS.size(); ++c)
                expected[prefix + step.first + "/" + DESCRIBING_CALLS[c]] = answers[c];
        }
        for (const auto& step : in_text.steps)
            expected[prefix + step.first] = step.second;
        std::map<std::string, std::string> got;
        for (const auto& fact : expected)
        {
            const auto found = in_facts.find(fact.first);
            got[fact.first] = (in_facts.end() == found) ? "<missing>" : found->second;
        }
        EXPECT_EQ(expected, got);
    }
}

// Each call that describes made first (SQLNumParams, SQLDescribeParam, an IPD field, the IPD's
// count, SQLCopyDesc of the IPD, SQLNumResultCols, SQLDescribeCol, SQLColAttribute, the IRD's
// count), then every call; the same after SQLExecute, after SQLMoreResults and after SQLCloseCursor.
TEST_P(DescriptionOrderTest, EveryOrderOfTheCallsGetsTheSameAnswers)
{
    const CommandResult run = Run("orders");
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::map<std::string, std::string> facts = ProgramFacts(run);
    for (const TextAnswers& text : DESCRIBING_ANSWERS)
    {
        const std::vector<std::string>& prepared = text.calls.at("prepared");
        for (size_t c = 0; c < DESCRIBING_CALLS.size(); ++c)
            ExpectWalk(facts, text, DESCRIBING_CALLS[c], prepared[c], prepared);
    }
}

// A parameter bound before SQLPrepare is the statement's as one bound after it: the IPD's record
// keeps the bound type (BIGINT), while SQLDescribeParam gives the server's type of the marker, so
// before the first execution every call answers as after the execution has ended.
TEST_P(DescriptionOrderTest, AParameterBoundBeforeThePreparationKeepsItsTypeBesideTheServersDescription)
{
    const CommandResult run = Run("bound");
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::map<std::string, std::string> facts = ProgramFacts(run);
    for (const TextAnswers& text : DESCRIBING_ANSWERS)
        ExpectWalk(facts, text, "bound", "0", text.calls.at("ended"));
}

// Executed before anything is asked (a change is then described in its execution's flight, a query
// by its execution), every call answers after the execution as it answers once the text was
// described first: a domain's marker by the domain's base type.
TEST_P(DescriptionOrderTest, AStatementExecutedBeforeAnyCallAnswersAsOneDescribedFirst)
{
    const CommandResult run = Run("bound");
    ASSERT_EQ(0, run.exitCode) << run.output;
    const std::map<std::string, std::string> facts = ProgramFacts(run);
    for (const TextAnswers& text : DESCRIBING_ANSWERS)
        ExpectWalk(facts, text, "executed", "0", {});
}

INSTANTIATE_TEST_SUITE_P(DriverManagers, DescriptionOrderTest,
                         ::testing::Values(DriverManagerCase{"unixODBC", "libodbc.so.2", false},
                                           DriverManagerCase{"iODBC", "libiodbc.so.2", true}),
                         [](const ::testing::TestParamInfo<DriverManagerCase>& in_info)
                         { return std::string(in_info.param.name); });
