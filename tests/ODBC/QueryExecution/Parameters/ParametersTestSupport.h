/*
 * Gives the parameter tests a connected statement with access to its APD and IPD, an executor
 * whose describing calls are forwarded to callbacks, and a way to turn a raised ErrorException
 * into comparable text. A test sets a callback on the executor and hands it to the IPD, which
 * calls back with a manager or modifier. Bindings are written field by field into the two
 * descriptors, and SetUp must have mapped the statement before they can be reached.
 */
#ifndef KADRO_TESTS_ODBC_QUERYEXECUTION_PARAMETERS_PARAMETERSTESTSUPPORT_H
#define KADRO_TESTS_ODBC_QUERYEXECUTION_PARAMETERS_PARAMETERSTESTSUPPORT_H

// A connected statement over the fake data store, and a query executor that only describes
// parameters through a callback.

#include "HandlesTestSupport.h"

#include "DAZ/IParameterManager.h"
#include "DAZ/IQueryExecutor.h"
#include "Descriptor/AppDescriptor.h"
#include "Descriptor/ImplParamDescriptor.h"
#include "Statement/Statement.h"
#include "Support/ErrorException.h"

#include <functional>
#include <string>

namespace ParametersTest
{
    using Kadro::ODBC::AppDescriptor;
    using Kadro::ODBC::ImplParamDescriptor;
    using Kadro::ODBC::Statement;

    /// Runs the callbacks it is given while the IPD lets it describe or revise parameters.
    class DescribingExecutor : public Kadro::DAZ::IQueryExecutor
    {
    public:
        std::function<void(Kadro::DAZ::IParameterManager*)> populate;
        std::function<void(Kadro::DAZ::IParameterModifier&)> update;
        /// Which parameters' character values their column size holds; all without it.
        std::function<bool(uint16_t)> limits;

        void CancelExecute() override {}
        void ClearCancel() override {}
        void PopulateParameters(Kadro::DAZ::IParameterManager* in_manager) override
        {
            // Calling an empty std::function throws, so a pass without a callback does nothing
            // instead.
            if (populate)
            {
                populate(in_manager);
            }
        }
        void UpdateParameters(Kadro::DAZ::IParameterModifier& in_modifier) override
        {
            if (update)
            {
                update(in_modifier);
            }
        }
        void PushParamData(uint64_t, Kadro::DAZ::IParameterSource*) override {}
        void FinalizePushedParamData() override {}
        void Execute(Kadro::Support::IWarningListener*, Kadro::DAZ::IParameterSetIter*, Kadro::DAZ::IParameterSetIter*,
                     Kadro::DAZ::IParameterSetStatusSet*) override
        {
        }
        // This declaration hides the base class's other GetResults overloads by name; the
        // using-declaration after it makes them visible again.
        Kadro::DAZ::IResults* GetResults() override { return nullptr; }
        using Kadro::DAZ::IQueryExecutor::GetResults;
        uint16_t GetNumParams() override { return 0; }
        // An unset callback is never called, and the answer is then true for each parameter.
        bool LimitsByColumnSize(uint16_t in_parameter) override { return !limits || limits(in_parameter); }
    };

    /// "<SQLSTATE> <key> row col" of the exception being handled.
    inline std::string Describe(Kadro::Support::ErrorException const& in_error)
    {
        // A refusal with no row or column reads, for example, "HY000 WriteToInputParam -1 -1".
        return std::string(in_error.GetSQLState().c_str()) + " " +
               in_error.GetMessageKeyOrText().GetAsAnsiString(Kadro::Support::ENC_UTF_8) + " " +
               std::to_string(in_error.GetRowNumber()) + " " + std::to_string(in_error.GetColumnNumber());
    }

    /// What the call raised as "<SQLSTATE> <key> row col", or "ok".
    template <class F>
    std::string Outcome(F&& in_call)
    {
        // Only ErrorException becomes text. Another exception type passes through to GoogleTest,
        // so "ok" means that the call returned normally.
        try
        {
            in_call();
        }
        catch (Kadro::Support::ErrorException const& error)
        {
            return Describe(error);
        }
        return "ok";
    }

    /// A connected statement of its own.
    class StatementTest : public HandlesTest::DriverTest
    {
    protected:
        void SetUp() override
        {
            // The base set-up runs first, then the connection, and only then can a statement be
            // allocated. A fatal failure here keeps the test body from running, so tests may use
            // m_statement unchecked.
            DriverTest::SetUp();
            Connect(m_connection);
            SQLHANDLE handle = nullptr;
            ASSERT_EQ(SQL_SUCCESS, m_connection->SQLAllocHandle(SQL_HANDLE_STMT, nullptr, &handle));
            // The allocation yields an opaque handle; the driver's map turns it into the object
            // whose descriptors the helpers use.
            m_statement = m_driver->GetStatementHandleMap().MapStatementHandle(handle);
            ASSERT_NE(nullptr, m_statement);
        }

        AppDescriptor& Apd() { return *m_statement->GetAPD(); }
        ImplParamDescriptor& Ipd() { return *m_statement->GetIPD(); }

        void SetParamsetSize(SQLULEN in_size)
        {
            // Record 0 addresses the descriptor header. The size travels as an integer inside the
            // pointer argument, not as an address.
            ASSERT_EQ(SQL_SUCCESS,
                      Apd().SQLSetDescFieldW(0, SQL_DESC_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(in_size), 0));
        }

        void SetOperations(SQLUSMALLINT* in_operations)
        {
            // ODBC keeps the pointer rather than the contents, so the array must outlive the
            // executions that read it.
            ASSERT_EQ(SQL_SUCCESS, Apd().SQLSetDescFieldW(0, SQL_DESC_ARRAY_STATUS_PTR, in_operations, 0));
        }

        void SetStatusArray(SQLUSMALLINT* in_statuses)
        {
            // The same field as for the operations, but on the IPD, where ODBC has the driver
            // report each set's status.
            ASSERT_EQ(SQL_SUCCESS, Ipd().SQLSetDescFieldW(0, SQL_DESC_ARRAY_STATUS_PTR, in_statuses, 0));
        }

        /// Binds a parameter as SQLBindParameter would, through the two descriptors' fields.
        void Bind(SQLUSMALLINT in_number, SQLSMALLINT in_ioType, SQLSMALLINT in_cType, SQLSMALLINT in_sqlType,
                  SQLULEN in_columnSize, SQLPOINTER in_value, SQLLEN in_bufferLength, SQLLEN* in_lengthOrIndicator)
        {
            auto check = [&](Kadro::ODBC::Descriptor& in_descriptor, SQLSMALLINT in_field, SQLPOINTER in_fieldValue)
            {
                SQLRETURN const rc = in_descriptor.SQLSetDescFieldW(in_number, in_field, in_fieldValue, 0);
                // A non-fatal check, so the remaining fields are still written and each failure
                // names its field and diagnostics.
                EXPECT_TRUE(SQL_SUCCEEDED(rc))
                    << in_field << " " << ::testing::PrintToString(HandlesTest::States(in_descriptor.GetDiagManager()));
            };
            auto integer = [](SQLLEN in_integer) { return reinterpret_cast<SQLPOINTER>(in_integer); };
            // The type goes first because ODBC resets dependent fields, length among them, when a
            // type is set.
            check(Ipd(), SQL_DESC_CONCISE_TYPE, integer(in_sqlType));
            check(Ipd(), SQL_DESC_PARAMETER_TYPE, integer(in_ioType));
            // These types get their length written even when it is 0. Others, such as SQL_INTEGER
            // with column size 0, keep what the type set.
            bool const sized = (SQL_CHAR == in_sqlType) || (SQL_VARCHAR == in_sqlType) || (SQL_WCHAR == in_sqlType) ||
                               (SQL_WVARCHAR == in_sqlType) || (SQL_BINARY == in_sqlType) ||
                               (SQL_VARBINARY == in_sqlType);
            if (sized || (0 != in_columnSize))
            {
                check(Ipd(), SQL_DESC_LENGTH, integer(static_cast<SQLLEN>(in_columnSize)));
            }
            check(Apd(), SQL_DESC_CONCISE_TYPE, integer(in_cType));
            check(Apd(), SQL_DESC_OCTET_LENGTH, integer(in_bufferLength));
            // One variable serves as both length and NULL indicator, as with SQLBindParameter.
            check(Apd(), SQL_DESC_OCTET_LENGTH_PTR, in_lengthOrIndicator);
            check(Apd(), SQL_DESC_INDICATOR_PTR, in_lengthOrIndicator);
            // Written last: under ODBC, changing other APD fields may unbind the record by
            // clearing this pointer.
            check(Apd(), SQL_DESC_DATA_PTR, in_value);
        }

        Statement* m_statement = nullptr;
    };
}

#endif
