#ifndef KADRO_ODBC_STATEMENT_STATEMENTSTATE_H
#define KADRO_ODBC_STATEMENT_STATEMENTSTATE_H

#include "CInterface/ODBCExports.h"
#include "Statement/Statement.h"

#include <vector>

namespace Kadro
{
    namespace ODBC
    {
        class StatementState;

        /// What a state operation that may change the state answers: the next state (owned by
        /// the statement from now on; null to stay) and the code the function returns.
        struct StateTransition
        {
            StateTransition(StatementState* in_next = nullptr, SQLRETURN in_code = SQL_SUCCESS) :
                m_nextState(in_next), m_returnCode(in_code)
            {
            }

            StatementState* m_nextState;
            SQLRETURN m_returnCode;
        };

        /// The object of a statement's ODBC state, one operation per statement-level function.
        /// Every operation here refuses with HYC00 until the states are built over it.
        class StatementState
        {
        public:
            explicit StatementState(Statement* in_statement) : m_statement(in_statement) {}
            virtual ~StatementState();

            StatementState(StatementState const&) = delete;
            StatementState& operator=(StatementState const&) = delete;

            Statement* GetStatement() const { return m_statement; }

            virtual bool IsNeedDataState() const { return false; }
            virtual void SQLBindCol(SQLUSMALLINT in_column, SQLSMALLINT in_cType, SQLPOINTER in_target,
                                    SQLLEN in_bufferLength, SQLLEN* in_strLenOrInd);
            virtual void SQLBindParameter(SQLUSMALLINT in_parameter, SQLSMALLINT in_ioType, SQLSMALLINT in_cType,
                                          SQLSMALLINT in_sqlType, SQLULEN in_columnSize, SQLSMALLINT in_decimalDigits,
                                          SQLPOINTER in_value, SQLLEN in_bufferLength, SQLLEN* in_strLenOrInd);
            /// A next state or none.
            virtual StatementState* SQLCancel();
            virtual StatementState* SQLCloseCursor();
            virtual StateTransition SQLColAttributeW(SQLUSMALLINT in_column, SQLUSMALLINT in_field,
                                                     SQLPOINTER out_charAttribute, SQLSMALLINT in_bufferLength,
                                                     SQLSMALLINT* out_stringLength, SQLLEN* out_numericAttribute);
            virtual void SQLDescribeColW(SQLUSMALLINT in_column, void* out_name, SQLSMALLINT in_bufferLength,
                                         SQLSMALLINT* out_nameLength, SQLSMALLINT* out_dataType,
                                         SQLULEN* out_columnSize, SQLSMALLINT* out_decimalDigits,
                                         SQLSMALLINT* out_nullable);
            virtual void SQLDescribeParam(SQLUSMALLINT in_parameter, SQLSMALLINT* out_dataType,
                                          SQLULEN* out_parameterSize, SQLSMALLINT* out_decimalDigits,
                                          SQLSMALLINT* out_nullable);
            virtual StateTransition EndTransaction(SQLSMALLINT in_completionType, bool in_flag);
            virtual StateTransition SQLExecDirectW(void* in_text, SQLINTEGER in_textLength);
            virtual StateTransition SQLExecute();
            virtual StateTransition SQLExtendedFetch(SQLUSMALLINT in_orientation, SQLLEN in_offset,
                                                     SQLULEN* out_rowCount, SQLUSMALLINT* out_rowStatus);
            virtual StateTransition SQLFetch();
            virtual StateTransition SQLFetchScroll(SQLSMALLINT in_orientation, SQLLEN in_offset);
            virtual StatementState* SQLFreeStmt(SQLUSMALLINT in_option);
            virtual void SQLGetCursorNameW(void* out_name, SQLSMALLINT in_bufferLength, SQLSMALLINT* out_nameLength);
            virtual StateTransition SQLGetData(SQLUSMALLINT in_column, SQLSMALLINT in_cType, SQLPOINTER out_target,
                                               SQLLEN in_bufferLength, SQLLEN* out_strLenOrInd);
            virtual void SQLGetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                                         SQLINTEGER* out_stringLength);
            virtual StateTransition SQLMoreResults();
            virtual void SQLNumParams(SQLSMALLINT* out_count);
            virtual void SQLNumResultCols(SQLSMALLINT* out_count);
            virtual StateTransition SQLParamData(SQLPOINTER* out_value);
            virtual StateTransition SQLPrepareW(void* in_text, SQLINTEGER in_textLength);
            virtual StateTransition SQLPutData(SQLPOINTER in_data, SQLLEN in_lengthOrIndicator);
            virtual void SQLRowCount(SQLLEN* out_rowCount);
            virtual void SQLSetCursorNameW(void* in_name, SQLSMALLINT in_nameLength);
            virtual StateTransition SQLSetPos(SQLULEN in_row, SQLUSMALLINT in_operation, SQLUSMALLINT in_lockType);
            virtual void SQLSetStmtAttrW(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_length);
            virtual bool HasCursor() const { return false; }
            virtual StateTransition ExecuteCatalogFunction(CatalogFunctionId in_id,
                                                           std::vector<Support::Variant> const& in_arguments);

        protected:
            /// HYC00 "FeatureNotImplemented" naming the function.
            [[noreturn]] static void RefuseNotBuilt(char const* in_function);

            Statement* const m_statement;
        };
    }
}

#endif
