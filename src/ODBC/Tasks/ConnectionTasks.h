#ifndef KADRO_ODBC_TASKS_CONNECTIONTASKS_H
#define KADRO_ODBC_TASKS_CONNECTIONTASKS_H

// The task classes of the connection functions. Each carries the call's arguments and its
// synchronous operation; the ANSI forms convert their strings around the connection's wide
// methods. The handle class is a parameter so that the classes can be driven by a stand-in.

#include "CInterface/AnsiConversion.h"
#include "Tasks/AsyncConfig.h"
#include "Tasks/ODBCTask.h"

#include <vector>

namespace Kadro
{
    namespace ODBC
    {
        class Connection;

        /// Characters of an ANSI string argument, or wide characters of a wide one.
        template <bool W>
        struct TaskChar
        {
            typedef SQLCHAR Type;
        };

        template <>
        struct TaskChar<true>
        {
            typedef SQLWCHAR Type;
        };

        /// The base of the connection tasks: the task object and the stored-result poll answer.
        template <class Task, class H>
        class ConnectionTaskT : public ODBCTask<H, Task>
        {
        public:
            explicit ConnectionTaskT(H& in_handle) : ODBCTask<H, Task>(in_handle) {}

            template <class P>
            SQLRETURN GetResults(P&)
            {
                return this->GetReturnCode();
            }
        };

        template <bool W, class H = Connection>
        class SQLConnectTask : public ConnectionTaskT<SQLConnectTask<W, H>, H>
        {
        public:
            typedef typename TaskChar<W>::Type Char;
            typedef H HandleType;

            struct TaskParameters
            {
                Char* ServerName;
                SQLSMALLINT NameLength1;
                Char* UserName;
                SQLSMALLINT NameLength2;
                Char* Authentication;
                SQLSMALLINT NameLength3;
            };

            static const SQLUSMALLINT FUNCTION_ID = SQL_API_SQLCONNECT;
            static const int32_t ASYNC_POSITION = 4;
            static constexpr char const* NAME = "SQLConnectTask";

            SQLConnectTask(H& in_handle, TaskParameters const& in_parameters) :
                ConnectionTaskT<SQLConnectTask, H>(in_handle), m_parameters(in_parameters)
            {
                if (W)
                {
                    m_parameters.NameLength1 = static_cast<SQLSMALLINT>(
                        Copy(in_parameters.ServerName, in_parameters.NameLength1, m_copies[0]));
                    m_parameters.NameLength2 =
                        static_cast<SQLSMALLINT>(Copy(in_parameters.UserName, in_parameters.NameLength2, m_copies[1]));
                    m_parameters.NameLength3 = static_cast<SQLSMALLINT>(
                        Copy(in_parameters.Authentication, in_parameters.NameLength3, m_copies[2]));
                    m_parameters.ServerName = Pointer(in_parameters.ServerName, m_copies[0]);
                    m_parameters.UserName = Pointer(in_parameters.UserName, m_copies[1]);
                    m_parameters.Authentication = Pointer(in_parameters.Authentication, m_copies[2]);
                }
            }

            static SQLRETURN DoSynchronously(H& in_handle, TaskParameters& in_parameters)
            {
                return Do(in_handle, in_parameters, std::integral_constant<bool, W>());
            }

            SQLRETURN RunBody() { return DoSynchronously(this->m_handle, m_parameters); }

        private:
            static SQLRETURN Do(H& in_handle, TaskParameters& in_parameters, std::true_type)
            {
                return in_handle.SQLConnectW(in_parameters.ServerName, in_parameters.NameLength1,
                                             in_parameters.UserName, in_parameters.NameLength2,
                                             in_parameters.Authentication, in_parameters.NameLength3);
            }

            static SQLRETURN Do(H& in_handle, TaskParameters& in_parameters, std::false_type)
            {
                AnsiInput server(in_parameters.ServerName, in_parameters.NameLength1, "SQLConnect");
                AnsiInput user(in_parameters.UserName, in_parameters.NameLength2, "SQLConnect");
                AnsiInput authentication(in_parameters.Authentication, in_parameters.NameLength3, "SQLConnect");
                return in_handle.SQLConnectW(server.Data(), server.ShortLength("SQLConnect"), user.Data(),
                                             user.ShortLength("SQLConnect"), authentication.Data(),
                                             authentication.ShortLength("SQLConnect"));
            }

            static int Copy(Char* in_text, SQLSMALLINT in_length, std::vector<unsigned char>& out_copy)
            {
                return in_text ? CInterfaceUtilities::CopySQLWCHARBufferFromDriverManager(in_text, in_length, out_copy)
                               : in_length;
            }

            static Char* Pointer(Char* in_text, std::vector<unsigned char>& in_copy)
            {
                return in_text ? reinterpret_cast<Char*>(in_copy.data()) : nullptr;
            }

            TaskParameters m_parameters;
            std::vector<unsigned char> m_copies[3];
        };

        /// SQLDriverConnect and SQLBrowseConnect share their shape: an input string, an output
        /// string and its length. The wide forms keep their own output for an asynchronous run
        /// and hand it over on the completing poll.
        template <class Task, class H, bool W, class P>
        class ConnectStringTaskT : public ConnectionTaskT<Task, H>
        {
        public:
            typedef typename TaskChar<W>::Type Char;

            ConnectStringTaskT(H& in_handle, P const& in_parameters) :
                ConnectionTaskT<Task, H>(in_handle), m_parameters(in_parameters), m_outLength(0),
                m_bufferLength(in_parameters.BufferLength)
            {
                if (!W)
                    return;
                P& io_parameters = m_parameters;
                if (io_parameters.InConnectionString)
                {
                    io_parameters.StringLength1 =
                        static_cast<SQLSMALLINT>(CInterfaceUtilities::CopySQLWCHARBufferFromDriverManager(
                            io_parameters.InConnectionString, io_parameters.StringLength1, m_in));
                    io_parameters.InConnectionString = reinterpret_cast<Char*>(m_in.data());
                }
                if (io_parameters.OutConnectionString && (io_parameters.BufferLength > 0))
                {
                    m_out.assign(static_cast<size_t>(io_parameters.BufferLength) * CInterfaceUtilities::WideUnitSize(),
                                 0);
                    io_parameters.OutConnectionString = reinterpret_cast<Char*>(m_out.data());
                }
                else
                {
                    io_parameters.OutConnectionString = nullptr;
                }
                io_parameters.StringLength2Ptr = &m_outLength;
            }

            SQLRETURN GetResults(P& io_parameters)
            {
                SQLRETURN result = this->GetReturnCode();
                if (!W || !(SQL_SUCCEEDED(result) || (SQL_NEED_DATA == result)))
                    return result;
                if (io_parameters.StringLength2Ptr)
                    *io_parameters.StringLength2Ptr = m_outLength;
                if (!m_out.empty())
                {
                    bool truncated = false;
                    CInterfaceUtilities::CopySQLWCHARBufferToDriverManager(
                        m_out, std::min<int>(m_outLength, m_bufferLength), io_parameters.OutConnectionString,
                        io_parameters.BufferLength, false, truncated, true);
                    if (truncated && (io_parameters.BufferLength < m_bufferLength))
                    {
                        HandleTraits<H>::GetDiagManager(this->m_handle)
                            .PostWarning(Support::DIAG_01004, Support::ODBC_ERROR, "StrRightTruncWarn", -1, -1);
                        if (SQL_SUCCESS == result)
                            result = SQL_SUCCESS_WITH_INFO;
                    }
                }
                return result;
            }

            SQLRETURN RunBody() { return Task::DoSynchronously(this->m_handle, m_parameters); }

        protected:
            P m_parameters;

        private:
            std::vector<unsigned char> m_in;
            std::vector<unsigned char> m_out;
            SQLSMALLINT m_outLength;
            SQLSMALLINT m_bufferLength;
        };

        template <bool W>
        struct SQLDriverConnectTaskParameters
        {
            SQLHWND WindowHandle;
            typename TaskChar<W>::Type* InConnectionString;
            SQLSMALLINT StringLength1;
            typename TaskChar<W>::Type* OutConnectionString;
            SQLSMALLINT BufferLength;
            SQLSMALLINT* StringLength2Ptr;
            SQLUSMALLINT DriverCompletion;
        };

        template <bool W, class H = Connection>
        class SQLDriverConnectTask
            : public ConnectStringTaskT<SQLDriverConnectTask<W, H>, H, W, SQLDriverConnectTaskParameters<W>>
        {
        public:
            typedef H HandleType;
            typedef SQLDriverConnectTaskParameters<W> TaskParameters;

            static const SQLUSMALLINT FUNCTION_ID = SQL_API_SQLDRIVERCONNECT;
            static const int32_t ASYNC_POSITION = 8;
            static constexpr char const* NAME = "SQLDriverConnectTask";

            SQLDriverConnectTask(H& in_handle, TaskParameters const& in_parameters) :
                ConnectStringTaskT<SQLDriverConnectTask, H, W, TaskParameters>(in_handle, in_parameters)
            {
            }

            static SQLRETURN DoSynchronously(H& in_handle, TaskParameters& in_parameters)
            {
                return Do(in_handle, in_parameters, std::integral_constant<bool, W>());
            }

        private:
            static SQLRETURN Do(H& in_handle, TaskParameters& in_parameters, std::true_type)
            {
                return in_handle.SQLDriverConnectW(in_parameters.WindowHandle, in_parameters.InConnectionString,
                                                   in_parameters.StringLength1, in_parameters.OutConnectionString,
                                                   in_parameters.BufferLength, in_parameters.StringLength2Ptr,
                                                   in_parameters.DriverCompletion);
            }

            static SQLRETURN Do(H& in_handle, TaskParameters& in_parameters, std::false_type)
            {
                DiagManager& diagnostics = HandleTraits<H>::GetDiagManager(in_handle);
                // A negative output length never reaches the conversion, whichever string is given.
                if ((in_parameters.InConnectionString || in_parameters.OutConnectionString) &&
                    (in_parameters.BufferLength < 0))
                    return PostInvalidLength(diagnostics);
                AnsiInput input(in_parameters.InConnectionString, in_parameters.StringLength1, "SQLDriverConnect");
                AnsiOutput output(in_parameters.OutConnectionString, in_parameters.BufferLength, false);
                const SQLRETURN result = in_handle.SQLDriverConnectW(
                    in_parameters.WindowHandle, input.Data(), input.ShortLength("SQLDriverConnect"), output.Data(),
                    static_cast<SQLSMALLINT>(output.WideLength()), in_parameters.StringLength2Ptr,
                    in_parameters.DriverCompletion);
                return output.Finish(result, in_parameters.StringLength2Ptr, diagnostics,
                                     HandleTraits<H>::GetAppCharEncoding(in_handle));
            }
        };

        template <bool W>
        struct SQLBrowseConnectTaskParameters
        {
            typename TaskChar<W>::Type* InConnectionString;
            SQLSMALLINT StringLength1;
            typename TaskChar<W>::Type* OutConnectionString;
            SQLSMALLINT BufferLength;
            SQLSMALLINT* StringLength2Ptr;
        };

        template <bool W, class H = Connection>
        class SQLBrowseConnectTask
            : public ConnectStringTaskT<SQLBrowseConnectTask<W, H>, H, W, SQLBrowseConnectTaskParameters<W>>
        {
        public:
            typedef H HandleType;
            typedef SQLBrowseConnectTaskParameters<W> TaskParameters;

            static const SQLUSMALLINT FUNCTION_ID = SQL_API_SQLBROWSECONNECT;
            static const int32_t ASYNC_POSITION = 0;
            static constexpr char const* NAME = "SQLBrowseConnectTask";

            SQLBrowseConnectTask(H& in_handle, TaskParameters const& in_parameters) :
                ConnectStringTaskT<SQLBrowseConnectTask, H, W, TaskParameters>(in_handle, in_parameters)
            {
            }

            static SQLRETURN DoSynchronously(H& in_handle, TaskParameters& in_parameters)
            {
                return Do(in_handle, in_parameters, std::integral_constant<bool, W>());
            }

        private:
            static SQLRETURN Do(H& in_handle, TaskParameters& in_parameters, std::true_type)
            {
                return in_handle.SQLBrowseConnectW(in_parameters.InConnectionString, in_parameters.StringLength1,
                                                   in_parameters.OutConnectionString, in_parameters.BufferLength,
                                                   in_parameters.StringLength2Ptr);
            }

            static SQLRETURN Do(H& in_handle, TaskParameters& in_parameters, std::false_type)
            {
                DiagManager& diagnostics = HandleTraits<H>::GetDiagManager(in_handle);
                if (in_parameters.OutConnectionString && (in_parameters.BufferLength < 0))
                    return PostInvalidLength(diagnostics);
                AnsiInput input(in_parameters.InConnectionString, in_parameters.StringLength1, "SQLBrowseConnect");
                AnsiOutput output(in_parameters.OutConnectionString, in_parameters.BufferLength, false);
                const SQLRETURN result = in_handle.SQLBrowseConnectW(
                    input.Data(), input.ShortLength("SQLBrowseConnect"), output.Data(),
                    static_cast<SQLSMALLINT>(output.WideLength()), in_parameters.StringLength2Ptr);
                return output.Finish(result, in_parameters.StringLength2Ptr, diagnostics,
                                     HandleTraits<H>::GetAppCharEncoding(in_handle), true);
            }
        };

        template <class H = Connection>
        class SQLDisconnectTaskT : public ConnectionTaskT<SQLDisconnectTaskT<H>, H>
        {
        public:
            typedef H HandleType;

            struct TaskParameters
            {
            };

            static const SQLUSMALLINT FUNCTION_ID = SQL_API_SQLDISCONNECT;
            static const int32_t ASYNC_POSITION = 7;
            static constexpr char const* NAME = "SQLDisconnectTask";

            SQLDisconnectTaskT(H& in_handle, TaskParameters const&) : ConnectionTaskT<SQLDisconnectTaskT, H>(in_handle)
            {
            }

            static SQLRETURN DoSynchronously(H& in_handle, TaskParameters&) { return in_handle.SQLDisconnect(); }

            SQLRETURN RunBody() { return this->m_handle.SQLDisconnect(); }
        };
        typedef SQLDisconnectTaskT<> SQLDisconnectTask;

        template <class H = Connection>
        class SQLEndTranTaskT : public ConnectionTaskT<SQLEndTranTaskT<H>, H>
        {
        public:
            typedef H HandleType;

            struct TaskParameters
            {
                SQLSMALLINT CompletionType;
            };

            static const SQLUSMALLINT FUNCTION_ID = SQL_API_SQLENDTRAN;
            static const int32_t ASYNC_POSITION = 9;
            static constexpr char const* NAME = "SQLEndTranTask";

            SQLEndTranTaskT(H& in_handle, TaskParameters const& in_parameters) :
                ConnectionTaskT<SQLEndTranTaskT, H>(in_handle), m_parameters(in_parameters)
            {
            }

            static SQLRETURN DoSynchronously(H& in_handle, TaskParameters& in_parameters)
            {
                return in_handle.SQLEndTran(SQL_HANDLE_DBC, in_parameters.CompletionType);
            }

            SQLRETURN RunBody() { return DoSynchronously(this->m_handle, m_parameters); }

        private:
            TaskParameters m_parameters;
        };
        typedef SQLEndTranTaskT<> SQLEndTranTask;

        /// Never runs on the pool: no task object is made of it.
        template <bool W, class H = Connection>
        class SQLSetConnectAttrTask
        {
        public:
            typedef H HandleType;

            struct TaskParameters
            {
                SQLINTEGER m_attribute;
                SQLPOINTER ValuePtr;
                SQLINTEGER StringLength;
            };

            static const SQLUSMALLINT FUNCTION_ID = SQL_API_SQLSETCONNECTATTR;
            static const int32_t ASYNC_POSITION = AsyncConfig::NO_ASYNC_POSITION;
            static constexpr char const* NAME = "SQLSetConnectAttrTask";

            static SQLRETURN DoSynchronously(H& in_handle, TaskParameters& in_parameters)
            {
                return Do(in_handle, in_parameters, std::integral_constant<bool, W>());
            }

        private:
            static SQLRETURN Do(H& in_handle, TaskParameters& in_parameters, std::true_type)
            {
                return in_handle.SQLSetConnectAttr(in_parameters.m_attribute, in_parameters.ValuePtr,
                                                   in_parameters.StringLength);
            }

            static SQLRETURN Do(H& in_handle, TaskParameters& in_parameters, std::false_type)
            {
                const Support::AttributeType type =
                    HandleTraits<H>::GetConnectAttributeType(in_handle, in_parameters.m_attribute);
                if ((Support::ATTR_WSTRING != type) || !in_parameters.ValuePtr)
                    return in_handle.SQLSetConnectAttr(in_parameters.m_attribute, in_parameters.ValuePtr,
                                                       in_parameters.StringLength);
                AnsiInput value(static_cast<unsigned char const*>(in_parameters.ValuePtr), in_parameters.StringLength,
                                "SQLSetConnectAttr", true);
                return in_handle.SQLSetConnectAttr(in_parameters.m_attribute, value.Data(), value.Length());
            }
        };
    }
}

#endif
