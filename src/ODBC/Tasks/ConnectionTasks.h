/*
 * Wraps the connection functions as tasks around the connection's own methods. DoSynchronously
 * performs the call, with the ANSI forms converting text on the way in and out. Where a wide call
 * carries strings, the task's constructor moves it onto buffers the task owns, and for the
 * connection string functions GetResults later copies the output to the application.
 * SQLDriverConnect and SQLBrowseConnect share one class and differ in their parameter structs,
 * while SQLDisconnect and SQLEndTran go through ConnectionCalls. SQLSetConnectAttr has just the
 * synchronous operation.
 */
#ifndef KADRO_ODBC_TASKS_CONNECTIONTASKS_H
#define KADRO_ODBC_TASKS_CONNECTIONTASKS_H

// The task classes of the connection functions. Each carries the call's arguments and its
// synchronous operation; the ANSI forms convert their strings around the connection's wide
// methods. The handle class is a parameter so that the classes can be driven by a stand-in.

#include "CInterface/AnsiConversion.h"
#include "Tasks/TaskT.h"
#include "Tasks/TaskText.h"

#include <vector>

namespace Kadro
{
    namespace ODBC
    {
        // A declaration is enough here, as Connection is used as a default template argument; the
        // full type is needed once a task is instantiated with it.
        class Connection;

        // All three strings are inputs, so SQLConnect needs no GetResults step of its own.
        template <bool W>
        struct SQLConnectTaskParameters
        {
            typename TaskChar<W>::Type* ServerName;
            SQLSMALLINT NameLength1;
            typename TaskChar<W>::Type* UserName;
            SQLSMALLINT NameLength2;
            typename TaskChar<W>::Type* Authentication;
            SQLSMALLINT NameLength3;
        };

        /// SQLConnect: the wide form copies its three strings for a run on the pool.
        template <bool W, class H = Connection>
        class SQLConnectTask : public TaskT<SQLConnectTask<W, H>, H, SQLConnectTaskParameters<W>, SQL_API_SQLCONNECT>
        {
        public:
            typedef SQLConnectTaskParameters<W> TaskParameters;

            SQLConnectTask(H& in_handle, TaskParameters const& in_parameters) :
                TaskT<SQLConnectTask, H, TaskParameters, SQL_API_SQLCONNECT>(in_handle, in_parameters)
            {
                // The ANSI form makes no copies here; its strings are converted in
                // DoSynchronously.
                if (!W)
                    return;
                // This is the task's own parameter struct, not the caller's, so changing it leaves
                // the application's arguments alone.
                TaskParameters& copy = this->m_parameters;
                CopyWideInput(copy.ServerName, copy.NameLength1, m_copies[0]);
                CopyWideInput(copy.UserName, copy.NameLength2, m_copies[1]);
                CopyWideInput(copy.Authentication, copy.NameLength3, m_copies[2]);
            }

            static SQLRETURN DoSynchronously(H& in_handle, TaskParameters& in_p)
            {
                if constexpr (W)
                {
                    return in_handle.SQLConnectW(in_p.ServerName, in_p.NameLength1, in_p.UserName, in_p.NameLength2,
                                                 in_p.Authentication, in_p.NameLength3);
                }
                else
                {
                    // These are named locals because the pointers and lengths passed below are
                    // taken from them, so they must live until SQLConnectW returns.
                    AnsiInput server(in_p.ServerName, in_p.NameLength1, "SQLConnect");
                    AnsiInput user(in_p.UserName, in_p.NameLength2, "SQLConnect");
                    AnsiInput authentication(in_p.Authentication, in_p.NameLength3, "SQLConnect");
                    // The lengths come from the converted strings. Those in in_p count the ANSI
                    // text and need not fit the wide one.
                    return in_handle.SQLConnectW(server.Data(), server.ShortLength("SQLConnect"), user.Data(),
                                                 user.ShortLength("SQLConnect"), authentication.Data(),
                                                 authentication.ShortLength("SQLConnect"));
                }
            }

        private:
            // One buffer for each string, in argument order. They belong to the task so that they
            // last as long as its run.
            std::vector<unsigned char> m_copies[3];
        };

        /// SQLDriverConnect and SQLBrowseConnect share their shape: an input string, an output
        /// string and its length; their arguments (P) say how they reach the wide method
        /// (CallWide), which negative output length the ANSI form refuses (RefusesBufferLength)
        /// and whether it converts the output back after SQL_NEED_DATA too. The wide forms keep
        /// their own output for an asynchronous run and hand it over on the completing poll.
        template <bool W, class H, class P, SQLUSMALLINT ID>
        class ConnectStringTask : public TaskT<ConnectStringTask<W, H, P, ID>, H, P, ID>
        {
        public:
            ConnectStringTask(H& in_handle, P const& in_parameters) :
                TaskT<ConnectStringTask, H, P, ID>(in_handle, in_parameters)
            {
                if (!W)
                    return;
                // From here on the task's parameters refer to its own storage, so a run on the
                // pool touches no application memory for these strings.
                P& copy = this->m_parameters;
                CopyWideInput(copy.InConnectionString, copy.StringLength1, m_in);
                m_out.Take(copy.OutConnectionString, copy.BufferLength, CInterfaceUtilities::WideUnitSize());
                // Inside the task the length pointer is never NULL, even if the application passed
                // NULL. GetResults can thus count on m_outLength and tests the application's
                // pointer separately.
                copy.StringLength2Ptr = &m_outLength;
            }

            static SQLRETURN DoSynchronously(H& in_handle, P& in_p)
            {
                if constexpr (W)
                {
                    return in_p.CallWide(in_handle, in_p.InConnectionString, in_p.StringLength1,
                                         in_p.OutConnectionString, in_p.BufferLength);
                }
                else
                {
                    // Tested before any conversion, so a refused call never reaches the connection
                    // and leaves only a diagnostic on the handle.
                    if (in_p.RefusesBufferLength())
                        return PostInvalidLength(HandleTraits<H>::GetDiagManager(in_handle));
                    AnsiInput input(in_p.InConnectionString, in_p.StringLength1, P::FUNCTION);
                    // The helper is given the call as a lambda and supplies the buffer and length
                    // the wide method writes to. StringLength2Ptr also reaches the wide method,
                    // through the parameter struct, so both work on the same length variable.
                    return CallWithAnsiOutput(
                        in_handle, in_p.OutConnectionString, in_p.BufferLength, false, in_p.StringLength2Ptr,
                        [&](void* out_text, SQLSMALLINT in_bufferLength) {
                            return in_p.CallWide(in_handle, input.Data(), input.ShortLength(P::FUNCTION), out_text,
                                                 in_bufferLength);
                        },
                        P::NEED_DATA_TOO);
                }
            }

            // io_p holds the application's pointers, whereas m_parameters refers to the task's
            // buffers. The output must go from the second to the first, and only once the run has
            // finished.
            SQLRETURN GetResults(P& io_p)
            {
                const SQLRETURN result = this->GetReturnCode();
                // The ANSI form has no task-owned output to hand over, and after a result that
                // writes no outputs the application's buffers stay as they were.
                if (!W || !WroteOutputs(result))
                    return result;
                if (io_p.StringLength2Ptr)
                    *io_p.StringLength2Ptr = m_outLength;
                // The return code comes from HandOver rather than straight from the run, because
                // the application's buffer is filled only at this point.
                return m_out.HandOver(this->m_handle, result, m_outLength, 0, io_p.OutConnectionString,
                                      io_p.BufferLength, false);
            }

        private:
            // The task's copy of the input string, kept as a member so that it outlives the
            // constructor.
            std::vector<unsigned char> m_in;
            OwnedWideOutput m_out;
            // Starts at 0, so a run that sets no length reports 0 and not a random value.
            SQLSMALLINT m_outLength = 0;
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

            static constexpr char const* FUNCTION = "SQLDriverConnect";
            // After SQL_NEED_DATA the ANSI output is not converted back for this function.
            static constexpr bool NEED_DATA_TOO = false;

            /// A negative output length never reaches the conversion, whichever string is given.
            bool RefusesBufferLength() const
            {
                // With an input string, a NULL output and a length of -1 the call is refused; with
                // both strings NULL the same length passes.
                return (InConnectionString || OutConnectionString) && (BufferLength < 0);
            }

            // The texts and the buffer length are arguments because the ANSI form substitutes
            // converted ones; the remaining values are the same in both forms and come from the
            // struct.
            template <class H>
            SQLRETURN CallWide(H& in_connection, void* in_text, SQLSMALLINT in_length, void* out_text,
                               SQLSMALLINT in_bufferLength) const
            {
                return in_connection.SQLDriverConnectW(WindowHandle, in_text, in_length, out_text, in_bufferLength,
                                                       StringLength2Ptr, DriverCompletion);
            }
        };

        template <bool W, class H = Connection>
        using SQLDriverConnectTask =
            ConnectStringTask<W, H, SQLDriverConnectTaskParameters<W>, SQL_API_SQLDRIVERCONNECT>;

        template <bool W>
        struct SQLBrowseConnectTaskParameters
        {
            typename TaskChar<W>::Type* InConnectionString;
            SQLSMALLINT StringLength1;
            typename TaskChar<W>::Type* OutConnectionString;
            SQLSMALLINT BufferLength;
            SQLSMALLINT* StringLength2Ptr;

            static constexpr char const* FUNCTION = "SQLBrowseConnect";
            /// The next round's attributes come with SQL_NEED_DATA.
            static constexpr bool NEED_DATA_TOO = true;

            // Narrower than the SQLDriverConnect test: a length of -1 with a NULL output string
            // passes here even when an input string is given.
            bool RefusesBufferLength() const { return OutConnectionString && (BufferLength < 0); }

            template <class H>
            SQLRETURN CallWide(H& in_connection, void* in_text, SQLSMALLINT in_length, void* out_text,
                               SQLSMALLINT in_bufferLength) const
            {
                // There is no window handle or completion mode to pass, which is the reason for a
                // separate CallWide.
                return in_connection.SQLBrowseConnectW(in_text, in_length, out_text, in_bufferLength, StringLength2Ptr);
            }
        };

        template <bool W, class H = Connection>
        using SQLBrowseConnectTask =
            ConnectStringTask<W, H, SQLBrowseConnectTaskParameters<W>, SQL_API_SQLBROWSECONNECT>;

        // No handle type is stored, because ConnectionCalls always ends the transaction with
        // SQL_HANDLE_DBC.
        struct SQLEndTranTaskParameters
        {
            SQLSMALLINT CompletionType;
        };

        /// SQLDisconnect and SQLEndTran hand their arguments to the connection as they are.
        struct ConnectionCalls
        {
            template <SQLUSMALLINT ID, class H, class P>
            static SQLRETURN Call(H& in_connection, [[maybe_unused]] P& in_p)
            {
                // The choice is made at compile time, so the parameter type of SQLDisconnect needs
                // no CompletionType member.
                if constexpr (SQL_API_SQLDISCONNECT == ID)
                    return in_connection.SQLDisconnect();
                else
                    return in_connection.SQLEndTran(SQL_HANDLE_DBC, in_p.CompletionType);
            }
        };

        template <class H = Connection>
        using SQLDisconnectTaskT = CallTask<H, NoTaskParameters, SQL_API_SQLDISCONNECT, ConnectionCalls>;
        // The plain name for the task on the real Connection; the template stays available for
        // another handle class.
        typedef SQLDisconnectTaskT<> SQLDisconnectTask;

        template <class H = Connection>
        using SQLEndTranTaskT = CallTask<H, SQLEndTranTaskParameters, SQL_API_SQLENDTRAN, ConnectionCalls>;
        typedef SQLEndTranTaskT<> SQLEndTranTask;

        /// Never runs on the pool: no task object is made of it.
        template <bool W, class H = Connection>
        class SQLSetConnectAttrTask : public TaskIdentity<SQL_API_SQLSETCONNECTATTR>
        {
        public:
            typedef H HandleType;

            struct TaskParameters
            {
                SQLINTEGER m_attribute;
                SQLPOINTER ValuePtr;
                SQLINTEGER StringLength;
            };

            // The attribute's type has to be known before ValuePtr is read. ODBC passes integer
            // attributes in the pointer itself, so a login timeout of 15 arrives as the address 15
            // and must not be converted as text.
            static SQLRETURN DoSynchronously(H& in_handle, TaskParameters& in_p)
            {
                // The ANSI form converts a string attribute's value.
                if (!W &&
                    (Support::ATTR_WSTRING == HandleTraits<H>::GetConnectAttributeType(in_handle, in_p.m_attribute)) &&
                    in_p.ValuePtr)
                {
                    // The converted value must stay alive until SQLSetConnectAttr returns, since
                    // Data() is passed from it.
                    AnsiInput value(static_cast<unsigned char const*>(in_p.ValuePtr), in_p.StringLength,
                                    "SQLSetConnectAttr", true);
                    return in_handle.SQLSetConnectAttr(in_p.m_attribute, value.Data(), value.Length());
                }
                // Wide strings, values that are not strings and NULL pointers go through
                // unchanged, with the caller's length.
                return in_handle.SQLSetConnectAttr(in_p.m_attribute, in_p.ValuePtr, in_p.StringLength);
            }
        };
    }
}

#endif
