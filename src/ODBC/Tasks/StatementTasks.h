#ifndef KADRO_ODBC_TASKS_STATEMENTTASKS_H
#define KADRO_ODBC_TASKS_STATEMENTTASKS_H

// The task classes of the statement functions. Each carries the call's arguments and its
// synchronous body. A task that may run on the pool after its call has returned
// SQL_STILL_EXECUTING copies its input text when it is made, on the application's thread: the
// wide forms as they are, the ANSI forms as bytes converted when the body runs. The handle class is
// a parameter so that the classes can be driven by a stand-in.

#include "CInterface/AnsiConversion.h"
#include "CInterface/CInterfaceUtilities.h"
#include "Tasks/AsyncConfig.h"
#include "Tasks/ConnectionTasks.h"
#include "Tasks/ODBCTask.h"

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

        /// The base of the statement tasks: the task object and the stored-result poll answer.
        template <class Task, class H>
        class StatementTaskT : public ODBCTask<H, Task>
        {
        public:
            explicit StatementTaskT(H& in_handle) : ODBCTask<H, Task>(in_handle) {}

            template <class P>
            SQLRETURN GetResults(P&)
            {
                return this->GetReturnCode();
            }
        };

        /// The statement text of SQLPrepare and SQLExecDirect, owned by a task.
        template <bool W>
        class OwnedStatementText
        {
        public:
            typedef typename TaskChar<W>::Type Char;

            /// Copies the text; returns the length the body is to use with the copy.
            SQLINTEGER Copy(Char const* in_text, SQLINTEGER in_length)
            {
                if (nullptr == in_text)
                {
                    return in_length;
                }
                if (W)
                {
                    return CInterfaceUtilities::CopySQLWCHARBufferFromDriverManager(in_text, in_length, m_copy);
                }
                if ((in_length < 0) && (SQL_NTS != in_length))
                {
                    // Refused with HY090 when the body converts it; nothing of the text is read.
                    m_copy.assign(1, 0);
                    return in_length;
                }
                size_t bytes = (SQL_NTS == in_length) ? std::strlen(reinterpret_cast<char const*>(in_text))
                                                      : static_cast<size_t>(in_length);
                unsigned char const* text = reinterpret_cast<unsigned char const*>(in_text);
                m_copy.assign(text, text + bytes);
                m_copy.push_back(0);
                return static_cast<SQLINTEGER>(bytes);
            }

            Char* Pointer(Char* in_text) { return in_text ? reinterpret_cast<Char*>(m_copy.data()) : nullptr; }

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

        /// SQLExecDirect and SQLPrepare share their shape: one statement text.
        template <class Task, class H, bool W>
        class StatementTextTaskT : public StatementTaskT<Task, H>
        {
        public:
            typedef StatementTextParameters<W> TaskParameters;
            typedef typename TaskChar<W>::Type Char;

            StatementTextTaskT(H& in_handle, TaskParameters const& in_parameters) :
                StatementTaskT<Task, H>(in_handle), m_parameters(in_parameters)
            {
                m_parameters.TextLength = m_text.Copy(in_parameters.StatementText, in_parameters.TextLength);
                m_parameters.StatementText = m_text.Pointer(in_parameters.StatementText);
            }

            static SQLRETURN DoSynchronously(H& in_handle, TaskParameters& in_parameters)
            {
                return Do(in_handle, in_parameters, std::integral_constant<bool, W>());
            }

            SQLRETURN RunBody() { return DoSynchronously(this->m_handle, m_parameters); }

        private:
            static SQLRETURN Do(H& in_handle, TaskParameters& in_parameters, std::true_type)
            {
                CheckStatementText(in_parameters.StatementText, in_parameters.TextLength,
                                   Support::kadro_wstring::s_driverManagerEncoding);
                return Task::CallWide(in_handle, in_parameters.StatementText, in_parameters.TextLength);
            }

            static SQLRETURN Do(H& in_handle, TaskParameters& in_parameters, std::false_type)
            {
                // Under another ANSI encoding the bytes are that encoding's: only UTF-8 is checked.
                if (Support::ENC_UTF_8 == Support::kadro_wstring::s_appCharEncoding)
                {
                    CheckStatementText(in_parameters.StatementText, in_parameters.TextLength, Support::ENC_UTF_8);
                }
                AnsiInput text(in_parameters.StatementText, in_parameters.TextLength, Task::NAME);
                return Task::CallWide(in_handle, text.Data(), text.Length());
            }

            TaskParameters m_parameters;
            OwnedStatementText<W> m_text;
        };

        template <bool W, class H = Statement>
        class SQLExecDirectTask : public StatementTextTaskT<SQLExecDirectTask<W, H>, H, W>
        {
        public:
            typedef H HandleType;
            static const SQLUSMALLINT FUNCTION_ID = SQL_API_SQLEXECDIRECT;
            static const int32_t ASYNC_POSITION = 10;
            static constexpr char const* NAME = "SQLExecDirectTask";

            using StatementTextTaskT<SQLExecDirectTask, H, W>::StatementTextTaskT;

            /// Through the connection, which begins a transaction when one is needed.
            static SQLRETURN CallWide(H& in_handle, void* in_text, SQLINTEGER in_length)
            {
                return in_handle.GetParentConnection()->SQLExecDirectW(&in_handle, in_text, in_length);
            }
        };

        template <bool W, class H = Statement>
        class SQLPrepareTask : public StatementTextTaskT<SQLPrepareTask<W, H>, H, W>
        {
        public:
            typedef H HandleType;
            static const SQLUSMALLINT FUNCTION_ID = SQL_API_SQLPREPARE;
            static const int32_t ASYNC_POSITION = 21;
            static constexpr char const* NAME = "SQLPrepareTask";

            using StatementTextTaskT<SQLPrepareTask, H, W>::StatementTextTaskT;

            static SQLRETURN CallWide(H& in_handle, void* in_text, SQLINTEGER in_length)
            {
                return in_handle.SQLPrepareW(in_text, in_length);
            }
        };

        template <class H = Statement>
        class SQLExecuteTask : public StatementTaskT<SQLExecuteTask<H>, H>
        {
        public:
            typedef H HandleType;
            struct TaskParameters
            {
            };
            static const SQLUSMALLINT FUNCTION_ID = SQL_API_SQLEXECUTE;
            static const int32_t ASYNC_POSITION = 11;
            static constexpr char const* NAME = "SQLExecuteTask";

            SQLExecuteTask(H& in_handle, TaskParameters const&) : StatementTaskT<SQLExecuteTask, H>(in_handle) {}

            static SQLRETURN DoSynchronously(H& in_handle, TaskParameters&)
            {
                return in_handle.GetParentConnection()->SQLExecute(&in_handle);
            }

            SQLRETURN RunBody()
            {
                TaskParameters none;
                return DoSynchronously(this->m_handle, none);
            }
        };

        template <class H = Statement>
        class SQLFetchTask : public StatementTaskT<SQLFetchTask<H>, H>
        {
        public:
            typedef H HandleType;
            struct TaskParameters
            {
            };
            static const SQLUSMALLINT FUNCTION_ID = SQL_API_SQLFETCH;
            static const int32_t ASYNC_POSITION = 13;
            static constexpr char const* NAME = "SQLFetchTask";

            SQLFetchTask(H& in_handle, TaskParameters const&) : StatementTaskT<SQLFetchTask, H>(in_handle) {}

            static SQLRETURN DoSynchronously(H& in_handle, TaskParameters&) { return in_handle.SQLFetch(); }

            SQLRETURN RunBody() { return this->m_handle.SQLFetch(); }
        };

        template <class H = Statement>
        class SQLFetchScrollTask : public StatementTaskT<SQLFetchScrollTask<H>, H>
        {
        public:
            typedef H HandleType;
            struct TaskParameters
            {
                SQLSMALLINT FetchOrientation;
                SQLLEN FetchOffset;
            };
            static const SQLUSMALLINT FUNCTION_ID = SQL_API_SQLFETCHSCROLL;
            static const int32_t ASYNC_POSITION = 12;
            static constexpr char const* NAME = "SQLFetchScrollTask";

            SQLFetchScrollTask(H& in_handle, TaskParameters const& in_parameters) :
                StatementTaskT<SQLFetchScrollTask, H>(in_handle), m_parameters(in_parameters)
            {
            }

            static SQLRETURN DoSynchronously(H& in_handle, TaskParameters& in_parameters)
            {
                return in_handle.SQLFetchScroll(in_parameters.FetchOrientation, in_parameters.FetchOffset);
            }

            SQLRETURN RunBody() { return DoSynchronously(this->m_handle, m_parameters); }

        private:
            TaskParameters m_parameters;
        };

        /// The statement functions that never run on the pool keep the application's pointers:
        /// their body always runs during the call.
        template <class Task, class H, class P>
        class PointerStatementTaskT : public StatementTaskT<Task, H>
        {
        public:
            typedef P TaskParameters;

            PointerStatementTaskT(H& in_handle, TaskParameters const& in_parameters) :
                StatementTaskT<Task, H>(in_handle), m_parameters(in_parameters)
            {
            }

            SQLRETURN RunBody() { return Task::DoSynchronously(this->m_handle, m_parameters); }

        private:
            TaskParameters m_parameters;
        };

        struct SQLGetDataTaskParameters
        {
            SQLUSMALLINT Col_or_Param_Num;
            SQLSMALLINT TargetType;
            SQLPOINTER TargetValuePtr;
            SQLLEN BufferLength;
            SQLLEN* StrLen_or_IndPtr;
        };

        template <class H = Statement>
        class SQLGetDataTask : public PointerStatementTaskT<SQLGetDataTask<H>, H, SQLGetDataTaskParameters>
        {
        public:
            typedef H HandleType;
            static const SQLUSMALLINT FUNCTION_ID = SQL_API_SQLGETDATA;
            static const int32_t ASYNC_POSITION = 15;
            static constexpr char const* NAME = "SQLGetDataTask";
            using PointerStatementTaskT<SQLGetDataTask, H, SQLGetDataTaskParameters>::PointerStatementTaskT;

            static SQLRETURN DoSynchronously(H& in_handle, SQLGetDataTaskParameters& in_parameters)
            {
                return in_handle.SQLGetData(in_parameters.Col_or_Param_Num, in_parameters.TargetType,
                                            in_parameters.TargetValuePtr, in_parameters.BufferLength,
                                            in_parameters.StrLen_or_IndPtr);
            }
        };

        struct SQLPutDataTaskParameters
        {
            SQLPOINTER DataPtr;
            SQLLEN StrLen_or_Ind;
        };

        template <class H = Statement>
        class SQLPutDataTask : public PointerStatementTaskT<SQLPutDataTask<H>, H, SQLPutDataTaskParameters>
        {
        public:
            typedef H HandleType;
            static const SQLUSMALLINT FUNCTION_ID = SQL_API_SQLPUTDATA;
            static const int32_t ASYNC_POSITION = 25;
            static constexpr char const* NAME = "SQLPutDataTask";
            using PointerStatementTaskT<SQLPutDataTask, H, SQLPutDataTaskParameters>::PointerStatementTaskT;

            static SQLRETURN DoSynchronously(H& in_handle, SQLPutDataTaskParameters& in_parameters)
            {
                return in_handle.SQLPutData(in_parameters.DataPtr, in_parameters.StrLen_or_Ind);
            }
        };

        struct SQLParamDataTaskParameters
        {
            SQLPOINTER* ValuePtrPtr;
        };

        template <class H = Statement>
        class SQLParamDataTask : public PointerStatementTaskT<SQLParamDataTask<H>, H, SQLParamDataTaskParameters>
        {
        public:
            typedef H HandleType;
            static const SQLUSMALLINT FUNCTION_ID = SQL_API_SQLPARAMDATA;
            static const int32_t ASYNC_POSITION = 20;
            static constexpr char const* NAME = "SQLParamDataTask";
            using PointerStatementTaskT<SQLParamDataTask, H, SQLParamDataTaskParameters>::PointerStatementTaskT;

            static SQLRETURN DoSynchronously(H& in_handle, SQLParamDataTaskParameters& in_parameters)
            {
                return in_handle.SQLParamData(in_parameters.ValuePtrPtr);
            }
        };

        struct SQLCountTaskParameters
        {
            SQLSMALLINT* CountPtr;
        };

        template <class H = Statement>
        class SQLNumResultColsTask : public PointerStatementTaskT<SQLNumResultColsTask<H>, H, SQLCountTaskParameters>
        {
        public:
            typedef H HandleType;
            static const SQLUSMALLINT FUNCTION_ID = SQL_API_SQLNUMRESULTCOLS;
            static const int32_t ASYNC_POSITION = 19;
            static constexpr char const* NAME = "SQLNumResultColsTask";
            using PointerStatementTaskT<SQLNumResultColsTask, H, SQLCountTaskParameters>::PointerStatementTaskT;

            static SQLRETURN DoSynchronously(H& in_handle, SQLCountTaskParameters& in_parameters)
            {
                return in_handle.SQLNumResultCols(in_parameters.CountPtr);
            }
        };

        template <class H = Statement>
        class SQLNumParamsTask : public PointerStatementTaskT<SQLNumParamsTask<H>, H, SQLCountTaskParameters>
        {
        public:
            typedef H HandleType;
            static const SQLUSMALLINT FUNCTION_ID = SQL_API_SQLNUMPARAMS;
            static const int32_t ASYNC_POSITION = 18;
            static constexpr char const* NAME = "SQLNumParamsTask";
            using PointerStatementTaskT<SQLNumParamsTask, H, SQLCountTaskParameters>::PointerStatementTaskT;

            static SQLRETURN DoSynchronously(H& in_handle, SQLCountTaskParameters& in_parameters)
            {
                return in_handle.SQLNumParams(in_parameters.CountPtr);
            }
        };

        struct SQLNoTaskParameters
        {
        };

        template <class H = Statement>
        class SQLMoreResultsTask : public PointerStatementTaskT<SQLMoreResultsTask<H>, H, SQLNoTaskParameters>
        {
        public:
            typedef H HandleType;
            static const SQLUSMALLINT FUNCTION_ID = SQL_API_SQLMORERESULTS;
            static const int32_t ASYNC_POSITION = 17;
            static constexpr char const* NAME = "SQLMoreResultsTask";
            using PointerStatementTaskT<SQLMoreResultsTask, H, SQLNoTaskParameters>::PointerStatementTaskT;

            static SQLRETURN DoSynchronously(H& in_handle, SQLNoTaskParameters&) { return in_handle.SQLMoreResults(); }
        };

        struct SQLDescribeParamTaskParameters
        {
            SQLUSMALLINT ParameterNumber;
            SQLSMALLINT* DataTypePtr;
            SQLULEN* ParameterSizePtr;
            SQLSMALLINT* DecimalDigitsPtr;
            SQLSMALLINT* NullablePtr;
        };

        template <class H = Statement>
        class SQLDescribeParamTask
            : public PointerStatementTaskT<SQLDescribeParamTask<H>, H, SQLDescribeParamTaskParameters>
        {
        public:
            typedef H HandleType;
            static const SQLUSMALLINT FUNCTION_ID = SQL_API_SQLDESCRIBEPARAM;
            static const int32_t ASYNC_POSITION = 6;
            static constexpr char const* NAME = "SQLDescribeParamTask";
            using PointerStatementTaskT<SQLDescribeParamTask, H, SQLDescribeParamTaskParameters>::PointerStatementTaskT;

            static SQLRETURN DoSynchronously(H& in_handle, SQLDescribeParamTaskParameters& in_parameters)
            {
                return in_handle.SQLDescribeParam(in_parameters.ParameterNumber, in_parameters.DataTypePtr,
                                                  in_parameters.ParameterSizePtr, in_parameters.DecimalDigitsPtr,
                                                  in_parameters.NullablePtr);
            }
        };

        struct SQLSetPosTaskParameters
        {
            SQLSETPOSIROW RowNumber;
            SQLUSMALLINT Operation;
            SQLUSMALLINT LockType;
        };

        template <class H = Statement>
        class SQLSetPosTask : public PointerStatementTaskT<SQLSetPosTask<H>, H, SQLSetPosTaskParameters>
        {
        public:
            typedef H HandleType;
            static const SQLUSMALLINT FUNCTION_ID = SQL_API_SQLSETPOS;
            static const int32_t ASYNC_POSITION = 27;
            static constexpr char const* NAME = "SQLSetPosTask";
            using PointerStatementTaskT<SQLSetPosTask, H, SQLSetPosTaskParameters>::PointerStatementTaskT;

            static SQLRETURN DoSynchronously(H& in_handle, SQLSetPosTaskParameters& in_parameters)
            {
                return in_handle.SQLSetPos(in_parameters.RowNumber, in_parameters.Operation, in_parameters.LockType);
            }
        };
    }
}

#endif
