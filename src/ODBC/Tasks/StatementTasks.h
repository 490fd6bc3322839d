#ifndef KADRO_ODBC_TASKS_STATEMENTTASKS_H
#define KADRO_ODBC_TASKS_STATEMENTTASKS_H

// The task classes of the statement functions. Each carries the call's arguments and its
// synchronous body. A task that may run on the pool after its call has returned
// SQL_STILL_EXECUTING copies its input text when it is made, on the application's thread: the
// wide forms as they are, the ANSI forms as bytes converted when the body runs. The handle class is
// a parameter so that the classes can be driven by a stand-in.

#include "CInterface/AnsiConversion.h"
#include "CInterface/CInterfaceUtilities.h"
#include "Tasks/TaskT.h"
#include "Tasks/TaskText.h"

#include "Support/EncodingInfo.h"
#include "Support/TextValidator.h"

#include <cstring>
#include <type_traits>
#include <vector>

namespace Kadro
{
    namespace ODBC
    {
        class Statement;

        /// The statement text of SQLPrepare and SQLExecDirect, owned by a task.
        template <bool W>
        class OwnedStatementText
        {
        public:
            typedef typename TaskChar<W>::Type Char;

            /// Points io_text at a copy of it and sets io_length to the length the body is to use
            /// with the copy.
            void Take(Char*& io_text, SQLINTEGER& io_length)
            {
                if (W)
                {
                    CopyWideInput(io_text, io_length, m_copy);
                    return;
                }
                if (nullptr == io_text)
                {
                    return;
                }
                if ((io_length < 0) && (SQL_NTS != io_length))
                {
                    // Refused with HY090 when the body converts it; nothing of the text is read.
                    m_copy.assign(1, 0);
                }
                else
                {
                    size_t bytes = (SQL_NTS == io_length) ? std::strlen(reinterpret_cast<char const*>(io_text))
                                                          : static_cast<size_t>(io_length);
                    unsigned char const* text = reinterpret_cast<unsigned char const*>(io_text);
                    m_copy.assign(text, text + bytes);
                    m_copy.push_back(0);
                    io_length = static_cast<SQLINTEGER>(bytes);
                }
                io_text = reinterpret_cast<Char*>(m_copy.data());
            }

        private:
            std::vector<unsigned char> m_copy;
        };

        /// Statement text that is not text (invalid UTF-8 when the application's encoding is UTF-8,
        /// an unpaired surrogate in wide text) is refused with 22021 naming its position, before a
        /// converter would quietly put U+FFFD in its place. in_length counts code units; a negative
        /// length other than SQL_NTS is left to the statement, which refuses it.
        inline void CheckStatementText(void const* in_text, SQLINTEGER in_length, Support::EncodingType in_encoding)
        {
            if ((nullptr == in_text) || !Support::TextValidator::Checks(in_encoding) ||
                ((in_length < 0) && (SQL_NTS != in_length)))
            {
                return;
            }
            size_t const bytes =
                (SQL_NTS == in_length)
                    ? static_cast<size_t>(Support::EncodingInfo::GetNullTerminatedStringLength(in_text, in_encoding))
                    : static_cast<size_t>(in_length) * Support::EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
            Support::TextFault const fault = Support::TextValidator::Check(in_text, bytes, in_encoding);
            if (Support::TextFault::NONE != fault.kind)
            {
                Support::TextValidator::Throw(fault, Support::SQLState("22021"));
            }
        }

        template <bool W>
        struct StatementTextParameters
        {
            typename TaskChar<W>::Type* StatementText;
            SQLINTEGER TextLength;
        };

        /// SQLExecDirect and SQLPrepare share their shape: one statement text, which Task::CallWide
        /// hands to the statement.
        template <class Task, class H, bool W, SQLUSMALLINT ID>
        class StatementTextTaskT : public TaskT<Task, H, StatementTextParameters<W>, ID>
        {
        public:
            typedef StatementTextParameters<W> TaskParameters;

            StatementTextTaskT(H& in_handle, TaskParameters const& in_parameters) :
                TaskT<Task, H, TaskParameters, ID>(in_handle, in_parameters)
            {
                m_text.Take(this->m_parameters.StatementText, this->m_parameters.TextLength);
            }

            static SQLRETURN DoSynchronously(H& in_handle, TaskParameters& in_p)
            {
                if constexpr (W)
                {
                    CheckStatementText(in_p.StatementText, in_p.TextLength,
                                       Support::kadro_wstring::s_driverManagerEncoding);
                    return Task::CallWide(in_handle, in_p.StatementText, in_p.TextLength);
                }
                else
                {
                    // Under another ANSI encoding the bytes are that encoding's: only UTF-8 is checked.
                    if (Support::ENC_UTF_8 == Support::kadro_wstring::s_appCharEncoding)
                    {
                        CheckStatementText(in_p.StatementText, in_p.TextLength, Support::ENC_UTF_8);
                    }
                    AnsiInput text(in_p.StatementText, in_p.TextLength, Task::NAME);
                    return Task::CallWide(in_handle, text.Data(), text.Length());
                }
            }

        private:
            OwnedStatementText<W> m_text;
        };

        template <bool W, class H = Statement>
        class SQLExecDirectTask : public StatementTextTaskT<SQLExecDirectTask<W, H>, H, W, SQL_API_SQLEXECDIRECT>
        {
        public:
            using StatementTextTaskT<SQLExecDirectTask, H, W, SQL_API_SQLEXECDIRECT>::StatementTextTaskT;

            /// Through the connection, which begins a transaction when one is needed.
            static SQLRETURN CallWide(H& in_handle, void* in_text, SQLINTEGER in_length)
            {
                return in_handle.GetParentConnection()->SQLExecDirectW(&in_handle, in_text, in_length);
            }
        };

        template <bool W, class H = Statement>
        class SQLPrepareTask : public StatementTextTaskT<SQLPrepareTask<W, H>, H, W, SQL_API_SQLPREPARE>
        {
        public:
            using StatementTextTaskT<SQLPrepareTask, H, W, SQL_API_SQLPREPARE>::StatementTextTaskT;

            static SQLRETURN CallWide(H& in_handle, void* in_text, SQLINTEGER in_length)
            {
                return in_handle.SQLPrepareW(in_text, in_length);
            }
        };

        struct StatementCalls;

        template <class P, SQLUSMALLINT ID, class H>
        using StatementCallTask = CallTask<H, P, ID, StatementCalls>;

        // The functions that hand their arguments to the statement as they are: their arguments,
        // then their calls (StatementCalls). Those that never run on the pool (AsyncConfig) keep
        // the application's pointers: their body always runs during the call.

        template <class H = Statement>
        using SQLExecuteTask = StatementCallTask<NoTaskParameters, SQL_API_SQLEXECUTE, H>;
        template <class H = Statement>
        using SQLFetchTask = StatementCallTask<NoTaskParameters, SQL_API_SQLFETCH, H>;
        template <class H = Statement>
        using SQLMoreResultsTask = StatementCallTask<NoTaskParameters, SQL_API_SQLMORERESULTS, H>;

        struct SQLFetchScrollTaskParameters
        {
            SQLSMALLINT FetchOrientation;
            SQLLEN FetchOffset;
        };
        template <class H = Statement>
        using SQLFetchScrollTask = StatementCallTask<SQLFetchScrollTaskParameters, SQL_API_SQLFETCHSCROLL, H>;

        struct SQLGetDataTaskParameters
        {
            SQLUSMALLINT Col_or_Param_Num;
            SQLSMALLINT TargetType;
            SQLPOINTER TargetValuePtr;
            SQLLEN BufferLength;
            SQLLEN* StrLen_or_IndPtr;
        };
        template <class H = Statement>
        using SQLGetDataTask = StatementCallTask<SQLGetDataTaskParameters, SQL_API_SQLGETDATA, H>;

        struct SQLPutDataTaskParameters
        {
            SQLPOINTER DataPtr;
            SQLLEN StrLen_or_Ind;
        };
        template <class H = Statement>
        using SQLPutDataTask = StatementCallTask<SQLPutDataTaskParameters, SQL_API_SQLPUTDATA, H>;

        struct SQLParamDataTaskParameters
        {
            SQLPOINTER* ValuePtrPtr;
        };
        template <class H = Statement>
        using SQLParamDataTask = StatementCallTask<SQLParamDataTaskParameters, SQL_API_SQLPARAMDATA, H>;

        /// SQLNumResultCols and SQLNumParams.
        struct SQLCountTaskParameters
        {
            SQLSMALLINT* CountPtr;
        };
        template <class H = Statement>
        using SQLNumResultColsTask = StatementCallTask<SQLCountTaskParameters, SQL_API_SQLNUMRESULTCOLS, H>;
        template <class H = Statement>
        using SQLNumParamsTask = StatementCallTask<SQLCountTaskParameters, SQL_API_SQLNUMPARAMS, H>;

        struct SQLDescribeParamTaskParameters
        {
            SQLUSMALLINT ParameterNumber;
            SQLSMALLINT* DataTypePtr;
            SQLULEN* ParameterSizePtr;
            SQLSMALLINT* DecimalDigitsPtr;
            SQLSMALLINT* NullablePtr;
        };
        template <class H = Statement>
        using SQLDescribeParamTask = StatementCallTask<SQLDescribeParamTaskParameters, SQL_API_SQLDESCRIBEPARAM, H>;

        struct SQLSetPosTaskParameters
        {
            SQLSETPOSIROW RowNumber;
            SQLUSMALLINT Operation;
            SQLUSMALLINT LockType;
        };
        template <class H = Statement>
        using SQLSetPosTask = StatementCallTask<SQLSetPosTaskParameters, SQL_API_SQLSETPOS, H>;

        struct StatementCalls
        {
            template <SQLUSMALLINT ID, class H, class P>
            static SQLRETURN Call(H& in_statement, [[maybe_unused]] P& in_p)
            {
                if constexpr (SQL_API_SQLEXECUTE == ID)
                    // Through the connection, which begins a transaction when one is needed.
                    return in_statement.GetParentConnection()->SQLExecute(&in_statement);
                else if constexpr (SQL_API_SQLFETCH == ID)
                    return in_statement.SQLFetch();
                else if constexpr (SQL_API_SQLFETCHSCROLL == ID)
                    return in_statement.SQLFetchScroll(in_p.FetchOrientation, in_p.FetchOffset);
                else if constexpr (SQL_API_SQLPARAMDATA == ID)
                    return in_statement.SQLParamData(in_p.ValuePtrPtr);
                else if constexpr (SQL_API_SQLGETDATA == ID)
                    return in_statement.SQLGetData(in_p.Col_or_Param_Num, in_p.TargetType, in_p.TargetValuePtr,
                                                   in_p.BufferLength, in_p.StrLen_or_IndPtr);
                else if constexpr (SQL_API_SQLNUMRESULTCOLS == ID)
                    return in_statement.SQLNumResultCols(in_p.CountPtr);
                else if constexpr (SQL_API_SQLPUTDATA == ID)
                    return in_statement.SQLPutData(in_p.DataPtr, in_p.StrLen_or_Ind);
                else if constexpr (SQL_API_SQLNUMPARAMS == ID)
                    return in_statement.SQLNumParams(in_p.CountPtr);
                else if constexpr (SQL_API_SQLMORERESULTS == ID)
                    return in_statement.SQLMoreResults();
                else if constexpr (SQL_API_SQLDESCRIBEPARAM == ID)
                    return in_statement.SQLDescribeParam(in_p.ParameterNumber, in_p.DataTypePtr, in_p.ParameterSizePtr,
                                                         in_p.DecimalDigitsPtr, in_p.NullablePtr);
                else
                    return in_statement.SQLSetPos(in_p.RowNumber, in_p.Operation, in_p.LockType);
            }
        };

    }
}

#endif
