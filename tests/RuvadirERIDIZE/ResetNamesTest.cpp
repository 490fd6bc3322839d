#include "Core/ZEVResetNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Kadro::RuvadirERIDIZE::ZEVResetNames;
using Kadro::RuvadirERIDIZE::ZEVSettingStep;
using Kadro::RuvadirERIDIZE::ZEVSettingSteps;

// The RESET statements a text runs, read as the server reads the text: one only inside a constant,
// a comment or a quoted name is none, a DO block's body is read as the text it runs, and a name is
// read whole, quoted or escaped.
TEST(ResetNamesTest, OnlyTheResetsTheTextRunsCount)
{
    struct Case
    {
        char const* text;
        std::vector<std::string> names;
    } const cases[] = {
        {"RESET work_mem", {"work_mem"}},
        {"reset ALL", {"all"}},
        {"RESET Application_Name; RESET readonly", {"application_name", "readonly"}},
        // Names quoted, with doubled quotes, escaped in a U& name of either case, UESCAPE too.
        {"RESET \"default_transaction_isolation\"", {"default_transaction_isolation"}},
        {"RESET \"Application_Name\"", {"application_name"}},
        {"RESET \"a\"\"b\"", {"a\"b"}},
        {"RESET u&\"default_transaction_isol\\0061tion\"", {"default_transaction_isolation"}},
        {"RESET U&\"applic!0061tion_name\" UESCAPE '!'", {"application_name"}},
        {"RESET U&\"applic\\+000061tion_name\"", {"application_name"}},
        // Comments and constants hold no RESET the text runs.
        {"RESET work_mem /* not a reset all */", {"work_mem"}},
        {"RESET work_mem -- then reset application_name\n", {"work_mem"}},
        {"/* reset all */ SELECT 1", {}},
        {"SELECT run_sql('RESET ALL')", {}},
        {"SELECT run_sql(E'RESET\\' ALL')", {}},
        {"SELECT run_sql(U&'RESET ALL')", {}},
        {"SELECT \"reset all\" FROM t", {}},
        {"CREATE FUNCTION f() RETURNS void LANGUAGE plpgsql AS $$BEGIN RESET ALL; END$$", {}},
        // A DO block's body runs: its RESET statements count, its own constants and comments do not.
        {"DO $$BEGIN RESET ALL; END$$", {"all"}},
        {"DO $body$ BEGIN RESET application_name; END $body$", {"application_name"}},
        {"DO 'BEGIN RESET work_mem; END'", {"work_mem"}},
        {"DO LANGUAGE plpgsql $$BEGIN RESET work_mem; END$$", {"work_mem"}},
        {"DO $$ BEGIN RAISE NOTICE 'reset all counters'; END $$", {}},
        {"DO $$ BEGIN /* reset application_name */ NULL; END $$", {}},
        {"DO $$ BEGIN EXECUTE 'RESET ALL'; END $$", {}},
        {"DO $$ BEGIN RAISE NOTICE $q$reset all$q$; END $$", {}},
        {"SELECT 1; DO $$BEGIN RESET ALL; END$$; SELECT 'RESET work_mem'", {"all"}},
        // A body in an E'' string, its backslash escapes read (a line break ends a comment).
        {"DO E'BEGIN RESET work_mem; END'", {"work_mem"}},
        {"DO e'BEGIN PERFORM \\'x\\'; -- x\\nRESET work_mem; END'", {"work_mem"}},
        {"DO E'BEGIN RAISE NOTICE \\'reset all\\'; END'", {}},
        // A RESET starts a statement; in a body the block's own words may come before it.
        {"SELECT run_sql('RESET ALL') AS reset", {}},
        {"UPDATE t SET reset = true; RESET work_mem", {"work_mem"}},
        {"DO $$BEGIN IF true THEN RESET work_mem; END IF; END$$", {"work_mem"}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.names, ZEVResetNames(c.text, false));
    }
}

// With the server's standard_conforming_strings off a backslash escapes in a plain string too: the
// quote after it does not end the string, so the RESET after it is still inside it.
TEST(ResetNamesTest, ABackslashEscapeKeepsAStringOpenWhenTheServerReadsOneSo)
{
    std::string const text = "SELECT 'a\\'; RESET ALL; --'";
    EXPECT_EQ(std::vector<std::string>{}, ZEVResetNames(text, true));
    EXPECT_EQ(std::vector<std::string>{"all"}, ZEVResetNames(text, false));
    // A DO block's body in such a string is read with its escapes.
    std::string const body = "DO 'BEGIN PERFORM \\'x\\'; RESET work_mem; END'";
    EXPECT_EQ(std::vector<std::string>{"work_mem"}, ZEVResetNames(body, true));
}

// What a text resets and then sets itself, in order: a SET for the session gives its parameter, SET
// SESSION CHARACTERISTICS the parameters of its modes, SET LOCAL nothing; DISCARD ALL is a reset of all.
TEST(ResetNamesTest, TheStepsOfATextAreItsResetsAndTheSetsAfterThem)
{
    ZEVSettingStep const resetAll{ZEVSettingStep::RESET, "all"};
    ZEVSettingStep const setIsolation{ZEVSettingStep::SET, "default_transaction_isolation"};
    ZEVSettingStep const setReadOnly{ZEVSettingStep::SET, "default_transaction_read_only"};
    struct Case
    {
        char const* text;
        std::vector<ZEVSettingStep> steps;
    } const cases[] = {
        {"RESET ALL; SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL REPEATABLE READ",
         {resetAll, setIsolation}},
        {"reset all; set session characteristics as transaction read only, isolation level serializable",
         {resetAll, setReadOnly, setIsolation}},
        {"RESET ALL; SET default_transaction_isolation = 'repeatable read'", {resetAll, setIsolation}},
        {"RESET ALL; SET SESSION \"Default_Transaction_Isolation\" TO 'repeatable read'", {resetAll, setIsolation}},
        {"DISCARD ALL; SET application_name = 'mine'",
         {{ZEVSettingStep::DISCARD_ALL, "all"}, {ZEVSettingStep::SET, "application_name"}}},
        {"DO $$BEGIN RESET ALL; SET default_transaction_isolation = 'repeatable read'; END$$",
         {resetAll, setIsolation}},
        {"RESET ALL; SET LOCAL default_transaction_isolation = 'repeatable read'", {resetAll}},
        {"RESET ALL; SET TRANSACTION ISOLATION LEVEL REPEATABLE READ",
         {resetAll, {ZEVSettingStep::SET, "transaction"}}},
        {"RESET ALL; UPDATE t SET default_transaction_isolation = 1", {resetAll}},
        {"RESET ALL; SELECT 'SET default_transaction_isolation = 1'", {resetAll}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.steps, ZEVSettingSteps(c.text, false));
    }
}
