/*
 * Gathers the settings of one ODBC connection and tracks which ones the data store still wants.
 * Entries from the connection string or connect arguments go in first, then the odbc.ini section
 * of the DSN fills the gaps, and the "ODBC" section is kept in a map of its own. UpdateSettings
 * sends the result to the DAZ connection and sorts the response into processed values and required
 * or optional requests. Those requests are answered through AddAdditionalSettings or
 * UpdateSettingsWithDialog. Master settings hold the values in use, while user input settings are
 * the source of the connection string handed back.
 */
#include "ConnectionSettings/ConnectionSettings.h"

#include "CInterface/ODBCExports.h"
#include "ConnectionSettings/IConnectionContext.h"
#include "ConnectionSettings/ODBCIniReader.h"
#include "DAZ/IConnection.h"
#include "DAZ/ODBCSemantics.h"
#include "Diagnostics/DiagManager.h"
#include "Exceptions/ODBCInternalException.h"
#include "Support/ErrorException.h"
#include "Support/ILogger.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/LocalizableDiagnostic.h"
#include "Support/SQLState.h"
#include "Support/SensitiveKeys.h"
#include "Support/SupportError.h"
#include "Support/SupportException.h"
#include "Tools/KadroTrace.h"
#include "Utilities/KadroWStringHelper.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace Kadro
{
    namespace ODBC
    {
        using DAZ::DAZConnSettingResponseMap;
        using Support::ConnectionSetting;
        using Support::ConnectionSettingParser;
        using Support::ConnSettingMap;
        using Support::ConnSettingRequestMap;
        using Support::kadro_wstring;
        using Support::Variant;

        namespace
        {
            char const* const LOG_NAMESPACE = "Kadro::ODBC";
            char const* const LOG_CLASS = "ConnectionSettings";
            // Stands in for a hidden value. Its fixed length tells a log reader nothing about the
            // length of the real one.
            char const* const MASK = "***";

            std::string Utf8(kadro_wstring const& in_text)
            {
                // A null string becomes an empty one, so callers can take c_str() of the result
                // without a check of their own.
                return in_text.IsNull() ? std::string() : in_text.GetAsAnsiString(Support::ENC_UTF_8);
            }

            // Formats in two passes: the first measures the text, the second writes it into a
            // buffer of that size. For "DSN = \"%s\"" with Sales the first pass returns 13, the
            // buffer gets 14 chars and the string keeps 13.
            std::string Format(char const* in_format, va_list in_arguments)
            {
                // Measuring consumes an argument list, so it runs on a copy and in_arguments stays
                // unread for the second pass.
                va_list copy;
                va_copy(copy, in_arguments);
                int const length = std::vsnprintf(nullptr, 0, in_format, copy);
                va_end(copy);
                // Zero means empty text and a negative length means a formatting failure; both
                // give an empty string, which also keeps the cast to size_t below from seeing a
                // negative number.
                if (length <= 0)
                {
                    return std::string();
                }
                // The extra char is for the terminating zero that vsnprintf writes; the returned
                // string leaves it out.
                std::vector<char> text(static_cast<size_t>(length) + 1);
                std::vsnprintf(text.data(), text.size(), in_format, in_arguments);
                return std::string(text.data(), static_cast<size_t>(length));
            }

            /// The missing-settings list: "{[A] [B]}".
            kadro_wstring MissingList(std::vector<kadro_wstring> const& in_keys)
            {
                // Keys PWD and UID give "{[PWD] [UID]}". An empty list would give "{}", so a
                // caller that wants no text for no keys has to test for that first.
                kadro_wstring result("{");
                for (size_t i = 0; i < in_keys.size(); ++i)
                {
                    if (0 != i)
                    {
                        result += kadro_wstring(" ");
                    }
                    result += kadro_wstring("[") + in_keys[i] + kadro_wstring("]");
                }
                return result + kadro_wstring("}");
            }

            /// Frees the settings of a response however the exchange ends.
            class ResponseGuard
            {
            public:
                explicit ResponseGuard(DAZConnSettingResponseMap& io_response) : m_response(io_response) {}
                ~ResponseGuard() { m_response.DeleteClear(); }
                // Not copyable, because each guard clears the map when it ends and a copy ending
                // early would empty the response while it is still in use.
                ResponseGuard(ResponseGuard const&) = delete;
                ResponseGuard& operator=(ResponseGuard const&) = delete;

            private:
                // Borrowed, not owned: the map has to be declared before its guard so that it is
                // still alive when the guard clears it.
                DAZConnSettingResponseMap& m_response;
            };

            /// Whether a given value answers a setting: "?" as its first value takes anything,
            /// else one of its values must equal the given one exactly.
            bool Matches(ConnectionSetting const& in_setting, Variant const& in_value)
            {
                std::vector<Variant> const& values = in_setting.GetValues();
                // A setting without values matches nothing. The test also has to come before
                // values[0] is read.
                if (values.empty())
                {
                    return false;
                }
                // The wildcard counts in first place only: the values "?", "a" accept anything,
                // while "a", "?" accept just those two texts.
                if (values[0].GetWStringValue() == kadro_wstring("?"))
                {
                    return true;
                }
                for (Variant const& value : values)
                {
                    if (!(value != in_value))
                    {
                        return true;
                    }
                }
                return false;
            }
        }

        // Loads everything from a connection string. The DAZ connection behind in_connection must
        // already exist, since LoadSettings asks it for the key comparison rules and for which
        // keys are sensitive.
        ConnectionSettings::ConnectionSettings(kadro_wstring const& in_connectionString,
                                               IConnectionContext& in_connection) :
            m_connection(in_connection),
            m_isSettingClear(true), m_isDriverFirst(false)
        {
            LoadSettings(in_connectionString);
            m_isSettingClear = false;
        }

        // Takes the DSN, user name and password as separate arguments and stores them before
        // odbc.ini is read. As the later merge adds absent keys only, these arguments win over
        // entries of the same name in the DSN section.
        ConnectionSettings::ConnectionSettings(kadro_wstring const& in_dataSourceName, kadro_wstring const& in_userName,
                                               kadro_wstring const& in_password, IConnectionContext& in_connection) :
            m_connection(in_connection),
            m_isSettingClear(true), m_isDriverFirst(false)
        {
            // Has to come before the first entry is stored, because it replaces all five maps and
            // would drop anything already in them.
            ResetMaps(kadro_wstring::CASE_INSENSITIVE_DEFAULT);

            m_masterSettings[ConnectionSettingParser::DSN_STR] = Variant(in_dataSourceName);
            m_userInputSettings[ConnectionSettingParser::DSN_STR] = Variant(in_dataSourceName);
            Log("ConnectionSettings", "DSN = \"%s\"", Utf8(in_dataSourceName).c_str());

            // Null means that no user name was given, so a UID from odbc.ini can still take the
            // place. An empty but non-null name is stored and keeps the one from odbc.ini out. The
            // password below follows the same rule.
            if (!in_userName.IsNull())
            {
                kadro_wstring const uid("UID");
                m_masterSettings[uid] = Variant(in_userName);
                m_userInputSettings[uid] = Variant(in_userName);
                Log("ConnectionSettings", "UID = \"%s\"", IsSensitive(uid) ? "*****" : Utf8(in_userName).c_str());
            }
            if (!in_password.IsNull())
            {
                kadro_wstring const pwd("PWD");
                m_masterSettings[pwd] = Variant(in_password);
                m_userInputSettings[pwd] = Variant(in_password);
                // The log records that a password was given, without its value or length.
                Log("ConnectionSettings", "PWD specified.");
            }

            // Runs after the arguments are stored. The other way round, the assignments above
            // would still win, but keys would be merged before the maps held what the caller asked
            // for.
            InitializeFromDSN(in_dataSourceName);
            LoadODBCSettings();
            m_isSettingClear = false;
        }

        // Leaves the maps empty and m_isSettingClear true, so RemoveExceptDSNOrDriver does nothing
        // until settings are loaded or assigned. Clone starts from this state.
        ConnectionSettings::ConnectionSettings(IConnectionContext& in_connection) :
            m_connection(in_connection), m_isSettingClear(true), m_isDriverFirst(false)
        {
        }

        ConnectionSettings::~ConnectionSettings()
        {
            m_masterSettings.clear();
            m_requiredUnknownSettings.clear();
            m_optionalUnknownSettings.clear();
            m_userInputSettings.clear();
            m_odbcSectionSettings.clear();
            m_isSettingClear = true;
        }

        // Copies the settings and both flags but not m_connection: it is a reference, which cannot
        // be bound again, so the target goes on using the connection it was built with.
        ConnectionSettings& ConnectionSettings::operator=(ConnectionSettings const& in_other)
        {
            if (this != &in_other)
            {
                m_masterSettings = in_other.m_masterSettings;
                m_requiredUnknownSettings = in_other.m_requiredUnknownSettings;
                m_optionalUnknownSettings = in_other.m_optionalUnknownSettings;
                m_userInputSettings = in_other.m_userInputSettings;
                m_odbcSectionSettings = in_other.m_odbcSectionSettings;
                m_isSettingClear = in_other.m_isSettingClear;
                m_isDriverFirst = in_other.m_isDriverFirst;
            }
            return *this;
        }

        Support::AutoPtr<ConnectionSettings> ConnectionSettings::Clone() const
        {
            // The copy is bound to the same connection first, because the assignment that follows
            // does not carry the connection over.
            Support::AutoPtr<ConnectionSettings> copy(new ConnectionSettings(m_connection));
            *copy = *this;
            return copy;
        }

        // The rule for comparing setting names comes from the semantics object of the connection,
        // so two connections may treat the same pair of names differently.
        kadro_wstring::CaseInsensitiveBehaviour ConnectionSettings::CaseBehaviour()
        {
            return m_connection.GetSemantics().GetCaseInsensitiveBehaviourForConnSettings(
                *m_connection.GetDAZConnection());
        }

        // Assigns new maps instead of clearing the old ones, because the comparator belongs to the
        // map and clearing would keep the previous one. All five get the same comparator, so a key
        // found in one map is looked up by the same rule in the others.
        void ConnectionSettings::ResetMaps(kadro_wstring::CaseInsensitiveBehaviour in_behaviour)
        {
            kadro_wstring::CaseInsensitiveComparator const comparator(in_behaviour);
            m_masterSettings = ConnSettingMap(comparator);
            m_requiredUnknownSettings = ConnSettingRequestMap(comparator);
            m_optionalUnknownSettings = ConnSettingRequestMap(comparator);
            m_userInputSettings = ConnSettingMap(comparator);
            m_odbcSectionSettings = ConnSettingMap(comparator);
        }

        bool ConnectionSettings::IsSensitive(kadro_wstring const& in_key)
        {
            return m_connection.GetDAZConnection()->IsSensitiveAttribute(in_key);
        }

        // Gives the text of a value that may go to a log. Either test is enough to mask it: the
        // key is sensitive, or the value itself is found to hold URI credentials, whatever its
        // key.
        std::string ConnectionSettings::Shown(kadro_wstring const& in_key, kadro_wstring const& in_value)
        {
            return (IsSensitive(in_key) || Support::HoldsUriCredentials(in_value)) ? std::string(MASK) : Utf8(in_value);
        }

        // Sends one message to the trace and, at info level or above, to the connection's log. The
        // arguments are evaluated by the caller even when nothing is written, so hidden values
        // have to be masked with Shown before they are passed in.
        void ConnectionSettings::Log(char const* in_function, char const* in_format, ...)
        {
            Support::ILogger* log = m_connection.GetLog();
            bool const toLog = (nullptr != log) && (log->GetLogLevel() >= Support::LOG_INFO);
            // Leaves before any formatting when neither the trace nor the log wants the message. A
            // null log is allowed and just leaves the trace.
            if (!kadro_trace_mode && !toLog)
            {
                return;
            }
            va_list arguments;
            va_start(arguments, in_format);
            std::string const text = Format(in_format, arguments);
            va_end(arguments);
            KD_TRACE(3, "%s", text.c_str());
            if (toLog)
            {
                // The finished text goes through "%s" and not as the format itself, so a setting
                // value such as "50%d" is printed as it stands instead of asking for an argument
                // that is not there.
                log->LogInfo(LOG_NAMESPACE, LOG_CLASS, in_function, "%s", text.c_str());
            }
        }

        // Works like Log but at error level and at trace level 1, so its messages still reach a
        // log whose level leaves out the info ones.
        void ConnectionSettings::LogError(char const* in_function, char const* in_format, ...)
        {
            Support::ILogger* log = m_connection.GetLog();
            bool const toLog = (nullptr != log) && (log->GetLogLevel() >= Support::LOG_ERROR);
            if (!kadro_trace_mode && !toLog)
            {
                return;
            }
            va_list arguments;
            va_start(arguments, in_format);
            std::string const text = Format(in_format, arguments);
            va_end(arguments);
            KD_TRACE(1, "%s", text.c_str());
            if (toLog)
            {
                log->LogError(LOG_NAMESPACE, LOG_CLASS, in_function, "%s", text.c_str());
            }
        }

        // Expects a format with exactly two "%s" places, the key first and then the value as Shown
        // gives it.
        void ConnectionSettings::LogMasterSettings(char const* in_function, char const* in_format)
        {
            for (ConnSettingMap::const_iterator it = m_masterSettings.begin(); it != m_masterSettings.end(); ++it)
            {
                // The strings made here live until the end of the full statement, so the c_str()
                // pointers stay valid for the whole call to Log.
                Log(in_function, in_format, Utf8(it->first).c_str(),
                    Shown(it->first, it->second.GetWStringValue()).c_str());
            }
        }

        // Replaces everything held so far with the content of one connection string. Take
        // "DSN=Sales;UID=ann" with UID=bob and Host=db1 in the Sales section: the master settings
        // end up with UID ann from the string and Host db1 from odbc.ini.
        void ConnectionSettings::LoadSettings(kadro_wstring const& in_connectionString)
        {
            // Stays true until the end of the load, so if an exception leaves this method on the
            // way, the object still counts as not loaded.
            m_isSettingClear = true;
            // The comparator has to be in place before parsing, since the parser fills these maps
            // and the lookups of DRIVER and DSN below depend on it.
            ResetMaps(CaseBehaviour());

            m_isDriverFirst = ConnectionSettingParser::ParseConnectionString(in_connectionString, m_masterSettings,
                                                                             m_userInputSettings);
            LogMasterSettings("LoadSettings", "ConnString setting: \"%s\" = \"%s\"");

            if (m_isDriverFirst)
            {
                // The driver was named first: the DSN entry is not read even when a DSN is named too.
                KD_ASSERT(m_masterSettings.end() != m_masterSettings.find(ConnectionSettingParser::DRIVER_STR));
            }
            else
            {
                ConnSettingMap::const_iterator dsn = m_masterSettings.find(ConnectionSettingParser::DSN_STR);
                // With no driver named first, a DSN is the only way to find the data source, so a
                // string without one is refused.
                if (m_masterSettings.end() == dsn)
                {
                    KDTHROW(ODBCInternalException(kadro_wstring("InvalidConnStr")));
                }
                InitializeFromDSN(dsn->second.GetWStringValue());
            }
            LoadODBCSettings();
            m_isSettingClear = false;
        }

        void ConnectionSettings::InitializeFromDSN(kadro_wstring const& in_dataSourceName)
        {
            LoadDSNSettings(in_dataSourceName);
            LogMasterSettings("InitializeFromDSN", "Master setting: \"%s\" = \"%s\"");
        }

        // Reads the section into a map of its own before merging, so entries from odbc.ini cannot
        // overwrite those the user gave.
        void ConnectionSettings::LoadDSNSettings(kadro_wstring const& in_dataSourceName)
        {
            // Takes over the comparator of the master settings, so names that count as equal there
            // also count as equal while the section is read.
            ConnSettingMap dsnSettings(m_masterSettings.key_comp());
            LoadFromOdbcIni(in_dataSourceName, dsnSettings);
            MergeMapContents(dsnSettings);
        }

        void ConnectionSettings::LoadODBCSettings()
        {
            // These entries are not merged into the master settings. They travel separately, as
            // the second argument of the request built by GetConnectionSettingRequest.
            LoadFromOdbcIni(kadro_wstring("ODBC"), m_odbcSectionSettings);
        }

        // Reads one section and then passes the sensitive entries through the semantics object,
        // which may replace their text. The replacement is skipped for the "ODBC" section, whose
        // values stay as they were read.
        void ConnectionSettings::LoadFromOdbcIni(kadro_wstring const& in_section, ConnSettingMap& io_settings)
        {
            ODBCIniReader::GetKeyValuePairs(ODBCIniReader::ODBC_INI, in_section, io_settings);
            bool const isOdbcSection = in_section.IsEqual(kadro_wstring("ODBC"), false);
            for (ConnSettingMap::iterator it = io_settings.begin(); it != io_settings.end(); ++it)
            {
                bool const sensitive = IsSensitive(it->first);
                // Masked in every section, the "ODBC" section included.
                Log("LoadSettings", "%s setting: \"%s\" = \"%s\"", Utf8(in_section).c_str(), Utf8(it->first).c_str(),
                    Shown(it->first, it->second.GetWStringValue()).c_str());
                if (!sensitive || isOdbcSection)
                {
                    continue;
                }
                // Works on a copy that is written back after the call returns, so a call that
                // throws leaves the entry with the text read from the file.
                kadro_wstring value = it->second.GetWStringValue();
                try
                {
                    m_connection.GetSemantics().GetSensitiveKeyValue(*m_connection.GetDAZConnection(), it->first, value,
                                                                     io_settings);
                }
                catch (Support::ErrorException const&)
                {
                    // Names the key but not the value. A bare throw then passes on the same
                    // exception object, so its state and message reach the caller unchanged.
                    LogError("LoadSettings", "Sensitive key handling failed for key \"%s\".", Utf8(it->first).c_str());
                    KD_TRACE(1, "Rethrowing current exception");
                    throw;
                }
                it->second = Variant(value);
            }
        }

        void ConnectionSettings::MergeMapContents(ConnSettingMap const& in_settings)
        {
            for (ConnSettingMap::const_iterator it = in_settings.begin(); it != in_settings.end(); ++it)
            {
                // Insert leaves a key that is already present alone, and this is what gives the
                // connection string and the connect arguments precedence over odbc.ini.
                m_masterSettings.insert(*it);
            }
        }

        kadro_wstring ConnectionSettings::GetMissingRequiredSettingsAsString() const
        {
            // The caller has to check first that a required setting is outstanding.
            // GetMissingCredentialsAsString has no such precondition.
            KD_ASSERT(!IsRequiredUnknownSettingsEmpty());
            std::vector<kadro_wstring> keys;
            for (ConnSettingRequestMap::const_iterator it = m_requiredUnknownSettings.begin();
                 it != m_requiredUnknownSettings.end(); ++it)
            {
                keys.push_back(it->first);
            }
            return MissingList(keys);
        }

        kadro_wstring ConnectionSettings::GetMissingCredentialsAsString() const
        {
            std::vector<kadro_wstring> keys;
            for (ConnSettingRequestMap::const_iterator it = m_requiredUnknownSettings.begin();
                 it != m_requiredUnknownSettings.end(); ++it)
            {
                if (m_connection.GetDAZConnection()->IsCredentialAttribute(it->first))
                {
                    keys.push_back(it->first);
                }
            }
            // Returns an empty text when no credential is missing, where MissingList would give
            // "{}". With UID and Host outstanding, and UID alone a credential attribute, the
            // result is "{[UID]}".
            return keys.empty() ? kadro_wstring("") : MissingList(keys);
        }

        // Returns true with the finished connection string when no required setting is
        // outstanding. Otherwise it returns false and the text lists what is still wanted, so a
        // caller can answer through AddAdditionalSettings and try again.
        bool ConnectionSettings::GetResultConnectionString(bool& io_truncated, void* out_buffer,
                                                           int16_t in_bufferLength, int16_t* out_length)
        {
            io_truncated = false;
            bool const complete = m_requiredUnknownSettings.empty();
            kadro_wstring text("");
            if (complete)
            {
                // Receives the member map itself, so entries changed here remain in this object.
                // The overload without a buffer hands over a copy instead.
                m_connection.GetDAZConnection()->UpdateResultConnectionString(m_userInputSettings);
                text = ConnectionSettingParser::BuildConnectionString(m_userInputSettings, m_isDriverFirst);
            }
            else if (!m_optionalUnknownSettings.empty() || !m_requiredUnknownSettings.empty())
            {
                // Required requests come before optional ones. Settings already given are left out
                // of this text.
                text = ConnectionSettingParser::BuildConnectionString(m_requiredUnknownSettings) +
                       ConnectionSettingParser::BuildConnectionString(m_optionalUnknownSettings);
            }
            KadroWStringHelper::ExtractWStringForODBCReturnValue(text, true, out_buffer, in_bufferLength, out_length,
                                                                 nullptr, &io_truncated);
            return complete;
        }

        // Gives the connection string with secrets masked. It throws while a required setting is
        // outstanding, since there is no finished string to show yet.
        kadro_wstring ConnectionSettings::GetResultConnectionString()
        {
            if (!m_requiredUnknownSettings.empty())
            {
                KDTHROW(
                    Support::ErrorException(Support::DIAG_GENERAL_ERROR, Support::ODBC_ERROR, kadro_wstring("GenErr")));
            }
            // The masks go into a copy. In m_userInputSettings they would replace the real
            // password, and later results would carry the mask in its place.
            ConnSettingMap shown(m_userInputSettings);
            m_connection.GetDAZConnection()->UpdateResultConnectionString(shown);
            // Masking follows the update by the DAZ connection, so keys added there are covered
            // too. PWD is masked even if the connection does not list it as sensitive.
            for (ConnSettingMap::iterator it = shown.begin(); it != shown.end(); ++it)
            {
                if (IsSensitive(it->first) || it->first.IsEqual(kadro_wstring("PWD"), false))
                {
                    it->second = Variant(kadro_wstring(MASK));
                }
            }
            return ConnectionSettingParser::BuildConnectionString(shown, m_isDriverFirst);
        }

        // Removes the user name and password from both the values in use and the user's own input,
        // so neither a new request nor the returned string carries them.
        void ConnectionSettings::RemoveUidPwdSettings()
        {
            kadro_wstring const keys[] = {kadro_wstring("UID"), kadro_wstring("PWD")};
            for (kadro_wstring const& key : keys)
            {
                m_masterSettings.erase(key);
                m_userInputSettings.erase(key);
            }
            // The outstanding requests belonged to the exchange with the old credentials. The next
            // UpdateSettings fills both maps again.
            m_requiredUnknownSettings.clear();
            m_optionalUnknownSettings.clear();
        }

        // Goes back to the bare data source: settings loaded with "DSN=Sales;UID=ann" are loaded
        // again from "DSN=Sales" alone, which also reads odbc.ini once more and drops outstanding
        // requests.
        void ConnectionSettings::RemoveExceptDSNOrDriver()
        {
            if (m_isSettingClear)
            {
                return;
            }
            kadro_wstring const& key =
                m_isDriverFirst ? ConnectionSettingParser::DRIVER_STR : ConnectionSettingParser::DSN_STR;
            ConnSettingMap::const_iterator entry = m_userInputSettings.find(key);
            KD_ASSERT(m_userInputSettings.end() != entry);
            // Built as a separate string because LoadSettings replaces the map that entry points
            // into.
            kadro_wstring const text = key + kadro_wstring("=") + entry->second.GetWStringValue();
            LoadSettings(text);
        }

        ODBCConnectionSettingsRequest ConnectionSettings::GetConnectionSettingRequest()
        {
            return ODBCConnectionSettingsRequest(m_masterSettings, m_odbcSectionSettings, m_userInputSettings);
        }

        // One round with the data store: send what is known, check the answer, then sort it into
        // the maps. Afterwards the required map tells whether another round is needed.
        void ConnectionSettings::UpdateSettings()
        {
            Log("UpdateSettings", "+++++ enter +++++");
            LogMasterSettings("UpdateSettings", "masterSettingsMap setting: \"%s\" = \"%s\"");

            ODBCConnectionSettingsRequest request = GetConnectionSettingRequest();
            DAZConnSettingResponseMap response;
            {
                ResponseGuard guard(response);
                m_connection.GetDAZConnection()->UpdateConnectionSettings(request, response);
                kadro_wstring missing;
                // Checked before merging, as the merge clears the two request maps. A refused
                // response therefore leaves the earlier requests in place.
                if (!CompareRequestResponseMaps(m_masterSettings, response, missing))
                {
                    KDTHROW(Support::ErrorException(Support::DIAG_08001, Support::ODBC_ERROR,
                                                    kadro_wstring("UnableToEstConn"),
                                                    std::vector<kadro_wstring>{missing}));
                }
                MergeMapContents(response);
            }
            Log("UpdateSettings", "----- exit -----");
        }

        // Looks for settings the data store still asks for although a usable value was given.
        // Given UID=ann and an empty PWD, a response asking for UID, PWD and Host, none allowing
        // empty, yields "{[UID]}" and false: PWD was empty and Host was not given, so both may
        // simply be asked for.
        bool ConnectionSettings::CompareRequestResponseMaps(ConnSettingMap const& in_settings,
                                                            DAZConnSettingResponseMap const& in_response,
                                                            kadro_wstring& out_missing)
        {
            // State 01S00 marks an invalid connection string attribute. Once that is posted, no
            // key is added to the missing list, so the method returns true unless it meets an
            // empty key name.
            bool const invalidAttributePosted =
                m_connection.GetDiagManager().HasRecordWithODBC3xState(Support::SQLState("01S00"));
            std::vector<kadro_wstring> missing;
            for (DAZConnSettingResponseMap::const_iterator it = in_response.begin(); it != in_response.end(); ++it)
            {
                ConnectionSetting const* setting = it->second;
                if ((nullptr == setting) || setting->IsProcessed())
                {
                    continue;
                }
                // Comes before the 01S00 test, so an unprocessed setting with an empty name is
                // refused in either case.
                if (it->first.IsEmpty())
                {
                    KDTHROW(ODBCInternalException(kadro_wstring("EmptyKeyNameInSettings")));
                }
                if (invalidAttributePosted)
                {
                    continue;
                }
                ConnSettingMap::const_iterator given = in_settings.find(it->first);
                if (in_settings.end() == given)
                {
                    continue;
                }
                // An empty value counts as not given, unless the setting allows empty ones.
                if (given->second.GetWStringValue().IsEmpty() && !setting->AllowsEmpty())
                {
                    continue;
                }
                // Recorded before the logging below, so a failure to log, which is swallowed, does
                // not change the result.
                missing.push_back(it->first);
                try
                {
                    Support::ILogger* log = m_connection.GetLog();
                    KD_TRACE(3, "Missing setting: \"%s\"", Utf8(it->first).c_str());
                    if ((nullptr != log) && (log->GetLogLevel() >= Support::LOG_INFO))
                    {
                        log->LogInfo(LOG_NAMESPACE, "<Namespace Scope>", "CompareRequestResponseMaps",
                                     "Missing setting: \"%s\"", Utf8(it->first).c_str());
                    }
                }
                catch (...)
                {
                    KD_TRACE(1, "Logging a missing setting failed");
                }
            }
            if (missing.empty())
            {
                out_missing = kadro_wstring("");
                return true;
            }
            out_missing = MissingList(missing);
            return false;
        }

        // Sorts a response into the three kinds of settings and empties it. The optional test
        // comes first, the required one second, and whatever is left is treated as processed.
        void ConnectionSettings::MergeMapContents(DAZConnSettingResponseMap& io_response)
        {
            ResponseGuard guard(io_response);
            // The new response replaces the old requests entirely; a setting that is no longer
            // asked for must not linger as outstanding.
            m_requiredUnknownSettings.clear();
            m_optionalUnknownSettings.clear();
            for (DAZConnSettingResponseMap::const_iterator it = io_response.begin(); it != io_response.end(); ++it)
            {
                ConnectionSetting const* setting = it->second;
                if (nullptr == setting)
                {
                    KD_ABORT("Assertion Failed: %s", "connSetting");
                }
                std::string const key = Utf8(it->first);
                if (setting->IsOptional())
                {
                    Log("MergeMapContents", "Optional setting: \"%s\"", key.c_str());
                    // Stores a copy of the setting, because the guard frees the original when this
                    // method ends.
                    m_optionalUnknownSettings.insert(std::make_pair(it->first, *setting));
                }
                else if (setting->IsRequired())
                {
                    Log("MergeMapContents", "Required setting: \"%s\"", key.c_str());
                    m_requiredUnknownSettings.insert(std::make_pair(it->first, *setting));
                }
                else
                {
                    std::vector<Variant> const& values = setting->GetValues();
                    // A processed setting stands for one final value, so none or several is an
                    // error. The check also makes the reads of values[0] below valid.
                    if (1 != values.size())
                    {
                        LogError("MergeMapContents", "Processed setting \"%s\" has %u values, expected 1.", key.c_str(),
                                 static_cast<unsigned>(values.size()));
                        // The text of "InvalidArgument" names the source file and line.
                        KDTHROWARG();
                    }
                    Log("MergeMapContents", "Processed setting: \"%s\" = \"%s\"", key.c_str(),
                        Shown(it->first, values[0].GetWStringValue()).c_str());
                    // Overwrites a value already present, unlike the merge from odbc.ini, because
                    // the data store has the last word here. The master map gets the plain value
                    // and the user input map the form produced by FormatAttrValue.
                    m_masterSettings[it->first] = values[0];
                    m_userInputSettings[it->first] =
                        Variant(ConnectionSettingParser::FormatAttrValue(values[0].GetWStringValue()));
                }
            }
        }

        // Adds the user's entries from a dialog request to the user input settings. A key already
        // there keeps its text.
        void ConnectionSettings::MergeMapContents(ODBCConnectionSettingsRequest const& in_request)
        {
            ConnSettingMap const& settings = in_request.GetSettings();
            for (ConnSettingMap::const_iterator it = settings.begin(); it != settings.end(); ++it)
            {
                if (in_request.IsUserInputSetting(it->first) &&
                    (m_userInputSettings.end() == m_userInputSettings.find(it->first)))
                {
                    m_userInputSettings.insert(std::make_pair(
                        it->first, Variant(ConnectionSettingParser::FormatAttrValue(it->second.GetWStringValue()))));
                }
            }
        }

        // Prompts until the data store has no required setting left to ask for. Cancelling returns
        // SQL_NO_DATA and skips both merges at the end, while success returns SQL_SUCCESS.
        int16_t ConnectionSettings::UpdateSettingsWithDialog(void* in_windowHandle, uint16_t in_driverCompletion)
        {
            Log("UpdateSettingsWithDialog", "+++++ enter +++++");

            DAZConnSettingResponseMap response;
            ResponseGuard guard(response);
            for (ConnSettingRequestMap::const_iterator it = m_requiredUnknownSettings.begin();
                 it != m_requiredUnknownSettings.end(); ++it)
            {
                // The response owns its settings and its guard deletes them, so it is given
                // copies; the request maps keep theirs.
                response.TakeOwnership(it->first, new ConnectionSetting(it->second));
            }
            for (ConnSettingRequestMap::const_iterator it = m_optionalUnknownSettings.begin();
                 it != m_optionalUnknownSettings.end(); ++it)
            {
                response.TakeOwnership(it->first, new ConnectionSetting(it->second));
            }

            // Every completion value other than SQL_DRIVER_COMPLETE_REQUIRED leads to
            // PROMPT_COMPLETE.
            DAZ::PromptType const promptType = (SQL_DRIVER_COMPLETE_REQUIRED == in_driverCompletion)
                                                   ? DAZ::PROMPT_COMPLETE_REQUIRED
                                                   : DAZ::PROMPT_COMPLETE;

            LogMasterSettings("UpdateSettingsWithDialog", "masterSettingsMap setting: \"%s\" = \"%s\"");
            ODBCConnectionSettingsRequest request = GetConnectionSettingRequest();
            DAZ::IConnection& connection = *m_connection.GetDAZConnection();
            do
            {
                if (!connection.PromptDialog(response, request, in_windowHandle, promptType))
                {
                    return SQL_NO_DATA;
                }
                // The questions just shown are freed before the data store writes its next answer
                // into the same map. What it leaves there is what the next prompt would show.
                response.DeleteClear();
                connection.UpdateConnectionSettings(request, response);
                kadro_wstring missing;
                if (!CompareRequestResponseMaps(request.GetSettings(), response, missing))
                {
                    KD_TRACE(1, "UpdateSettingsWithDialogHelper: the data source did not give a proper response");
                    KDTHROW(ODBCInternalException(kadro_wstring("DataSourceDidNotGiveProperResp")));
                }
            } while (
                [&response]()
                {
                    // Optional settings do not keep the loop going: a response with one required
                    // entry prompts again, while one with optional entries alone ends it.
                    for (DAZConnSettingResponseMap::const_iterator it = response.begin(); it != response.end(); ++it)
                    {
                        if ((nullptr != it->second) && it->second->IsRequired())
                        {
                            return true;
                        }
                    }
                    return false;
                }());

            MergeMapContents(request);
            MergeMapContents(response);
            LogMasterSettings("UpdateSettingsWithDialog", "masterSettingsMap setting: \"%s\" = \"%s\"");
            Log("UpdateSettingsWithDialog", "----- exit -----");
            return SQL_SUCCESS;
        }

        // Takes the user's answer to the outstanding requests. Nothing is stored unless the whole
        // string passes CheckRequestCSMap, so a refused answer leaves the settings as they were.
        bool ConnectionSettings::AddAdditionalSettings(kadro_wstring const& in_connectionString)
        {
            kadro_wstring::CaseInsensitiveComparator const comparator(CaseBehaviour());
            ConnSettingMap values(comparator);
            ConnSettingMap rawValues(comparator);
            ConnectionSettingParser::ParseConnectionString(in_connectionString, values, rawValues);
            if (!CheckRequestCSMap(values))
            {
                return false;
            }
            for (ConnSettingMap::const_iterator it = values.begin(); it != values.end(); ++it)
            {
                Log("AddAdditionalSettings", "Adding setting: \"%s\" = \"%s\"", Utf8(it->first).c_str(),
                    Shown(it->first, it->second.GetWStringValue()).c_str());
            }
            // Every accepted key answers a setting the data store asked for, so the answer replaces
            // a value already present (such as an empty one the data store refused); merging only
            // the missing keys would ask the same question for ever.
            for (ConnSettingMap::const_iterator it = values.begin(); it != values.end(); ++it)
            {
                // Erasing first is needed because insert would keep the old value. It also means
                // the key is stored in the spelling used in the new string.
                m_masterSettings.erase(it->first);
                m_masterSettings.insert(*it);
            }
            for (ConnSettingMap::const_iterator it = rawValues.begin(); it != rawValues.end(); ++it)
            {
                m_userInputSettings.erase(it->first);
                m_userInputSettings.insert(*it);
            }
            return true;
        }

        // Checks an answer against the outstanding requests. It returns false for an empty answer,
        // a missing required key or a value that is not allowed, and throws for a key that was not
        // asked for. If Role is optional with the values admin and user, Role=guest gives false.
        bool ConnectionSettings::CheckRequestCSMap(ConnSettingMap const& in_settings)
        {
            if (in_settings.empty())
            {
                LogError("CheckRequestCSMap", "Input map is empty.");
                return false;
            }
            // A working copy from which matched keys are struck off, so that the loop further down
            // can judge what remains.
            ConnSettingMap remaining(in_settings);
            for (ConnSettingRequestMap::const_iterator it = m_requiredUnknownSettings.begin();
                 it != m_requiredUnknownSettings.end(); ++it)
            {
                ConnSettingMap::iterator given = remaining.find(it->first);
                if (remaining.end() == given)
                {
                    LogError("CheckRequestCSMap", "Missing required setting \"%s\"", Utf8(it->first).c_str());
                    return false;
                }
                if (it->second.GetValues().empty())
                {
                    continue;
                }
                if (!Matches(it->second, given->second))
                {
                    // The refused value is never shown: it may be a secret given under the wrong key.
                    LogError("CheckRequestCSMap",
                             "Could not find match for \"%s\" in allowed values for required setting: \"%s\"", MASK,
                             Utf8(it->first).c_str());
                    return false;
                }
                remaining.erase(given);
            }
            while (!remaining.empty())
            {
                // Starts from begin() in each round, since the entry looked at in the round before
                // has been erased.
                ConnSettingMap::iterator first = remaining.begin();
                ConnSettingRequestMap::const_iterator optional = m_optionalUnknownSettings.find(first->first);
                if (m_optionalUnknownSettings.end() != optional)
                {
                    if (!Matches(optional->second, first->second))
                    {
                        LogError("CheckRequestCSMap",
                                 "Could not find match for \"%s\" in allowed values for optional setting: \"%s\"", MASK,
                                 Utf8(first->first).c_str());
                        return false;
                    }
                    remaining.erase(first);
                    continue;
                }
                // Two messages for a key that was not requested: one when the master settings
                // already hold it, the other when it is unknown to them as well.
                kadro_wstring const key = (m_masterSettings.end() != m_masterSettings.find(first->first))
                                              ? kadro_wstring("ConnAttrAlreadyPresent")
                                              : kadro_wstring("NonRequestedConnAttr");
                KDTHROW(ODBCInternalException(Support::LocalizableDiagnostic(
                    Support::ODBC_ERROR, key, std::vector<kadro_wstring>{first->first})));
            }
            return true;
        }
    }
}
