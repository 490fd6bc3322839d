#ifndef KADRO_ODBC_STATEMENT_STATEMENTSTATE_H
#define KADRO_ODBC_STATEMENT_STATEMENTSTATE_H

#include "CInterface/ODBCExports.h"
#include "Statement/Statement.h"

#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        class IColumns;
        class IResult;
    }

    namespace ODBC
    {
        class QueryManager;
        class SQLQueryManager;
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
            /// Whether a SQLCancel that finds no function running does something to the statement
            /// (and so reports on it alone): otherwise it has no effect at all.
            virtual bool IdleCancelActs() const { return false; }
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
            /// The prepared statement's awaited description has come (QueryExecutor::Describe), with
            /// in_columns (null: none), whichever call asked for it.
            virtual void OnPrepareDescribed(DAZ::IColumns const*) {}

        protected:
            /// HYC00 "FeatureNotImplemented" naming the function.
            [[noreturn]] static void RefuseNotBuilt(char const* in_function);

            // The work the states share: preparing, executing, catalog results, description.

            /// A new query manager over the text, prepared (or made for SQLExecDirect); owned by the caller.
            SQLQueryManager* InternalPrepare(void* in_text, SQLINTEGER in_textLength, bool in_executeDirect);
            /// SQLPrepare's work: drops the old query and prepares the new one (the frame has begun
            /// the transaction, before the statement's lock).
            void PrepareQuery(void* in_text, SQLINTEGER in_textLength);
            /// Drops the old query, prepares and executes the text; no query is left after a failure.
            SQLRETURN DoExecDirect(void* in_text, SQLINTEGER in_textLength);
            SQLRETURN DoExecute();
            SQLRETURN InternalExecute(QueryManager& in_manager);
            void CompleteExecution(QueryManager& in_manager, SQLRETURN in_code);
            void DoExecuteCatalogFunction(CatalogFunctionId in_id, std::vector<Support::Variant> const& in_arguments);
            StateTransition DoColAttributeAllFields(SQLUSMALLINT in_column, SQLUSMALLINT in_field,
                                                    SQLPOINTER out_charAttribute, SQLSMALLINT in_bufferLength,
                                                    SQLSMALLINT* out_stringLength, SQLLEN* out_numericAttribute);
            StateTransition DoColAttributeOnlyCount(SQLUSMALLINT in_field, SQLSMALLINT* out_stringLength,
                                                    SQLLEN* out_numericAttribute);
            /// SQLDescribeParam from the IPD record of the parameter.
            void DoDescribeParam(SQLUSMALLINT in_parameter, SQLSMALLINT* out_dataType, SQLULEN* out_parameterSize,
                                 SQLSMALLINT* out_decimalDigits, SQLSMALLINT* out_nullable);

            /// The statement's query manager; ODBCInternalException "InvalidQueryMgr" when it has none.
            QueryManager& GetQueryManagerOrThrow() const;
            /// The current result exists and is a result set.
            bool CurrentResultIsResultSet() const;
            /// Tells the diagnostics about a new current result.
            void OnNewResult(DAZ::IResult& in_result);
            /// An unsigned statement attribute (0 without an attribute store).
            uint64_t ReadStatementAttribute(int in_attribute) const;
            /// A numeric SQLGetInfo value of the connection (0 when it has none).
            uint64_t ReadInfoNumber(uint16_t in_infoType) const;
            /// A driver property as an unsigned 32-bit value, or the default when the driver has none.
            static uint32_t GetDriverProperty(int in_key, uint32_t in_default);
            /// Driver property 11: an approximate number's size is its precision.
            static bool DigitsFromPrecision();

            Statement* const m_statement;
        };
    }
}

#endif
