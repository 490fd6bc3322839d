// The connect operations of states C2 and C3: SQLConnect, SQLDriverConnect (with and without a
// prompt) and SQLBrowseConnect in rounds. They gather the settings, let the data store say what
// it still needs, write the output connection string and connect through the connection handle.

#include "Attributes/ConnectionAttributes.h"
#include "CInterface/ODBCExports.h"
#include "Connection/Connecting.h"
#include "Connection/Connection.h"
#include "Connection/ConnectionState.h"
#include "ConnectionSettings/ConnectionSettings.h"
#include "DAZ/DAZDriverSingleton.h"
#include "DAZ/IConnection.h"
#include "DAZ/IDriver.h"
#include "DAZ/ODBCSemantics.h"
#include "Driver/Driver.h"
#include "Exceptions/ODBCInternalException.h"
#include "Support/AttributeData.h"
#include "Support/AutoPtr.h"
#include "Support/ErrorException.h"
#include "Support/ILogger.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/ODBCStringConverter.h"
#include "Support/Platform.h"
#include "Support/SQLState.h"
#include "Tools/KadroTrace.h"

#include <memory>
#include <utility>

namespace Kadro
{
    namespace ODBC
    {
        using Support::AutoPtr;
        using Support::ErrorException;
        using Support::kadro_wstring;

        namespace
        {
            // SQLDriverConnect passes its completion mode as an unsigned 16-bit value; typed
            // constants keep the comparisons below in that type.
            uint16_t const DRIVER_NOPROMPT = SQL_DRIVER_NOPROMPT;
            uint16_t const DRIVER_PROMPT = SQL_DRIVER_PROMPT;

            // The connection may have no log, so the pointer is tested before its level. in_class
            // names the connection state the call arrived in, which tells a first browse round
            // (ConnectionState2) from a later one (ConnectionState3).
            void LogEntry(Connection& in_connection, char const* in_class, char const* in_function)
            {
                KD_TRACE(4, "Entering function");
                Support::ILogger* log = in_connection.GetLog();
                if ((nullptr != log) && (log->GetLogLevel() >= Support::LOG_TRACE))
                {
                    log->LogFunctionEntrance("Kadro::ODBC", in_class, in_function);
                }
            }

            /// Application text in the driver manager's wide encoding, its length in characters or
            /// SQL_NTS; a null pointer is the null string.
            kadro_wstring FromWide(void const* in_text, SQLSMALLINT in_length)
            {
                kadro_wstring text;
                Support::Platform::s_platform->GetODBCStringConverter()->ConvertSQLWCHARCharsToWString(
                    static_cast<unsigned char const*>(in_text), in_length, false, text);
                return text;
            }

            // For arguments where null and empty mean the same, so that callers need only test for
            // empty. User name and password go through FromWide instead, because there the
            // difference counts.
            kadro_wstring FromWideOrEmpty(void const* in_text, SQLSMALLINT in_length)
            {
                kadro_wstring text = FromWide(in_text, in_length);
                return text.IsNull() ? kadro_wstring("") : text;
            }

            /// Whether SQLConnect and an unprompted SQLDriverConnect ask the data store for its
            /// settings before connecting (data store driver property 34).
            bool CallUpdateConnectionSettings()
            {
                DAZ::IDriver* driver = DAZ::DAZDriverSingleton::GetDAZDriver();
                // The driver and its property must both exist by the time of the first connect;
                // there is no fallback value.
                KD_ASSERT(nullptr != driver);
                Support::AttributeData const* mincalls = driver->GetProperty(DAZ::DAZ_DRIVER_PROP_UPDATE_CONN_SETTINGS);
                KD_ASSERT(NULL != mincalls);
                return 0 != mincalls->GetUInt32Value();
            }

            /// Posts 28000 "CredentialMissing" when credentials are among the missing settings, and
            /// returns the 08001 error naming every missing setting.
            ErrorException GetAndPostErrorsOnCannotConnect(ConnectionSettings& in_settings, Connection& in_connection)
            {
                // Credentials get a record of their own, posted at once. The 08001 error is
                // returned and not thrown, because one caller throws it and the other posts it
                // ahead of a different error.
                kadro_wstring const credentials = in_settings.GetMissingCredentialsAsString();
                if (!credentials.IsEmpty())
                {
                    in_connection.GetDiagManager().PostError(Support::DIAG_28000, Support::ODBC_ERROR,
                                                             kadro_wstring("CredentialMissing"),
                                                             std::vector<kadro_wstring>{credentials}, -1, -1);
                }
                return ErrorException(Support::DIAG_08001, Support::ODBC_ERROR, kadro_wstring("UnableToEstConn"),
                                      std::vector<kadro_wstring>{in_settings.GetMissingRequiredSettingsAsString()});
            }

            // The output string did not fit the application's buffer. This is a warning, so the
            // call can still go on.
            void PostTruncation(Connection& in_connection)
            {
                in_connection.GetDiagManager().PostWarning(Support::DIAG_01004, Support::ODBC_ERROR,
                                                           kadro_wstring("StrRightTruncWarn"), -1, -1);
            }

            /// The connection handle keeps a copy of the result string with secrets masked.
            void Complete(Connection& in_connection, ConnectionSettings& in_settings)
            {
                in_connection.CompleteConnection(in_settings.GetResultConnectionString(),
                                                 in_settings.GetConnectionSettingRequest(),
                                                 in_settings.GetUserInputSettings());
            }

            // Errors can be posted to the diagnostics without an exception. This turns a seemingly
            // good result into SQL_ERROR when any such record is there, and it overrides
            // SQL_SUCCESS_WITH_INFO as well.
            SQLRETURN ErrorOr(Connection& in_connection, SQLRETURN in_result)
            {
                return in_connection.GetDiagManager().HasError() ? SQL_ERROR : in_result;
            }

            // Recognises a refused login by its SQLSTATE. The browse calls answer it with another
            // round, while every other error ends the call.
            bool IsInvalidAuthorization(ErrorException const& in_error)
            {
                return in_error.GetSQLState() == Support::SQLState(Support::DIAG_28000);
            }

            /// Hands browse settings to the connection, which owns them from then on.
            void KeepSettings(Connection& in_connection, std::unique_ptr<ConnectionSettings>& io_settings)
            {
                // The connection stores the base type, and a later browse round casts it back with
                // static_cast, so nothing but a ConnectionSettings may be stored this way.
                in_connection.SetSettings(std::unique_ptr<ConnectionSettingsBase>(io_settings.release()));
            }
        }

        // Sets the function pointers through which the connection state reaches these operations,
        // and replaces the basic attribute store with the full table. It has to run before the
        // first connection is made.
        void Connecting::Install()
        {
            ConnectionState::s_connectOperations.connect = &Connecting::Connect;
            ConnectionState::s_connectOperations.driverConnect = &Connecting::DriverConnect;
            ConnectionState::s_connectOperations.browseConnect = &Connecting::BrowseConnect;
            Connection::s_attributesFactory = &ConnectionAttributes::Create;
        }

        namespace
        {
            // The driver library links the layer whole, so this runs when it loads.
            struct InstallAtLoad
            {
                InstallAtLoad() { Connecting::Install(); }
            } const s_installAtLoad;
        }

        // Collects the data source name and credentials, lets the data store ask for more if the
        // driver wants that, and then connects. There is no prompt and no output string, so a
        // required setting that is still missing is a plain failure.
        SQLRETURN Connecting::Connect(Connection* in_connection, void* in_serverName, SQLSMALLINT in_serverNameLength,
                                      void* in_userName, SQLSMALLINT in_userNameLength, void* in_authentication,
                                      SQLSMALLINT in_authenticationLength)
        {
            Connection& connection = *in_connection;
            LogEntry(connection, "ConnectionState2", "SQLConnectW");
            DAZ::IConnection& dazConnection = *connection.GetDAZConnection();
            // The data store hears which ODBC call is used before any argument is looked at, so it
            // is told even if the name turns out to be invalid.
            connection.GetSemantics().NotifyConnectionMethod(dazConnection, DAZ::CONNECTION_METHOD_CONNECT);

            kadro_wstring const dataSourceName = FromWideOrEmpty(in_serverName, in_serverNameLength);
            if (dataSourceName.IsEmpty())
            {
                KDTHROW(ErrorException(Support::SQLState("IM002"), Support::ODBC_ERROR, kadro_wstring("InvalidDSN")));
            }
            // A null user name or password is not given at all; an empty one is.
            kadro_wstring const userName = FromWide(in_userName, in_userNameLength);
            kadro_wstring const password = FromWide(in_authentication, in_authenticationLength);

            dazConnection.SetAppDialogInfo(false, nullptr);
            ConnectionSettings settings(dataSourceName, userName, password, connection);
            // With the driver property at 0 nothing is asked in advance, and the connect below
            // runs with just the settings given.
            if (CallUpdateConnectionSettings())
            {
                settings.UpdateSettings();
                if (!settings.IsRequiredUnknownSettingsEmpty())
                {
                    // Reports all missing settings in one 08001 error. No separate 28000 record is
                    // posted for credentials here, unlike in SQLDriverConnect.
                    KDTHROW(ErrorException(Support::DIAG_08001, Support::ODBC_ERROR, kadro_wstring("UnableToEstConn"),
                                           std::vector<kadro_wstring>{settings.GetMissingRequiredSettingsAsString()}));
                }
            }
            Complete(connection, settings);
            return ErrorOr(connection, SQL_SUCCESS);
        }

        // Decides first whether a dialog is needed, then writes the output string, then connects.
        // SQL_DRIVER_PROMPT opens the dialog straight away if the data store can show one; the
        // other prompting modes do so only when something is missing; SQL_DRIVER_NOPROMPT never
        // does.
        SQLRETURN Connecting::DriverConnect(Connection* in_connection, SQLHWND in_windowHandle,
                                            void* in_connectionString, SQLSMALLINT in_length,
                                            void* out_connectionString, SQLSMALLINT in_bufferLength,
                                            SQLSMALLINT* out_length, SQLUSMALLINT in_driverCompletion)
        {
            Connection& connection = *in_connection;
            LogEntry(connection, "ConnectionState2", "SQLDriverConnectW");
            if (nullptr == in_connectionString)
            {
                KDTHROW(ODBCInternalException(kadro_wstring("InvalidConnStr")));
            }
            DAZ::IConnection& dazConnection = *connection.GetDAZConnection();
            connection.GetSemantics().NotifyConnectionMethod(dazConnection, DAZ::CONNECTION_METHOD_DRIVER_CONNECT);
            // Only SQL_DRIVER_NOPROMPT forbids dialogs, so every other mode passes true together
            // with the application's window.
            dazConnection.SetAppDialogInfo(DRIVER_NOPROMPT != in_driverCompletion, in_windowHandle);

            ConnectionSettings settings(FromWideOrEmpty(in_connectionString, in_length), connection);

            enum
            {
                DIALOG,
                NO_DIALOG,
                COMPLETE
            } next = COMPLETE;
            SQLRETURN result = SQL_SUCCESS;
            // Remembers that CanPrompt was already asked, so that a prompt request the data store
            // has turned down is not put to it a second time.
            bool askedCanPrompt = false;
            bool canPrompt = false;

            if (DRIVER_PROMPT == in_driverCompletion)
            {
                askedCanPrompt = true;
                canPrompt = dazConnection.CanPrompt(settings.GetConnectionSettingRequest());
            }
            if (canPrompt)
            {
                next = DIALOG;
            }
            else if (CallUpdateConnectionSettings() || (DRIVER_NOPROMPT != in_driverCompletion))
            {
                settings.UpdateSettings();
                if (settings.IsRequiredUnknownSettingsEmpty())
                {
                    next = COMPLETE;
                }
                else if (DRIVER_NOPROMPT == in_driverCompletion)
                {
                    // Without a prompt nobody can supply the missing settings, so the call fails
                    // here with 08001, after a 28000 record if credentials are among them.
                    KDTHROW(GetAndPostErrorsOnCannotConnect(settings, connection));
                }
                else
                {
                    if (!askedCanPrompt)
                    {
                        canPrompt = dazConnection.CanPrompt(settings.GetConnectionSettingRequest());
                    }
                    // A setting is missing: with SQL_DRIVER_COMPLETE and a data store that can
                    // prompt this leads to the dialog, otherwise to the IM008 error below.
                    next = canPrompt ? DIALOG : NO_DIALOG;
                }
            }

            if (DIALOG == next)
            {
                result = settings.UpdateSettingsWithDialog(in_windowHandle, in_driverCompletion);
                // The dialog ended without settings to use. The call returns before the output
                // string is written and before any connect is tried.
                if (SQL_NO_DATA == result)
                {
                    return SQL_NO_DATA;
                }
            }
            else if (NO_DIALOG == next)
            {
                if (!settings.IsRequiredUnknownSettingsEmpty())
                {
                    ErrorException error = GetAndPostErrorsOnCannotConnect(settings, connection);
                    // Posted and not thrown, so that the application finds what was missing next
                    // to the IM008 error thrown right after.
                    connection.GetDiagManager().PostError(error);
                }
                KDTHROW(ErrorException(Support::DIAG_IM008, Support::ODBC_ERROR,
                                       kadro_wstring("UnableToOpenPromptDialog")));
            }

            bool truncated = false;
            // Written before connecting, so the application's buffer is already filled if the
            // connect then throws. Truncation does not stop the connect; it only changes the
            // return code.
            settings.GetResultConnectionString(truncated, out_connectionString, in_bufferLength, out_length);
            Complete(connection, settings);
            if (truncated)
            {
                PostTruncation(connection);
                result = SQL_SUCCESS_WITH_INFO;
            }
            return ErrorOr(connection, result);
        }

        // The first round builds the settings from the string and asks the data store what else it
        // needs. It either connects at once or stores the settings on the connection and returns
        // SQL_NEED_DATA; later rounds go to BrowseConnectFurther, which continues with those
        // stored settings.
        SQLRETURN Connecting::BrowseConnect(Connection* in_connection, bool in_isFurtherCall, void* in_connectionString,
                                            SQLSMALLINT in_length, void* out_connectionString,
                                            SQLSMALLINT in_bufferLength, SQLSMALLINT* out_length)
        {
            if (in_isFurtherCall)
            {
                return BrowseConnectFurther(in_connection, in_connectionString, in_length, out_connectionString,
                                            in_bufferLength, out_length);
            }
            Connection& connection = *in_connection;
            LogEntry(connection, "ConnectionState2", "SQLBrowseConnectW");
            if (nullptr == in_connectionString)
            {
                KDTHROW(ODBCInternalException(kadro_wstring("InvalidConnStr")));
            }
            DAZ::IConnection& dazConnection = *connection.GetDAZConnection();
            connection.GetSemantics().NotifyConnectionMethod(dazConnection, DAZ::CONNECTION_METHOD_BROWSE_CONNECT);
            kadro_wstring const text = FromWideOrEmpty(in_connectionString, in_length);
            dazConnection.SetAppDialogInfo(false, nullptr);

            // Held by a unique_ptr until a round is left open. On success or on an exception the
            // settings are freed here and the connection keeps none.
            std::unique_ptr<ConnectionSettings> settings(new ConnectionSettings(text, connection));
            settings->UpdateSettings();

            bool truncated = false;
            // The state 01S00 is looked up among the diagnostics posted while the settings were
            // updated.
            if (connection.GetDiagManager().HasRecordWithODBC3xState(Support::SQLState("01S00")))
            {
                // The data store did not know an attribute: start over from the DSN or driver alone.
                settings->RemoveExceptDSNOrDriver();
                // Asked again because the reduced set may need other settings. SQL_NEED_DATA
                // follows in any case, so the application sees the new request string before a
                // connect is tried.
                settings->UpdateSettings();
                settings->GetResultConnectionString(truncated, out_connectionString, in_bufferLength, out_length);
                if (truncated)
                {
                    PostTruncation(connection);
                }
                KeepSettings(connection, settings);
                return SQL_NEED_DATA;
            }

            bool const complete =
                settings->GetResultConnectionString(truncated, out_connectionString, in_bufferLength, out_length);
            // A complete but truncated string does not connect in this first round: the
            // application gets the 01004 warning and SQL_NEED_DATA instead.
            if (complete && !truncated)
            {
                try
                {
                    Complete(connection, *settings);
                }
                catch (ErrorException& error)
                {
                    if (!IsInvalidAuthorization(error))
                    {
                        KD_TRACE(1, "Rethrowing current exception");
                        throw;
                    }
                    // A refused login keeps the browse open: the error is posted, user name and
                    // password are dropped, and the data store is asked again so that the output
                    // string requests them anew.
                    connection.GetDiagManager().PostError(error);
                    settings->RemoveUidPwdSettings();
                    settings->UpdateSettings();
                    settings->GetResultConnectionString(truncated, out_connectionString, in_bufferLength, out_length);
                    if (truncated)
                    {
                        PostTruncation(connection);
                    }
                    KeepSettings(connection, settings);
                    return SQL_NEED_DATA;
                }
                return ErrorOr(connection, SQL_SUCCESS);
            }
            if (truncated)
            {
                PostTruncation(connection);
            }
            // Something is still needed, so the settings must outlive this call; the next round
            // picks them up from the connection.
            KeepSettings(connection, settings);
            return SQL_NEED_DATA;
        }

        // Adds the application's answer to the stored settings and tries again. The settings stay
        // owned by the connection, so this function only borrows the pointer and changes them in
        // place.
        SQLRETURN Connecting::BrowseConnectFurther(Connection* in_connection, void* in_connectionString,
                                                   SQLSMALLINT in_length, void* out_connectionString,
                                                   SQLSMALLINT in_bufferLength, SQLSMALLINT* out_length)
        {
            Connection& connection = *in_connection;
            LogEntry(connection, "ConnectionState3", "SQLBrowseConnectW");
            connection.GetDAZConnection()->SetAppDialogInfo(false, nullptr);
            kadro_wstring const text = FromWideOrEmpty(in_connectionString, in_length);

            ConnectionSettings* settings = static_cast<ConnectionSettings*>(connection.GetSettings());
            KD_ASSERT(nullptr != settings);
            // Copied before the new text is merged, so that a refused login can put back the state
            // from the start of this round.
            AutoPtr<ConnectionSettings> saved(settings->Clone());
            KD_ASSERT(!settings->IsSettingClear());

            bool truncated = false;
            // The answer could not be taken in. The request string is written again from the
            // stored settings, and the data store is not asked.
            if (!settings->AddAdditionalSettings(text))
            {
                settings->GetResultConnectionString(truncated, out_connectionString, in_bufferLength, out_length);
                if (truncated)
                {
                    PostTruncation(connection);
                }
                return SQL_NEED_DATA;
            }

            settings->UpdateSettings();
            // False means that the data store still needs something, which leads to another round.
            if (!settings->GetResultConnectionString(truncated, out_connectionString, in_bufferLength, out_length))
            {
                if (truncated)
                {
                    PostTruncation(connection);
                }
                return SQL_NEED_DATA;
            }
            try
            {
                Complete(connection, *settings);
            }
            catch (ErrorException& error)
            {
                if (!IsInvalidAuthorization(error))
                {
                    KD_TRACE(1, "Rethrowing current exception");
                    throw;
                }
                *settings = *saved;
                // Built after the settings are restored, so the application is asked again for
                // what it had to supply in this round, credentials included.
                settings->GetResultConnectionString(truncated, out_connectionString, in_bufferLength, out_length);
                connection.GetDiagManager().PostError(error);
                if (truncated)
                {
                    PostTruncation(connection);
                }
                return SQL_NEED_DATA;
            }
            // In a later round a truncated string does not hold back the connect: the connection
            // is open at this point and the warning is added to it.
            if (truncated)
            {
                PostTruncation(connection);
                return SQL_SUCCESS_WITH_INFO;
            }
            return ErrorOr(connection, SQL_SUCCESS);
        }
    }
}
