/*
 * Replaces the statement calls that would need a real cursor or execution with ones that record
 * themselves and answer from public fields, which a test sets beforehand and reads afterwards. Add
 * registers a statement with both driver and connection, and opening or closing a cursor notifies
 * the parent connection as well as changing m_hasCursor.
 */
#ifndef KADRO_TESTS_ODBC_HANDLES_TESTSTATEMENT_H
#define KADRO_TESTS_ODBC_HANDLES_TESTSTATEMENT_H

// A statement whose cursor, execution and end of transaction a test decides, registered on its
// connection as an allocated statement is.

#include "Connection/Connection.h"
#include "Driver/Driver.h"
#include "Statement/Statement.h"
#include "Support/DiagState.h"

#include <utility>
#include <vector>

namespace HandlesTest
{
    class TestStatement : public Kadro::ODBC::Statement
    {
    public:
        using Statement::Statement;

        /// A new statement under a new handle, owned by the connection.
        static TestStatement* Add(Kadro::ODBC::Connection* in_connection)
        {
            // The driver must already exist, as it does after DriverTest's SetUp; the pointer is
            // used without a null check.
            Kadro::ODBC::Driver* driver = Kadro::ODBC::Driver::GetDriverUnchecked();
            SQLHANDLE const handle = driver->GenerateStatementHandle();
            TestStatement* statement = new TestStatement(handle, in_connection);
            driver->RegisterStatement(handle, statement);
            in_connection->AddStatement(statement);
            return statement;
        }

        bool HasCursor() const override { return m_hasCursor; }

        SQLRETURN SQLCloseCursor() override
        {
            ++m_closes;
            // The connection hears only of a cursor that really goes from open to closed. With
            // m_cursorCloses false the call still counts and returns SQL_SUCCESS, but the cursor
            // stays open.
            if (m_hasCursor && m_cursorCloses)
            {
                m_hasCursor = false;
                GetParentConnection()->NotifyCursorClosed();
            }
            return SQL_SUCCESS;
        }

        /// Opens a cursor as a statement state would.
        void OpenCursor()
        {
            // Call it once per cursor: a second call notifies the connection again, while closing
            // notifies it once.
            m_hasCursor = true;
            GetParentConnection()->NotifyCursorOpened();
        }

        SQLRETURN SQLExecute() override
        {
            ++m_executions;
            return m_executeResult;
        }

        SQLRETURN ExecuteCatalogFunction(Kadro::ODBC::CatalogFunctionId,
                                         std::vector<Kadro::Support::Variant> const&) override
        {
            // Shares its counter and result with SQLExecute, so a test that mixes both sees their
            // sum.
            ++m_executions;
            return m_executeResult;
        }

        SQLRETURN EndTransaction(SQLSMALLINT in_completionType, bool in_flag) override
        {
            m_ends.push_back(std::make_pair(in_completionType, in_flag));
            if (m_warnOnEnd)
            {
                // The warning goes to the connection's records, not the statement's, and the
                // return value stays SQL_SUCCESS, so a caller learns of it only by looking at
                // those records.
                GetParentConnection()->GetDiagManager().PostWarning(
                    Kadro::Support::DIAG_01000, 1, Kadro::Support::kadro_wstring("TestWarning"), -1, -1);
            }
            return SQL_SUCCESS;
        }

        bool m_hasCursor = false;
        bool m_cursorCloses = true;
        bool m_warnOnEnd = false;
        int m_closes = 0;
        int m_executions = 0;
        SQLRETURN m_executeResult = SQL_SUCCESS;
        // One entry per EndTransaction call, in call order, holding both arguments as received.
        std::vector<std::pair<SQLSMALLINT, bool>> m_ends;
    };
}

#endif
