/*
 * Gives the connection code small stateless helpers: cutting a list setting into pieces, reading a
 * minimum TLS version, telling address literals from host names, and explaining a connect that
 * failed over the way a value was written. RaiseIfConnectValueFault ties the last part together:
 * it picks the suspect setting from the error, asks ValueFault what is odd about its value and
 * raises a clearer error when there is something to say. The password takes a path of its own, so
 * that its text stays out of the message.
 */
#include "Core/ZEVUtils.h"

#include "Core/ZEVError.h"
#include "Core/ZEVSettings.h"
#include "DriverSupport/DSConnectionUtils.h"
#include "Support/ErrorException.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"
#include "Support/Utf8Text.h"

#include "Product/ZEVProductUtils.h"
#include "ProtocolClient/PQClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <vector>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Kadro::Support;
        using namespace Kadro::DriverSupport;

        namespace
        {
            char const CONNECTION_FAILURE_STATE[] = "08S01";
        }

        std::vector<std::string> ZEVUtils::TokenizeSetting(kadro_wstring const& in_text,
                                                           kadro_wstring const& in_delimiter)
        {
            std::vector<std::string> pieces;
            int position = 0;
            // The body runs before the test, so the result holds at least one piece. Tokenize
            // moves position itself and leaves -1 there after the last piece.
            do
            {
                kadro_wstring piece = in_text.Tokenize(position, in_delimiter);
                pieces.push_back(ToUtf8(piece.Trim()));
            } while (-1 != position);
            return pieces;
        }

        void ZEVUtils::ThrowConnectionExceptionWithInfo(kadro_wstring const& in_message)
        {
            // The detailed message of a failed connection's error record.
            kadro_wstring const detail = kadro_wstring("[SQLState ") + kadro_wstring(CONNECTION_FAILURE_STATE) +
                                         kadro_wstring("] ") + in_message;
            KDTHROW(ErrorException(SQLState(CONNECTION_FAILURE_STATE), ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                                   kadro_wstring("ZEVConnectionError"), std::vector<kadro_wstring>{detail}));
        }

        DSMinTLSVersion ZEVUtils::ParseTLSVersion(kadro_wstring const& in_text)
        {
            try
            {
                // A text the converter rejects goes on to the search below; a number is settled
                // here. So "12" gives DS_TLS_1_2, while "7" ends in the default and is not
                // searched as text.
                switch (NumberConverter::ConvertWStringToUInt16(in_text, true))
                {
                case 0:
                case 10:
                    return DS_TLS_1_0;
                case 1:
                case 11:
                    return DS_TLS_1_1;
                case 2:
                case 12:
                    return DS_TLS_1_2;
                case 3:
                case 13:
                    return DS_TLS_1_3;
                default:
                    return DS_TLS_UNRESTRICTED;
                }
            }
            catch (ErrorException const&)
            {
                // Not a number: look for a version inside the text, oldest first.
            }
            // The order of the four searches decides a text that names several versions: "1.2 or
            // 1.0" gives DS_TLS_1_0.
            if (-1 != in_text.Find(kadro_wstring("1.0")))
            {
                return DS_TLS_1_0;
            }
            if (-1 != in_text.Find(kadro_wstring("1.1")))
            {
                return DS_TLS_1_1;
            }
            if (-1 != in_text.Find(kadro_wstring("1.2")))
            {
                return DS_TLS_1_2;
            }
            if (-1 != in_text.Find(kadro_wstring("1.3")))
            {
                return DS_TLS_1_3;
            }
            return DS_TLS_UNRESTRICTED;
        }

        bool ZEVUtils::IsIpAddress(std::string const& in_host)
        {
            // Sized for the larger IPv6 form, so one buffer serves both attempts; only inet_pton's
            // result counts and the bytes are dropped.
            unsigned char address[sizeof(struct in6_addr)];
            return (1 == inet_pton(AF_INET, in_host.c_str(), address)) ||
                   (1 == inet_pton(AF_INET6, in_host.c_str(), address));
        }

        std::string ZEVUtils::ValueFault(std::string const& in_key, std::string const& in_value)
        {
            // An empty or all-blank value has no fault to report, and leaving here keeps front()
            // and back() below off an empty string.
            if (std::string::npos == in_value.find_first_not_of(" \t\n\v\f\r"))
            {
                return std::string();
            }
            std::string const blanks = DSConnectionUtils::BlankFault(in_key, in_value, false);
            if (!blanks.empty())
            {
                return blanks;
            }
            char const quote = in_value.front();
            // The size test keeps a lone quote from counting as its own partner. For 'db' with its
            // quotes the size is 4, and substr(1, 2) suggests db.
            if ((in_value.size() >= 2) && (('"' == quote) || ('\'' == quote)) && (quote == in_value.back()))
            {
                return "its quotes are part of the value (a connection string or a DSN entry needs none); write it "
                       "without them (" +
                       in_key + "=" + in_value.substr(1, in_value.size() - 2) + ")";
            }
            // Only a setting that names a file (SSLCertPath, CaFile, CaPath) is a path to write whole.
            std::string key = in_key;
            // Going through unsigned char matters: std::tolower is undefined for a negative char
            // other than EOF.
            std::transform(key.begin(), key.end(), key.begin(),
                           [](unsigned char in_c) { return static_cast<char>(std::tolower(in_c)); });
            // The key must be longer than the suffix, so CaPath counts as a file setting but a key
            // that is just "path" does not.
            bool const path = (key.size() > 4) && ((0 == key.compare(key.size() - 4, 4, "path")) ||
                                                   (0 == key.compare(key.size() - 4, 4, "file")));
            // Matches "~" and "~/x" but not "~name/x", for which the current user's folder would
            // be the wrong suggestion.
            if (path && ('~' == quote) && ((1 == in_value.size()) || ('/' == in_value[1])))
            {
                // The home folder as the protocol client finds it: the user's entry.
                struct passwd entry;
                struct passwd* found = nullptr;
                std::vector<char> buffer(16384);
                // The strings entry points to live in buffer, so home has to be copied while
                // buffer exists. If the lookup fails, a placeholder folder stands in the message.
                bool const known = (0 == getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found)) &&
                                   (nullptr != found) && (nullptr != found->pw_dir);
                std::string const home = known ? std::string(found->pw_dir) : std::string("/home/<you>");
                return "a ~ is not expanded to the home folder; write the whole path (" + in_key + "=" + home +
                       in_value.substr(1) + ")";
            }
            return std::string();
        }

        std::vector<ZEVClientDefault> ZEVUtils::ClientDefaults()
        {
            std::vector<ZEVClientDefault> found;
            // Owns the array the library allocated; the loop copies the strings out before it is
            // freed. A null result, as on lack of memory, gives an empty list.
            std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)> const defaults(PQconndefaults(),
                                                                                          &PQconninfoFree);
            for (PQconninfoOption const* option = defaults.get(); (nullptr != option) && (nullptr != option->keyword);
                 ++option)
            {
                if ((nullptr == option->val) || ('\0' == *option->val))
                {
                    continue;
                }
                ZEVClientDefault given;
                given.keyword = option->keyword;
                given.value = option->val;
                // The service's value stands before the variable's: the variable gave it when it
                // holds that value.
                char const* const variable = (nullptr != option->envvar) ? std::getenv(option->envvar) : nullptr;
                if ((nullptr != variable) && (given.value == variable))
                {
                    given.variable = option->envvar;
                }
                else if (char const* const service = std::getenv("PGSERVICE"))
                {
                    given.service = service;
                }
                found.push_back(given);
            }
            return found;
        }

        void ZEVUtils::RaiseIfConnectValueFault(ZEVError const& in_error, ZEVSettings const& in_settings)
        {
            std::string const state = in_error.GetSqlState();
            char const* key = nullptr;
            std::string const* value = nullptr;
            // A failed name lookup is known by its text, so it is tested ahead of the SQLSTATE. An
            // empty state is harmless in the comparisons, as position 0 is still within range.
            if (in_error.Says("could not translate host name"))
            {
                key = "Server";
                value = &in_settings.m_server;
            }
            else if (0 == state.compare(0, 2, "28"))
            {
                key = "UID";
                value = &in_settings.m_user;
            }
            else if ("3D000" == state)
            {
                key = "Database";
                value = &in_settings.m_database;
            }
            // When no setting was picked, value is null too; the test on key keeps it from being
            // dereferenced.
            std::string const fault = (nullptr == key) ? std::string() : ValueFault(key, *value);
            if (!fault.empty())
            {
                in_error.Raise("ZEVConnectValueFault", true,
                               {Support::FromUtf8(*value), kadro_wstring(key), Support::FromUtf8(fault)});
            }
            // A refused password (a role refused for another reason had its password accepted): its
            // blanks, never its value. A server may give the refusal the class's general state.
            bool const passwordRefused = ("28P01" == state) || ((0 == state.compare(0, 2, "28")) &&
                                                                in_error.Says("password authentication failed"));
            // Uses BlankFault rather than ValueFault, whose advice repeats the value it was given
            // (the text inside the quotes, for one) and so would print the password.
            std::string const secretFault =
                passwordRefused ? DSConnectionUtils::BlankFault("PWD", in_settings.m_password, true) : std::string();
            if (!secretFault.empty())
            {
                in_error.Raise("ZEVConnectSecretFault", true, {kadro_wstring("PWD"), Support::FromUtf8(secretFault)});
            }
        }
    }
}
