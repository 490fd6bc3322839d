// Posting to a handle's diagnostics: every posting form, the SQLSTATE fixed by the ODBC
// version at posting time, the shared truncation text, the header, clearing and row mapping.

#include "Diagnostics/DiagManager.h"
#include "KadroText.h"

#include "Diagnostics/IParameterSetMapper.h"
#include "Exceptions/DataWarningOrError.h"
#include "OdbcTestSupport.h"
#include "ThreadSignal.h"

#include "Support/LocalizableDiagnostic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

using namespace Kadro::ODBC;
using namespace Kadro::Support;
using OdbcTest::Texts;
using OdbcTest::WideBuffer;

namespace
{
    using KadroTest::W;

    /// What one record reads back as.
    struct Record
    {
        std::string sqlState;
        std::string text;
        SQLINTEGER native = 0;
        // Rows are read as SQLLEN and columns as SQLINTEGER, matching the width each field is
        // written with. Giving the row a narrower type would let the write run over its neighbour.
        SQLLEN row = 0;
        SQLINTEGER column = 0;
        std::string subclassOrigin;
    };

    // Tests post through the manager and read back through its ODBC functions, so they see what an
    // application would. The helpers also check return codes and lengths on the way, which makes
    // each read a small test of its own.
    class DiagManagerTest : public ::testing::Test
    {
    protected:
        DiagManagerTest() : m_diagnostics(m_messages, W(""), W("")) {}

        SQLINTEGER Count()
        {
            // -1 cannot be a real count, so a call that wrote nothing would not pass for an empty
            // list.
            SQLINTEGER count = -1;
            EXPECT_EQ(SQL_SUCCESS, m_diagnostics.SQLGetDiagFieldW(0, SQL_DIAG_NUMBER, &count, 0, nullptr));
            return count;
        }

        // Record 0 selects header strings such as the dynamic function.
        std::string StringField(SQLSMALLINT in_record, SQLSMALLINT in_field)
        {
            WideBuffer buffer;
            SQLSMALLINT length = -1;
            EXPECT_EQ(SQL_SUCCESS, m_diagnostics.SQLGetDiagFieldW(in_record, in_field, buffer.Data(), 2000, &length));
            std::string const text = buffer.Text();
            // Field lengths are in bytes, two for each character. Comparing with the narrow text's
            // size only works while the texts are plain ASCII.
            EXPECT_EQ(static_cast<SQLSMALLINT>(2 * text.size()), length);
            return text;
        }

        // Collects one record through both functions. Reading may sort first, so the number is a
        // position in the current order and can mean another record after a further posting.
        Record Read(SQLSMALLINT in_record)
        {
            Record r;
            WideBuffer state;
            WideBuffer text;
            SQLSMALLINT length = 0;
            EXPECT_EQ(SQL_SUCCESS,
                      m_diagnostics.SQLGetDiagRecW(in_record, state.Data(), &r.native, text.Data(), 900, &length));
            r.sqlState = state.Text();
            r.text = text.Text();
            // Here the length is in characters and equals the text size directly, unlike in
            // StringField.
            EXPECT_EQ(static_cast<SQLSMALLINT>(r.text.size()), length);
            EXPECT_EQ(SQL_SUCCESS, m_diagnostics.SQLGetDiagFieldW(in_record, SQL_DIAG_ROW_NUMBER, &r.row, 0, nullptr));
            EXPECT_EQ(SQL_SUCCESS,
                      m_diagnostics.SQLGetDiagFieldW(in_record, SQL_DIAG_COLUMN_NUMBER, &r.column, 0, nullptr));
            r.subclassOrigin = StringField(in_record, SQL_DIAG_SUBCLASS_ORIGIN);
            return r;
        }

        // Only for header fields of SQLLEN width, the row counts. The number of records is an
        // SQLINTEGER and goes through Count instead, since a narrower write would leave part of
        // this variable at its old value.
        SQLLEN Header(SQLSMALLINT in_field)
        {
            // Not -1, because -1 is a genuine answer for an unknown or inapplicable count.
            SQLLEN value = -99;
            EXPECT_EQ(SQL_SUCCESS, m_diagnostics.SQLGetDiagFieldW(0, in_field, &value, 0, nullptr));
            return value;
        }

        // Supplies texts of the form locale:key/component(parameters), counts loads per key and
        // lets a test set the native code of a key. Declared first because the manager is
        // constructed with it.
        OdbcTest::FakeMessageSource m_messages;
        DiagManager m_diagnostics;
    };

    // Makes mapped rows easy to tell from unmapped ones: 2 becomes 20, anything above 3 becomes
    // the unknown row -2, and values that are not real rows pass unchanged.
    class ScaledMapper : public IParameterSetMapper
    {
    public:
        int64_t MapDAZIParameterSetToApplicationParameterSet(int64_t in_set) const override
        {
            // Keeps 0 and the special negative rows as they are; multiplying -1 would turn "no
            // row" into -10.
            if (in_set <= 0)
            {
                return in_set;
            }
            return (in_set > 3) ? -2 : in_set * 10;
        }
    };

    /// Maps as ScaledMapper does, once the test lets it.
    class BlockingMapper : public IParameterSetMapper
    {
    public:
        int64_t MapDAZIParameterSetToApplicationParameterSet(int64_t in_set) const override
        {
            // Tells the test that the posting is now inside the mapper, which is the moment from
            // which unregistering has to wait.
            m_entered = true;
            // The wait has an end so that a failing test finishes instead of hanging when the
            // release never comes.
            auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!m_release && (std::chrono::steady_clock::now() < deadline))
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return in_set * 10;
        }

        // Mutable because the mapping method is const, and atomic because the posting thread
        // writes it while the test thread polls it.
        mutable std::atomic<bool> m_entered{false};
        std::atomic<bool> m_release{false};
    };

    // Makes a posting fail midway, after it has begun but before its record can be complete.
    class ThrowingMapper : public IParameterSetMapper
    {
    public:
        int64_t MapDAZIParameterSetToApplicationParameterSet(int64_t) const override
        {
            throw std::runtime_error("mapper failed");
        }
    };
}

// One table covers the overloads. Each case runs under ODBC 3, 3.80 and 2 and must give exactly
// one record with the expected state, text, native code, position and flag.
TEST_F(DiagManagerTest, EveryPostingFormFixesItsSQLStateForTheODBCVersion)
{
    // Takes the manager as an argument because a new one is made for each version; the lambdas
    // hold no state between runs.
    typedef std::function<void(DiagManager&)> Post;
    struct Case
    {
        char const* name;
        Post post;
        // Expected under versions 3 and 380. Forms that take a state constant may read differently
        // under version 2, as with 42S02 and S0002, while forms that take a finished SQLState are
        // not translated: HY000 stays HY000.
        char const* odbc3x;
        char const* odbc2x;
        // Keyed messages show what was asked of the source: in "en-US:NoTable/2(t1)" 2 is the
        // component and t1 the parameter. Preformatted texts appear unchanged and never show a
        // locale.
        char const* text;
        // 7 is the code that the fake source gives for keyed messages; a preformatted message
        // brings its own.
        SQLINTEGER native;
        bool isError;
        SQLLEN row;
        SQLINTEGER column;
        // Follows the state that was posted and not its 2.x text: DIAG_01S07 keeps "ODBC 3.0" even
        // when it reads back as 01000.
        char const* subclassOrigin;
    };
    // The truncation key is special only for ODBC_ERROR: its parameters are dropped because all
    // such records share one text, so x is missing from the result. The same key under DAZ_ERROR
    // is an ordinary message and keeps its x.
    Case const cases[] = {
        {"error: state, parameters",
         [](DiagManager& d) { d.PostError(DIAG_42S02, DAZ_ERROR, W("NoTable"), Texts({"t1"}), -1, -1); }, "42S02",
         "S0002", "en-US:NoTable/2(t1)", 7, true, -1, -1, "ODBC 3.0"},
        {"error: state", [](DiagManager& d) { d.PostError(DIAG_INVALID_NULL_PTR, ODBC_ERROR, W("NullArg"), 3, 2); },
         "HY009", "S1009", "en-US:NullArg/1()", 7, true, 3, 2, "ISO 9075"},
        {"error: general state",
         [](DiagManager& d) { d.PostError(DIAG_GENERAL_ERROR, SUPPORT_ERROR, W("GenErr"), -1, -1); }, "HY000", "S1000",
         "en-US:GenErr/3()", 7, true, -1, -1, "ISO 9075"},
        {"error: SQLSTATE, parameters",
         [](DiagManager& d) {
             d.PostError(SQLState("HY000"), ODBC_ERROR, W("Custom"), Texts({"a", "b"}), -1, -1);
         },
         "HY000", "HY000", "en-US:Custom/1(a,b)", 7, true, -1, -1, "ISO 9075"},
        {"error: SQLSTATE", [](DiagManager& d) { d.PostError(SQLState("57014"), DAZ_ERROR, W("Cancel"), -1, 4); },
         "57014", "57014", "en-US:Cancel/2()", 7, true, -1, 4, "ISO 9075"},
        {"error: exception",
         [](DiagManager& d)
         {
             // Row 6 and column 1 travel inside the exception, so this posting form has no
             // arguments for them.
             ErrorException e(DIAG_08S01, ODBC_ERROR, W("CommLinkFailure"), Texts({"x"}), 6, 1);
             d.PostError(e);
         },
         "08S01", "08S01", "en-US:CommLinkFailure/1(x)", 7, true, 6, 1, "ODBC 3.0"},
        {"error: preformatted exception",
         [](DiagManager& d)
         {
             // The leading true marks the text as finished: it is not looked up as a key, and 42
             // is kept as the native code. Without a position given, row and column are -1.
             ErrorException e(true, DIAG_INVALID_STR_OR_BUFFER_LENGTH, 42, W("server said no"));
             d.PostError(e);
         },
         "HY090", "S1090", "server said no", 42, true, -1, -1, "ISO 9075"},
        {"preformatted error: state",
         [](DiagManager& d) { d.PostPreformattedError(DIAG_42S22, 99, W("no column"), 1, -1); }, "42S22", "S0022",
         "no column", 99, true, 1, -1, "ODBC 3.0"},
        {"preformatted error: SQLSTATE",
         [](DiagManager& d) { d.PostPreformattedError(SQLState("XX000"), 5, W("boom"), -1, -1); }, "XX000", "XX000",
         "boom", 5, true, -1, -1, "ISO 9075"},
        {"preformatted warning: state",
         [](DiagManager& d) { d.PostPreformattedWarning(DIAG_01S07, 3, W("fraction"), -1, -1); }, "01S07", "01000",
         "fraction", 3, false, -1, -1, "ODBC 3.0"},
        {"preformatted warning: SQLSTATE",
         [](DiagManager& d) { d.PostPreformattedWarning(SQLState("01P01"), 0, W("notice"), -1, -1); }, "01P01", "01P01",
         "notice", 0, false, -1, -1, "ISO 9075"},
        {"warning: state", [](DiagManager& d) { d.PostWarning(DIAG_01S02, ODBC_ERROR, W("OptValChanged"), -1, -1); },
         "01S02", "01S02", "en-US:OptValChanged/1()", 7, false, -1, -1, "ODBC 3.0"},
        {"warning: SQLSTATE", [](DiagManager& d) { d.PostWarning(SQLState("01P02"), DAZ_ERROR, W("Note"), 2, 3); },
         "01P02", "01P02", "en-US:Note/2()", 7, false, 2, 3, "ISO 9075"},
        {"warning: state, parameters",
         [](DiagManager& d) { d.PostWarning(DIAG_01S06, DAZ_ERROR, W("Fetch"), Texts({"9"}), -1, -1); }, "01S06",
         "01000", "en-US:Fetch/2(9)", 7, false, -1, -1, "ODBC 3.0"},
        {"warning: SQLSTATE, parameters",
         [](DiagManager& d) { d.PostWarning(SQLState("01P03"), DAZ_ERROR, W("Note"), Texts({"p"}), -1, -1); }, "01P03",
         "01P03", "en-US:Note/2(p)", 7, false, -1, -1, "ISO 9075"},
        {"warning: truncation key with parameters",
         [](DiagManager& d) { d.PostWarning(DIAG_01004, ODBC_ERROR, W("StrRightTruncWarn"), Texts({"x"}), 1, 1); },
         "01004", "01004", "en-US:StrRightTruncWarn/1()", 7, false, 1, 1, "ISO 9075"},
        {"warning: the same key of another component",
         [](DiagManager& d) { d.PostWarning(DIAG_01004, DAZ_ERROR, W("StrRightTruncWarn"), Texts({"x"}), 1, 1); },
         "01004", "01004", "en-US:StrRightTruncWarn/2(x)", 7, false, 1, 1, "ISO 9075"},
        {"warning: exception, state",
         [](DiagManager& d)
         {
             // The exception supplies the text, row and column, but the state comes from the
             // second argument. The general error it carries must not show up in the warning.
             ErrorException e(DIAG_GENERAL_ERROR, SUPPORT_ERROR, W("Rounded"), Texts({"1.5"}), 8, 2);
             d.PostWarning(e, DIAG_01S07);
         },
         "01S07", "01000", "en-US:Rounded/3(1.5)", 7, false, 8, 2, "ODBC 3.0"},
        {"warning: preformatted exception, SQLSTATE",
         [](DiagManager& d)
         {
             ErrorException e(true, DIAG_GENERAL_ERROR, 11, W("server notice"), 2, -1);
             d.PostWarning(e, SQLState("01P04"));
         },
         "01P04", "01P04", "server notice", 11, false, 2, -1, "ISO 9075"},
        {"warning: exception, SQLSTATE",
         [](DiagManager& d)
         {
             ErrorException e(DIAG_GENERAL_ERROR, DAZ_ERROR, W("Odd"), -1, -1);
             d.PostWarning(e, SQLState("01P05"));
         },
         "01P05", "01P05", "en-US:Odd/2()", 7, false, -1, -1, "ISO 9075"},
        {"data warning",
         [](DiagManager& d)
         {
             // The first argument decides the kind: false posts a warning, true, as in the next
             // case, an error. Neither call names a component, and the text shows component 1.
             DataWarningOrError e(false, DIAG_01S07, W("FracTrunc"), 4, 2);
             d.PostDataWarningOrError(e);
         },
         "01S07", "01000", "en-US:FracTrunc/1()", 7, false, 4, 2, "ODBC 3.0"},
        {"data error",
         [](DiagManager& d)
         {
             DataWarningOrError e(true, DIAG_22002, W("NullIndPtrNotSupplied"), 4, 1);
             d.PostDataWarningOrError(e);
         },
         "22002", "S1000", "en-US:NullIndPtrNotSupplied/1()", 7, true, 4, 1, "ISO 9075"},
        {"truncated cells",
         [](DiagManager& d)
         {
             // The coordinate holds the row first and then the column. The cells are passed as a
             // pointer and a count, so a single one can be given by its address.
             DiagManager::CellCoordinate const cell = {5, 3};
             d.PostTruncationWarnings(&cell, 1);
         },
         "01004", "01004", "en-US:StrRightTruncWarn/1()", 7, false, 5, 3, "ISO 9075"},
    };
    for (Case const& c : cases)
    {
        for (uint32_t version : {3u, 380u, 2u})
        {
            SCOPED_TRACE(testing::Message() << c.name << ", ODBC version " << version);
            // A new source and manager for each round, so no cached text, record or version
            // carries over from the previous one.
            OdbcTest::FakeMessageSource messages;
            DiagManager diagnostics(messages, W(""), W(""));
            // Has to come before the posting, since the SQLSTATE is settled when the record is
            // made.
            diagnostics.SetODBCVersion(version);
            c.post(diagnostics);
            EXPECT_EQ(c.isError, diagnostics.HasError());
            EXPECT_EQ(!c.isError, diagnostics.HasWarning());

            SQLINTEGER count = 0;
            diagnostics.SQLGetDiagFieldW(0, SQL_DIAG_NUMBER, &count, 0, nullptr);
            // Fatal, because the reads below would have no meaning without exactly one record.
            ASSERT_EQ(1, count);
            WideBuffer state;
            WideBuffer text;
            SQLINTEGER native = 0;
            ASSERT_EQ(SQL_SUCCESS, diagnostics.SQLGetDiagRecW(1, state.Data(), &native, text.Data(), 900, nullptr));
            // Only version 2 uses the older states; 3 and 380 share a column.
            EXPECT_EQ((2 == version) ? c.odbc2x : c.odbc3x, state.Text());
            EXPECT_EQ(c.text, text.Text());
            EXPECT_EQ(c.native, native);
            SQLLEN row = 0;
            SQLINTEGER column = 0;
            diagnostics.SQLGetDiagFieldW(1, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr);
            diagnostics.SQLGetDiagFieldW(1, SQL_DIAG_COLUMN_NUMBER, &column, 0, nullptr);
            EXPECT_EQ(c.row, row);
            EXPECT_EQ(c.column, column);
            WideBuffer origin;
            diagnostics.SQLGetDiagFieldW(1, SQL_DIAG_SUBCLASS_ORIGIN, origin.Data(), 100, nullptr);
            EXPECT_EQ(c.subclassOrigin, origin.Text());
        }
    }
}

// Changing the version affects later postings only. Records already made are not translated again
// when read.
TEST_F(DiagManagerTest, RecordsKeepTheSQLStateOfTheVersionAtPostingTime)
{
    m_diagnostics.SetODBCVersion(2);
    m_diagnostics.PostError(DIAG_42S02, ODBC_ERROR, W("NoTable"), -1, -1);
    m_diagnostics.SetODBCVersion(3);
    // Row 5 places this record after the first, which has row -1. In the same row the two would
    // compete by rank and the positions checked below would be less certain.
    m_diagnostics.PostError(DIAG_42S02, ODBC_ERROR, W("NoTable"), 5, -1);
    EXPECT_EQ("S0002", Read(1).sqlState);
    EXPECT_EQ("42S02", Read(2).sqlState);
}

// Truncation can hit many cells, so its records refer to one loaded text instead of holding a copy
// each. That sharing also explains why older records change their language below.
TEST_F(DiagManagerTest, TheTruncationTextIsLoadedOncePerLocaleAndSharedByItsRecords)
{
    m_diagnostics.PostWarning(DIAG_01004, ODBC_ERROR, W("StrRightTruncWarn"), Texts({"a"}), 1, -1);
    m_diagnostics.PostWarning(DIAG_01004, ODBC_ERROR, W("StrRightTruncWarn"), Texts({"b"}), 2, -1);
    DiagManager::CellCoordinate const cells[] = {{3, 1}, {3, 2}};
    m_diagnostics.PostTruncationWarnings(cells, 2);
    // Two keyed warnings and two cells make four records from one load, whichever of the two
    // posting forms was used.
    EXPECT_EQ(1, m_messages.m_loads["StrRightTruncWarn"]);
    ASSERT_EQ(4, Count());
    for (SQLSMALLINT i = 1; i <= 4; ++i)
    {
        EXPECT_EQ("en-US:StrRightTruncWarn/1()", Read(i).text);
    }

    // The same locale again changes nothing; another one reloads at the next truncation and
    // every record that shares the text shows the new one.
    m_diagnostics.SetLocale("en-US");
    m_diagnostics.PostTruncationWarnings(cells, 1);
    EXPECT_EQ(1, m_messages.m_loads["StrRightTruncWarn"]);
    m_diagnostics.SetLocale("de-DE");
    EXPECT_EQ("de-DE", m_diagnostics.GetLocale());
    // Setting the locale only marks the text as outdated. Nothing is loaded until the next
    // truncation needs it.
    EXPECT_EQ(1, m_messages.m_loads["StrRightTruncWarn"]);
    m_diagnostics.PostTruncationWarnings(cells, 1);
    EXPECT_EQ(2, m_messages.m_loads["StrRightTruncWarn"]);
    ASSERT_EQ(6, Count());
    // The first five records were posted under en-US and still read as German, because the reload
    // replaced the text they all refer to.
    for (SQLSMALLINT i = 1; i <= 6; ++i)
    {
        EXPECT_EQ("de-DE:StrRightTruncWarn/1()", Read(i).text);
    }

    // A keyed warning copies its text: a later locale does not change it.
    m_diagnostics.PostWarning(DIAG_01S02, ODBC_ERROR, W("OptValChanged"), 9, -1);
    // Followed by another truncation so that the shared text really is reloaded; only then does
    // the unchanged keyed warning prove that it owns its text.
    m_diagnostics.SetLocale("fr-FR");
    m_diagnostics.PostTruncationWarnings(cells, 1);
    ASSERT_EQ(8, Count());
    EXPECT_EQ("de-DE:OptValChanged/1()", Read(8).text); // row 9, after the rows 3
}

TEST_F(DiagManagerTest, AMissingTruncationTextIsReportedOnceAsAWarning)
{
    // The fake source now answers this key with native code -1, which the manager treats as a
    // message that could not be found.
    m_messages.m_native["StrRightTruncWarn"] = -1;
    DiagManager::CellCoordinate const cells[] = {{1, 1}, {2, 1}};
    m_diagnostics.PostTruncationWarnings(cells, 2);
    // Two cells plus one notice. The text is loaded once for both cells, so the notice is not
    // repeated for the second.
    ASSERT_EQ(3, Count());
    Record const notice = Read(1); // no row: before the rows
    EXPECT_EQ("01000", notice.sqlState);
    EXPECT_EQ(-1, notice.native);
    EXPECT_EQ(-1, notice.row);
    EXPECT_EQ("en-US:StrRightTruncWarn/1()", notice.text);
    EXPECT_EQ("01004", Read(2).sqlState);
    // The truncation records are still posted with the text and code that the source returned, so
    // a missing message never hides the truncation itself.
    EXPECT_EQ(-1, Read(2).native);
}

TEST_F(DiagManagerTest, NoTruncatedCellsPostNothing)
{
    // A null pointer is accepted together with a count of 0. The text must not be loaded either,
    // since no record would use it.
    m_diagnostics.PostTruncationWarnings(nullptr, 0);
    EXPECT_FALSE(m_diagnostics.HasWarning());
    EXPECT_EQ(0, Count());
    EXPECT_EQ(0, m_messages.m_loads["StrRightTruncWarn"]);
}

// Clear resets the header only if something was posted since the last clearing. A caller that
// needs an empty header after a call without postings has to use OnNoResult.
TEST_F(DiagManagerTest, ClearAfterACallThatPostedNothingKeepsTheHeader)
{
    // The arguments are the function code, its name, whether the count is known, the count, and
    // the result type, where 0 stands for a row count.
    m_diagnostics.OnNewResultInfo(0x2A, W("UPDATE WHERE"), true, 17, 0);
    m_diagnostics.Clear();
    EXPECT_EQ(17, Header(SQL_DIAG_ROW_COUNT));
    EXPECT_FALSE(m_diagnostics.HasWarning());
    EXPECT_FALSE(m_diagnostics.HasError());

    m_diagnostics.PostWarning(DIAG_01S02, ODBC_ERROR, W("OptValChanged"), -1, -1);
    EXPECT_TRUE(m_diagnostics.HasWarning());
    EXPECT_EQ(17, Header(SQL_DIAG_ROW_COUNT));
    // Now there is a record to remove, so this Clear takes the header with it: the 17 that
    // survived the first one becomes 0.
    m_diagnostics.Clear();
    EXPECT_FALSE(m_diagnostics.HasWarning());
    EXPECT_EQ(0, Count());
    EXPECT_EQ(0, Header(SQL_DIAG_ROW_COUNT));
    EXPECT_EQ(0, Header(SQL_DIAG_CURSOR_ROW_COUNT));

    m_diagnostics.PostError(DIAG_INVALID_NULL_PTR, ODBC_ERROR, W("NullArg"), -1, -1);
    EXPECT_TRUE(m_diagnostics.HasError());
    // The two flags are separate: an error does not count as a warning as well.
    EXPECT_FALSE(m_diagnostics.HasWarning());
    m_diagnostics.Clear();
    EXPECT_FALSE(m_diagnostics.HasError());
    EXPECT_EQ(0, Count());
}

// The number of records runs through 0, 1, 2, 3 and back to 0, so lists grow and shrink over
// reused records. Anything left from an earlier call would show as a wrong text, row or native
// code.
TEST_F(DiagManagerTest, RecordsAreRecycledAcrossCalls)
{
    for (int call = 0; call < 50; ++call)
    {
        SCOPED_TRACE(call);
        m_diagnostics.Clear();
        int const records = call % 4;
        for (int i = 0; i < records; ++i)
        {
            // The text names the call, the row is i + 1 and the native code i, so each record can
            // be told from its neighbours and from earlier calls.
            m_diagnostics.PostPreformattedError(DIAG_GENERAL_ERROR, i, kadro_wstring(std::to_string(call)), i + 1, -1);
        }
        ASSERT_EQ(records, Count());
        for (int i = 1; i <= records; ++i)
        {
            // Rows ascend from 1, so the record at position i is the one with row i and native
            // code i - 1.
            Record const r = Read(static_cast<SQLSMALLINT>(i));
            EXPECT_EQ(std::to_string(call), r.text);
            EXPECT_EQ(i, r.row);
            EXPECT_EQ(i - 1, r.native);
        }
    }
}

// A result reports its count in just one of two header fields, chosen by its type, and the other
// one becomes -1. An unknown count gives -1 in both.
TEST_F(DiagManagerTest, TheHeaderTakesTheResultsRowCount)
{
    struct Case
    {
        char const* name;
        bool known;
        uint64_t count;
        int type;
        SQLLEN rowCount;
        SQLLEN cursorRowCount;
    };
    // The last two cases surround the limit of a signed 64-bit value: 9223372036854775807 still
    // fits and is passed on, one more does not and is reported as unknown instead of turning
    // negative.
    Case const cases[] = {
        {"row count", true, 5, 0, 5, -1},
        {"result set", true, 5, 1, -1, 5},
        {"unknown row count", false, 5, 0, -1, -1},
        {"unknown cursor row count", false, 5, 1, -1, -1},
        {"largest count", true, 9223372036854775807ull, 0, 9223372036854775807ll, -1},
        {"count beyond 63 bits", true, 9223372036854775808ull, 1, -1, -1},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Nothing is cleared between the cases, so each call has to replace all the header values
        // of the one before.
        m_diagnostics.OnNewResultInfo(-5, W("SELECT CURSOR"), c.known, c.count, c.type);
        EXPECT_EQ(c.rowCount, Header(SQL_DIAG_ROW_COUNT));
        EXPECT_EQ(c.cursorRowCount, Header(SQL_DIAG_CURSOR_ROW_COUNT));
        SQLINTEGER code = 0;
        m_diagnostics.SQLGetDiagFieldW(0, SQL_DIAG_DYNAMIC_FUNCTION_CODE, &code, 0, nullptr);
        EXPECT_EQ(-5, code);
        EXPECT_EQ("SELECT CURSOR", StringField(0, SQL_DIAG_DYNAMIC_FUNCTION));
    }

    // Without a result the counts are 0, not the -1 that stands for an unknown count.
    m_diagnostics.OnNoResult();
    EXPECT_EQ(0, Header(SQL_DIAG_ROW_COUNT));
    EXPECT_EQ(0, Header(SQL_DIAG_CURSOR_ROW_COUNT));
    EXPECT_EQ("", StringField(0, SQL_DIAG_DYNAMIC_FUNCTION));
    SQLINTEGER code = 1;
    m_diagnostics.SQLGetDiagFieldW(0, SQL_DIAG_DYNAMIC_FUNCTION_CODE, &code, 0, nullptr);
    EXPECT_EQ(0, code);
}

// Rows are mapped at posting time, so records made while the mapper was registered keep their
// mapped row after it has gone.
TEST_F(DiagManagerTest, ARegisteredMapperTurnsRowNumbersIntoApplicationRows)
{
    ScaledMapper mapper;
    m_diagnostics.RegisterParameterSetMapper(mapper);
    m_diagnostics.PostError(DIAG_22003, ODBC_ERROR, W("OutOfRange"), 2, 1);
    m_diagnostics.PostError(DIAG_22003, ODBC_ERROR, W("OutOfRange"), 7, 1);
    m_diagnostics.PostError(DIAG_22003, ODBC_ERROR, W("OutOfRange"), -1, 1);
    m_diagnostics.PostWarning(DIAG_01S07, ODBC_ERROR, W("FracTrunc"), 0, 1);
    m_diagnostics.UnregisterParameterSetMapper(mapper);
    m_diagnostics.PostError(DIAG_22003, ODBC_ERROR, W("OutOfRange"), 2, 1);

    std::vector<SQLLEN> rows;
    for (SQLSMALLINT i = 1; i <= Count(); ++i)
    {
        rows.push_back(Read(i).row);
    }
    // In sorted order: 7 became -2, -1 and 0 passed through, the 2 posted after unregistering
    // stayed 2, and the first 2 became 20.
    EXPECT_EQ((std::vector<SQLLEN>{-2, -1, 0, 2, 20}), rows);
}

TEST_F(DiagManagerTest, UnregisteringWaitsForAPostingStillUsingTheMapper)
{
    // The execution's parameter sets go with the unregistering: a posting on another thread that
    // is still mapping a row through them must be done first.
    BlockingMapper mapper;
    m_diagnostics.RegisterParameterSetMapper(mapper);
    // Row 2 is a real row, so this posting calls the mapper and stays inside it until it is
    // released.
    std::thread poster([&] { m_diagnostics.PostError(DIAG_22003, ODBC_ERROR, W("OutOfRange"), 2, 1); });
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!mapper.m_entered && (std::chrono::steady_clock::now() < deadline))
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Not fatal on purpose: returning here would destroy a thread that has not been joined, which
    // ends the whole program.
    EXPECT_TRUE(mapper.m_entered);
    std::atomic<bool> unregistered{false};
    std::atomic<pid_t> unregisteringThread{0};
    KadroTest::ThreadSignal started;
    std::thread unregistering(
        [&]
        {
            // Stored before the signal is raised, so the id is valid once the test thread has seen
            // the signal.
            unregisteringThread = KadroTest::ThreadId();
            started.Raise();
            m_diagnostics.UnregisterParameterSetMapper(mapper);
            unregistered = true;
        });
    // Asleep means waiting for the posting; a thread that did not wait has ended or goes on.
    EXPECT_TRUE(started.Wait());
    KadroTest::WaitUntilAsleep(unregisteringThread);
    // The poster is still inside the mapper, so unregistering must not have returned. Once it
    // returns, the caller may destroy the mapper.
    EXPECT_FALSE(unregistered);
    // Comes after the check above; releasing earlier would let both threads finish and the test
    // would prove nothing about waiting.
    mapper.m_release = true;
    poster.join();
    unregistering.join();
    EXPECT_TRUE(unregistered);

    // Later postings are not mapped.
    m_diagnostics.PostError(DIAG_22003, ODBC_ERROR, W("OutOfRange"), 3, 1);
    std::vector<SQLLEN> rows;
    for (SQLSMALLINT i = 1; i <= Count(); ++i)
    {
        rows.push_back(Read(i).row);
    }
    // The blocked posting still got its mapped row, 2 to 20, while the one made after
    // unregistering kept its 3.
    EXPECT_EQ((std::vector<SQLLEN>{3, 20}), rows);
}

// A posting either adds a complete record or changes nothing. An exception from the mapper reaches
// the caller and leaves records and flags as they were before.
TEST_F(DiagManagerTest, AFailedPostingLeavesTheRecordsAsTheyWere)
{
    // Posted before the throwing mapper is registered, so that there is earlier content which a
    // failed posting could damage.
    m_diagnostics.PostWarning(DIAG_01S02, ODBC_ERROR, W("OptValChanged"), -1, -1);
    ThrowingMapper mapper;
    m_diagnostics.RegisterParameterSetMapper(mapper);
    EXPECT_THROW(m_diagnostics.PostError(DIAG_22003, ODBC_ERROR, W("OutOfRange"), 2, 1), std::runtime_error);
    // The preformatted form prepares its record differently, without a message lookup, so its
    // failure is checked separately.
    EXPECT_THROW(m_diagnostics.PostPreformattedError(DIAG_22003, 1, W("x"), 2, 1), std::runtime_error);
    m_diagnostics.UnregisterParameterSetMapper(mapper);
    // The error flag must not be set ahead of the record, or a caller would look for an error that
    // does not exist.
    EXPECT_FALSE(m_diagnostics.HasError());
    ASSERT_EQ(1, Count());
    EXPECT_EQ("01S02", Read(1).sqlState);

    // The records given back are used again.
    m_diagnostics.PostError(DIAG_22003, ODBC_ERROR, W("OutOfRange"), 2, 1);
    ASSERT_EQ(2, Count());
    // Row 2 sorts after the warning in row -1, so the new error is record 2.
    EXPECT_EQ("en-US:OutOfRange/1()", Read(2).text);
}

TEST_F(DiagManagerTest, OnlyTheThreeODBCVersionsAreAccepted)
{
    // Includes near misses: 300 and 381 are refused although they lie close to accepted numbers or
    // look like a 3.x version.
    for (uint32_t refused : {0u, 1u, 4u, 300u, 381u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(refused);
        try
        {
            m_diagnostics.SetODBCVersion(refused);
            // Reached only if no exception was thrown; without it an accepted value would pass
            // unnoticed.
            ADD_FAILURE() << "accepted";
        }
        catch (ErrorException const& e)
        {
            EXPECT_STREQ("HY024", e.GetSQLState().c_str());
            EXPECT_EQ("InvalidAttrVal", OdbcTest::Utf8(e.GetMessageKeyOrText()));
        }
        EXPECT_TRUE(m_diagnostics.IsAtLeastODBCVersion(380)); // unchanged
    }

    struct Case
    {
        uint32_t version;
        bool atLeast2, atLeast3, atLeast380, atLeast4;
    };
    // The check is not a plain comparison of numbers: 380 means 3.80, so it is at least 3 but not
    // at least 4, although 380 is greater than 4.
    Case const cases[] = {
        {2, true, false, false, false}, {3, true, true, false, false}, {380, true, true, true, false}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.version);
        m_diagnostics.SetODBCVersion(c.version);
        EXPECT_EQ(c.atLeast2, m_diagnostics.IsAtLeastODBCVersion(2));
        EXPECT_EQ(c.atLeast3, m_diagnostics.IsAtLeastODBCVersion(3));
        EXPECT_EQ(c.atLeast380, m_diagnostics.IsAtLeastODBCVersion(380));
        EXPECT_EQ(c.atLeast4, m_diagnostics.IsAtLeastODBCVersion(4));
    }
}

// The caller names the 3.x state and the search translates it for the current version, so the same
// question works whichever version the application chose.
TEST_F(DiagManagerTest, RecordSearchUsesTheSQLStateOfTheCurrentVersion)
{
    m_diagnostics.PostWarning(DIAG_01S00, ODBC_ERROR, W("InvalidConnStrAttr"), -1, -1);
    m_diagnostics.PostError(DIAG_42S02, ODBC_ERROR, W("NoTable"), -1, -1);
    EXPECT_TRUE(m_diagnostics.HasRecordWithODBC3xState(SQLState("01S00")));
    EXPECT_TRUE(m_diagnostics.HasRecordWithODBC3xState(SQLState("42S02")));
    EXPECT_FALSE(m_diagnostics.HasRecordWithODBC3xState(SQLState("01S02")));

    // Records keep the state they were posted with, so the old ones have to go before the version
    // changes or they would no longer match the translated search.
    m_diagnostics.Clear();
    m_diagnostics.SetODBCVersion(2);
    m_diagnostics.PostWarning(DIAG_01S00, ODBC_ERROR, W("InvalidConnStrAttr"), -1, -1);
    m_diagnostics.PostError(DIAG_42S02, ODBC_ERROR, W("NoTable"), -1, -1);
    EXPECT_TRUE(m_diagnostics.HasRecordWithODBC3xState(SQLState("01S00")));
    EXPECT_TRUE(m_diagnostics.HasRecordWithODBC3xState(SQLState("42S02"))); // looked up as S0002
}

// Two threads post while two read, and reading may sort the list that the others are extending.
// The test checks that no posting is lost and that no read fails.
TEST_F(DiagManagerTest, ConcurrentPostingsAndReadsLoseNothing)
{
    std::atomic<bool> failed(false);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        // The thread number is captured by value because the loop changes it while the threads are
        // running.
        threads.emplace_back(
            [&, t]
            {
                for (int i = 0; i < 200; ++i)
                {
                    if (0 == t % 2)
                    {
                        m_diagnostics.PostError(DIAG_INVALID_NULL_PTR, ODBC_ERROR, W("NullArg"), i, t);
                        DiagManager::CellCoordinate const cell = {i, static_cast<uint16_t>(t)};
                        m_diagnostics.PostTruncationWarnings(&cell, 1);
                    }
                    else
                    {
                        WideBuffer text;
                        SQLSMALLINT length = 0;
                        SQLRETURN rc = m_diagnostics.SQLGetDiagRecW(1, nullptr, nullptr, text.Data(), 500, &length);
                        // No data is fine until the first posting has arrived. Any other code is a
                        // failure, including a cut message, for which 500 characters leave ample
                        // room.
                        if ((SQL_SUCCESS != rc) && (SQL_NO_DATA != rc))
                        {
                            // Only sets a shared atomic flag; the expectation itself is checked
                            // once on the main thread after all have been joined.
                            failed = true;
                        }
                    }
                }
            });
    }
    for (std::thread& thread : threads)
    {
        thread.join();
    }
    EXPECT_FALSE(failed);
    // Two posting threads, 200 rounds each and two records per round: 2 * 200 * 2 = 800.
    EXPECT_EQ(800, Count());
}

// A call run beside a handle's function posts from its own thread: the records of other threads
// go, and the posted flags follow what stays (an error kept, a warning of the other thread gone).
TEST_F(DiagManagerTest, OnlyTheRecordsOfTheKeptThreadStay)
{
    // Leaves one warning and one error under a foreign thread id, so both flags are set before any
    // record is dropped.
    std::thread other(
        [&]
        {
            m_diagnostics.PostWarning(DIAG_01004, ODBC_ERROR, W("StrRightTruncWarn"), Texts({"x"}), -1, -1);
            m_diagnostics.PostError(DIAG_GENERAL_ERROR, SUPPORT_ERROR, W("GenErr"), -1, -1);
        });
    // Joined first, so the records of both threads are complete when the dropping starts.
    other.join();
    m_diagnostics.PostError(SQLState("57014"), DAZ_ERROR, W("Cancel"), -1, -1);
    // The argument names the thread whose records stay, here the one running the test.
    m_diagnostics.DropRecordsOfOtherThreads(std::this_thread::get_id());
    ASSERT_EQ(1, Count());
    EXPECT_EQ("57014", Read(1).sqlState);
    EXPECT_TRUE(m_diagnostics.HasError());
    // The only warning came from the other thread. A flag left standing would make a caller report
    // a warning without a record behind it.
    EXPECT_FALSE(m_diagnostics.HasWarning());

    // The other thread's warning alone: nothing stays, and nothing is posted.
    m_diagnostics.Clear();
    std::thread again(
        [&] { m_diagnostics.PostWarning(DIAG_01004, ODBC_ERROR, W("StrRightTruncWarn"), Texts({"x"}), -1, -1); });
    again.join();
    // The kept thread has posted nothing this time, so the list becomes empty and both flags must
    // fall back to false.
    m_diagnostics.DropRecordsOfOtherThreads(std::this_thread::get_id());
    EXPECT_EQ(0, Count());
    EXPECT_FALSE(m_diagnostics.HasError());
    EXPECT_FALSE(m_diagnostics.HasWarning());
}
