#include "Tasks/StatementTasks.h"
#include "../DriverManagerWideText.h"

#include "CInterface/CInterfaceUtilities.h"
#include "Diagnostics/DiagManager.h"
#include "Support/EncodingType.h"
#include "Support/KadroAssert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Declared ahead because the two types need each other: the connection takes statement
    // pointers, while the statement holds a connection by value and so needs its full definition
    // first.
    struct StandInStatement;

    // The connection side of a statement: executions pass through it.
    struct StandInConnection
    {
        std::vector<std::u16string> texts;
        int executed = 0;
        SQLRETURN SQLExecDirectW(StandInStatement*, void* in_text, SQLINTEGER in_length);
        SQLRETURN SQLExecute(StandInStatement*)
        {
            ++executed;
            return SQL_SUCCESS;
        }
    };

    using ODBCTest::ReadWide;

    SQLRETURN StandInConnection::SQLExecDirectW(StandInStatement*, void* in_text, SQLINTEGER in_length)
    {
        // The text is decoded into a string of its own at once, so what was received can be
        // compared after the task's buffer is gone.
        texts.push_back(ReadWide(in_text, in_length));
        return SQL_SUCCESS;
    }

    // Offers the members that the tasks under test call, in the shape they expect, and records the
    // arguments in place of doing any work.
    struct StandInStatement
    {
        StandInConnection connection;
        std::vector<std::u16string> prepared;
        SQLSMALLINT orientation = 0;
        SQLLEN offset = 0;
        StandInConnection* GetParentConnection() { return &connection; }
        SQLRETURN SQLPrepareW(void* in_text, SQLINTEGER in_length)
        {
            prepared.push_back(ReadWide(in_text, in_length));
            return SQL_SUCCESS;
        }
        SQLRETURN SQLFetchScroll(SQLSMALLINT in_orientation, SQLLEN in_offset)
        {
            orientation = in_orientation;
            offset = in_offset;
            return SQL_SUCCESS;
        }
    };

    // Application wide text in the driver manager's encoding.
    using ODBCTest::Wide;
}

namespace Kadro
{
    namespace ODBC
    {
        // Has to be seen before a task is instantiated with StandInStatement, since the tasks look
        // up their handle's diagnostics and events through these traits.
        template <>
        struct HandleTraits<StandInStatement>
        {
            static constexpr bool IS_AVAILABLE = true;
            // Aborts, so a task that asks for diagnostics during these successful calls is noticed
            // immediately.
            static DiagManager& GetDiagManager(StandInStatement&) { KD_ABORT("no diagnostics in this test"); }
            static void StartEvent(EventHandlerHelper&, StandInStatement&) {}
        };
    }
}

using namespace Kadro::ODBC;

// A task may run after the ODBC call has returned, when the buffer belongs to the application
// again, so the text has to be copied while the task is constructed.
TEST(StatementTasks, WideExecDirectRunsWithTheTextItWasCalledWith)
{
    StandInStatement statement;
    std::vector<unsigned char> text = Wide(u"SELECT 1");
    SQLExecDirectTask<true, StandInStatement>::TaskParameters parameters{reinterpret_cast<SQLWCHAR*>(text.data()),
                                                                         SQL_NTS};
    SQLExecDirectTask<true, StandInStatement> task(statement, parameters);
    // The application reuses its buffer as soon as the call returned SQL_STILL_EXECUTING.
    std::vector<unsigned char> other = Wide(u"DROP ALL");
    // Both texts have eight characters, so copying text.size() bytes stays within the second
    // buffer and replaces the first completely.
    std::memcpy(text.data(), other.data(), text.size());
    task.Run();
    EXPECT_TRUE(task.IsFinished());
    EXPECT_EQ(SQL_SUCCESS, task.GetReturnCode());
    ASSERT_EQ(1u, statement.connection.texts.size());
    EXPECT_EQ(u"SELECT 1", statement.connection.texts[0]);
    EXPECT_EQ(SQL_API_SQLEXECDIRECT, task.GetODBCFunctionID());
}

TEST(StatementTasks, AnsiExecDirectCopiesItsTextToo)
{
    struct Case
    {
        char const* buffer;
        SQLINTEGER length;
        std::u16string expected;
    };
    // Covers a terminated text, an explicit length and an empty text. A length of 8 cuts "SELECT
    // 3;garbage" down to "SELECT 3".
    Case const cases[] = {{"SELECT 2", SQL_NTS, u"SELECT 2"}, {"SELECT 3;garbage", 8, u"SELECT 3"}, {"", 0, u""}};
    for (Case const& c : cases)
    {
        StandInStatement statement;
        // The extra character copies the terminator too, which the SQL_NTS case needs to find the
        // end of the text.
        std::vector<char> text(c.buffer, c.buffer + std::strlen(c.buffer) + 1);
        SQLExecDirectTask<false, StandInStatement>::TaskParameters parameters{reinterpret_cast<SQLCHAR*>(text.data()),
                                                                              c.length};
        SQLExecDirectTask<false, StandInStatement> task(statement, parameters);
        // Overwrites the terminator as well, so a task still reading this buffer could not produce
        // the expected text.
        std::fill(text.begin(), text.end(), 'X');
        task.Run();
        ASSERT_EQ(1u, statement.connection.texts.size()) << c.buffer;
        // The expected value is wide because narrow text also reaches the connection through
        // SQLExecDirectW, converted on the way.
        EXPECT_EQ(c.expected, statement.connection.texts[0]) << c.buffer;
    }
}

TEST(StatementTasks, PrepareExecuteAndFetchScrollReachTheirBodies)
{
    StandInStatement statement;
    std::vector<unsigned char> text = Wide(u"SELECT ?");
    // The length of 6 is less than the text, so only "SELECT" of "SELECT ?" may arrive.
    SQLPrepareTask<true, StandInStatement>::TaskParameters prepare{reinterpret_cast<SQLWCHAR*>(text.data()), 6};
    SQLPrepareTask<true, StandInStatement> prepareTask(statement, prepare);
    prepareTask.Run();
    ASSERT_EQ(1u, statement.prepared.size());
    EXPECT_EQ(u"SELECT", statement.prepared[0]);

    SQLExecuteTask<StandInStatement>::TaskParameters none;
    SQLExecuteTask<StandInStatement> execute(statement, none);
    execute.Run();
    EXPECT_EQ(1, statement.connection.executed);
    EXPECT_EQ(SQL_API_SQLEXECUTE, execute.GetODBCFunctionID());

    // The offset 7 differs from the recorder's initial 0, so a lost argument would show.
    SQLFetchScrollTask<StandInStatement>::TaskParameters scroll{SQL_FETCH_NEXT, 7};
    SQLFetchScrollTask<StandInStatement> fetch(statement, scroll);
    fetch.Run();
    EXPECT_EQ(SQL_FETCH_NEXT, statement.orientation);
    EXPECT_EQ(7, statement.offset);
    EXPECT_EQ(SQL_API_SQLFETCHSCROLL, fetch.GetODBCFunctionID());
}

// Needs no task objects, as ASYNC_POSITION is a constant of each task type. A task moved to the
// other group changes whether an application can see SQL_STILL_EXECUTING from it.
TEST(StatementTasks, OnlyExecutionsFetchesAndCatalogsMayRunAsynchronously)
{
    EXPECT_TRUE(AsyncConfig::IsAsyncAllowed(SQLExecDirectTask<true, StandInStatement>::ASYNC_POSITION));
    EXPECT_TRUE(AsyncConfig::IsAsyncAllowed(SQLExecuteTask<StandInStatement>::ASYNC_POSITION));
    EXPECT_TRUE(AsyncConfig::IsAsyncAllowed(SQLFetchScrollTask<StandInStatement>::ASYNC_POSITION));
    EXPECT_FALSE(AsyncConfig::IsAsyncAllowed(SQLPrepareTask<true, StandInStatement>::ASYNC_POSITION));
    EXPECT_FALSE(AsyncConfig::IsAsyncAllowed(SQLGetDataTask<StandInStatement>::ASYNC_POSITION));
    EXPECT_FALSE(AsyncConfig::IsAsyncAllowed(SQLPutDataTask<StandInStatement>::ASYNC_POSITION));
    EXPECT_FALSE(AsyncConfig::IsAsyncAllowed(SQLParamDataTask<StandInStatement>::ASYNC_POSITION));
    EXPECT_FALSE(AsyncConfig::IsAsyncAllowed(SQLMoreResultsTask<StandInStatement>::ASYNC_POSITION));
}
