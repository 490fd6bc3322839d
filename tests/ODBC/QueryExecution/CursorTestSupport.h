/*
 * Gives cursor tests a ready-made fixture: a ForwardOnlyCursor reads a caller's MemoryResultSet,
 * while the converter services come from process-wide singletons and the diagnostics belong to the
 * fixture. MakeCursor joins these parts, so a cursor it returns depends on both the fixture and
 * the caller's result. After a test has driven the cursor, Records reads the posted diagnostics
 * back through the ODBC diagnostic calls, as an application would.
 */
#ifndef KADRO_TESTS_ODBC_QUERYEXECUTION_CURSORTESTSUPPORT_H
#define KADRO_TESTS_ODBC_QUERYEXECUTION_CURSORTESTSUPPORT_H

// A cursor over an in-memory result with the process's converter services, the statement's
// diagnostics and readers of what they recorded.

#include "BulkTestSupport.h"
#include "MemoryResultSet.h"
#include "OdbcTestSupport.h"

#include "CInterface/ODBCExports.h"
#include "Diagnostics/DiagManager.h"
#include "QueryExecution/ForwardOnlyCursor.h"

#include "Support/SingletonWrapperT.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/SqlConverterFactory.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/TypeConversionInfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace QueryExecutionTest
{
    struct PostedRecord
    {
        std::string sqlState;
        SQLLEN row = 0;
        SQLINTEGER column = 0;
    };

    class CursorFixture : public ::testing::Test
    {
    protected:
        CursorFixture() :
            m_diagnostics(m_messages, Kadro::Support::kadro_wstring(""), Kadro::Support::kadro_wstring(""))
        {
        }

        // The braces fill FetchServices by position, so this order must follow its declaration.
        // The bulk factory goes in by address and belongs to the fixture.
        Kadro::ODBC::FetchServices Services()
        {
            using namespace Kadro::Support;
            return Kadro::ODBC::FetchServices{*SingletonWrapperT<SqlDataFactory>::GetInstance(),
                                              *SingletonWrapperT<SqlConverterFactory>::GetInstance(),
                                              *SingletonWrapperT<SqlCTypeMetadataFactory>::GetInstance(),
                                              TypeConversionInfo::s_instance,
                                              &m_bulkFactory,
                                              m_encodings};
        }

        // The cursor gets the address of the caller's result, so declare the result before the
        // cursor in a test and it will be destroyed after it.
        std::unique_ptr<Kadro::ODBC::ForwardOnlyCursor> MakeCursor(MemoryResultSet& io_result, uint64_t in_rowLimit = 0,
                                                                   bool in_strict = true)
        {
            return std::make_unique<Kadro::ODBC::ForwardOnlyCursor>(&io_result, m_diagnostics, Services(), in_rowLimit,
                                                                    in_strict);
        }

        std::vector<PostedRecord> Records()
        {
            std::vector<PostedRecord> records;
            SQLINTEGER count = 0;
            // Record 0 is the ODBC header, whose SQL_DIAG_NUMBER field holds the number of status
            // records. The records themselves are numbered from 1, hence the loop's bounds.
            m_diagnostics.SQLGetDiagFieldW(0, SQL_DIAG_NUMBER, &count, 0, nullptr);
            for (SQLSMALLINT i = 1; i <= count; ++i)
            {
                PostedRecord record;
                OdbcTest::WideBuffer state;
                SQLINTEGER native = 0;
                OdbcTest::WideBuffer text;
                SQLSMALLINT length = 0;
                // The 900 is the capacity stated for the message text, so WideBuffer must hold at
                // least that many characters.
                m_diagnostics.SQLGetDiagRecW(i, state.Data(), &native, text.Data(), 900, &length);
                record.sqlState = state.Text();
                m_diagnostics.SQLGetDiagFieldW(i, SQL_DIAG_ROW_NUMBER, &record.row, 0, nullptr);
                m_diagnostics.SQLGetDiagFieldW(i, SQL_DIAG_COLUMN_NUMBER, &record.column, 0, nullptr);
                records.push_back(record);
            }
            return records;
        }

        // Must stay declared before m_diagnostics: members are initialised in declaration order,
        // and the constructor hands this source to the DiagManager.
        OdbcTest::FakeMessageSource m_messages;
        Kadro::ODBC::DiagManager m_diagnostics;
        TextFactory m_bulkFactory;
        Kadro::ODBC::OutputEncodings m_encodings{Kadro::Support::ENC_UTF_8, Kadro::Support::ENC_UTF_16LE};
    };
}

#endif
