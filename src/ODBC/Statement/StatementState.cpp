// The stand-in answers of the statement states: the attributes the statement keeps work, every
// other function is refused until the state machine is built over this base.

#include "Statement/StatementState.h"

#include "Attributes/StatementAttributes.h"
#include "Support/DiagState.h"
#include "Support/ErrorException.h"

namespace Kadro
{
    namespace ODBC
    {
        using Support::kadro_wstring;

        StatementState::~StatementState() {}

        void StatementState::RefuseNotBuilt(char const* in_function)
        {
            throw Support::ErrorException(Support::DIAG_OPTL_FEAT_NOT_IMPLD, Support::ODBC_ERROR,
                                          kadro_wstring("FeatureNotImplemented"),
                                          std::vector<kadro_wstring>{kadro_wstring(in_function)});
        }

        void StatementState::SQLBindCol(SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*)
        {
            RefuseNotBuilt("SQLBindCol");
        }

        void StatementState::SQLBindParameter(SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLULEN, SQLSMALLINT,
                                              SQLPOINTER, SQLLEN, SQLLEN*)
        {
            RefuseNotBuilt("SQLBindParameter");
        }

        StatementState* StatementState::SQLCancel()
        {
            return nullptr;
        }

        StatementState* StatementState::SQLCloseCursor()
        {
            RefuseNotBuilt("SQLCloseCursor");
        }

        StateTransition StatementState::SQLColAttributeW(SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER, SQLSMALLINT,
                                                         SQLSMALLINT*, SQLLEN*)
        {
            RefuseNotBuilt("SQLColAttributeW");
        }

        void StatementState::SQLDescribeColW(SQLUSMALLINT, void*, SQLSMALLINT, SQLSMALLINT*, SQLSMALLINT*, SQLULEN*,
                                             SQLSMALLINT*, SQLSMALLINT*)
        {
            RefuseNotBuilt("SQLDescribeColW");
        }

        void StatementState::SQLDescribeParam(SQLUSMALLINT, SQLSMALLINT*, SQLULEN*, SQLSMALLINT*, SQLSMALLINT*)
        {
            RefuseNotBuilt("SQLDescribeParam");
        }

        StateTransition StatementState::EndTransaction(SQLSMALLINT, bool)
        {
            return StateTransition();
        }

        StateTransition StatementState::SQLExecDirectW(void*, SQLINTEGER)
        {
            RefuseNotBuilt("SQLExecDirectW");
        }

        StateTransition StatementState::SQLExecute()
        {
            RefuseNotBuilt("SQLExecute");
        }

        StateTransition StatementState::SQLExtendedFetch(SQLUSMALLINT, SQLLEN, SQLULEN*, SQLUSMALLINT*)
        {
            RefuseNotBuilt("SQLExtendedFetch");
        }

        StateTransition StatementState::SQLFetch()
        {
            RefuseNotBuilt("SQLFetch");
        }

        StateTransition StatementState::SQLFetchScroll(SQLSMALLINT, SQLLEN)
        {
            RefuseNotBuilt("SQLFetchScroll");
        }

        StatementState* StatementState::SQLFreeStmt(SQLUSMALLINT)
        {
            RefuseNotBuilt("SQLFreeStmt");
        }

        void StatementState::SQLGetCursorNameW(void*, SQLSMALLINT, SQLSMALLINT*)
        {
            RefuseNotBuilt("SQLGetCursorNameW");
        }

        StateTransition StatementState::SQLGetData(SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*)
        {
            RefuseNotBuilt("SQLGetData");
        }

        void StatementState::SQLGetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                                             SQLINTEGER* out_stringLength)
        {
            if (nullptr == m_statement->GetAttributes())
            {
                RefuseNotBuilt("SQLGetStmtAttrW");
            }
            m_statement->GetAttributes()->GetAttribute(in_attribute, out_value, in_bufferLength, out_stringLength);
        }

        StateTransition StatementState::SQLMoreResults()
        {
            RefuseNotBuilt("SQLMoreResults");
        }

        void StatementState::SQLNumParams(SQLSMALLINT*)
        {
            RefuseNotBuilt("SQLNumParams");
        }

        void StatementState::SQLNumResultCols(SQLSMALLINT*)
        {
            RefuseNotBuilt("SQLNumResultCols");
        }

        StateTransition StatementState::SQLParamData(SQLPOINTER*)
        {
            RefuseNotBuilt("SQLParamData");
        }

        StateTransition StatementState::SQLPrepareW(void*, SQLINTEGER)
        {
            RefuseNotBuilt("SQLPrepareW");
        }

        StateTransition StatementState::SQLPutData(SQLPOINTER, SQLLEN)
        {
            RefuseNotBuilt("SQLPutData");
        }

        void StatementState::SQLRowCount(SQLLEN*)
        {
            RefuseNotBuilt("SQLRowCount");
        }

        void StatementState::SQLSetCursorNameW(void*, SQLSMALLINT)
        {
            RefuseNotBuilt("SQLSetCursorNameW");
        }

        StateTransition StatementState::SQLSetPos(SQLULEN, SQLUSMALLINT, SQLUSMALLINT)
        {
            RefuseNotBuilt("SQLSetPos");
        }

        void StatementState::SQLSetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_length)
        {
            if (nullptr == m_statement->GetAttributes())
            {
                RefuseNotBuilt("SQLSetStmtAttrW");
            }
            m_statement->GetAttributes()->SetAttribute(in_attribute, in_value, in_length);
        }

        StateTransition StatementState::ExecuteCatalogFunction(CatalogFunctionId, std::vector<Support::Variant> const&)
        {
            RefuseNotBuilt("ExecuteCatalogFunction");
        }
    }
}
