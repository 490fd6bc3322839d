/*
 * Gathers what a cloud sign-in needs into one value that the credentials providers copy and read.
 * Values travel by two routes: platform keys, database user, groups and two flags sit in an
 * embedded IAMCredentials, while the other named settings share one map keyed by text. Three macro
 * lists name most of those settings, and the class expands them into typed getters and setters.
 * The proxy flag and the sign-in deadline are separate members, outside both stores.
 */
#ifndef KADRO_DRIVERIAMSUPPORT_CORE_IAMCONFIGURATION_H
#define KADRO_DRIVERIAMSUPPORT_CORE_IAMCONFIGURATION_H

// The sign-in settings of one connection attempt: a credentials record, the
// named settings as variants, and whether an HTTPS proxy is configured.

#include "DriverIamSupport/Core/IAMCredentials.h"
#include "DriverIamSupport/Core/IAMSignInDeadline.h"
#include "Support/Variant.h"

#include <cstdint>
#include <map>
#include <string>

// Accessor name and key of each setting, by kind; keys are compared exactly.
#define KADRO_IAM_TEXT_SETTINGS(X)                                                                                     \
    X(RoleZID, "role_zid")                                                                                             \
    X(WebIdentityToken, "web_identity_token")                                                                          \
    X(RoleSessionName, "role_session_name")                                                                            \
    X(ProfileName, "profile_name")                                                                                     \
    X(User, "user")                                                                                                    \
    X(Password, "password")                                                                                            \
    X(IdpHost, "idp_host")                                                                                             \
    X(IdpTenant, "idp_tenant")                                                                                         \
    X(ClientSecret, "client_secret")                                                                                   \
    X(ClientId, "client_id")                                                                                           \
    X(LoginURL, "login_url")                                                                                           \
    X(DbGroupsFilter, "dbgroups_filter")                                                                               \
    X(PreferredRole, "preferred_role")                                                                                 \
    X(AppId, "app_id")                                                                                                 \
    X(AppName, "app_name")                                                                                             \
    X(PartnerSpId, "partner_spid")                                                                                     \
    X(LoginToRp, "loginToRp")                                                                                          \
    X(CaFile, "CaFile")                                                                                                \
    X(HTTPSProxyHost, "https_proxy_host")                                                                              \
    X(HTTPSProxyUser, "https_proxy_username")                                                                          \
    X(HTTPSProxyPassword, "https_proxy_password")                                                                      \
    X(BrowserCommand, "browser_command")

// Accessors made from this list carry 16 bits, so values run from 0 to 65535. A larger integer
// wraps on its way into the setter: SetDuration(70000) receives 4464. Range checks therefore
// belong before the call.
#define KADRO_IAM_UINT16_SETTINGS(X)                                                                                   \
    X(Duration, "duration")                                                                                            \
    X(IdpPort, "idp_port")                                                                                             \
    X(IdpResponseTimeout, "idp_response_timeout")                                                                      \
    X(ListenPort, "listen_port")                                                                                       \
    X(HTTPSProxyPort, "https_proxy_port")

// Accessor name and key need not resemble each other: GetUseProxyIdpAuth belongs to
// "idp_use_https_proxy". This setting is also distinct from the UsingHTTPSProxy flag, which has no
// entry in these lists.
#define KADRO_IAM_BOOL_SETTINGS(X)                                                                                     \
    X(SslInsecure, "ssl_insecure")                                                                                     \
    X(UseProxyIdpAuth, "idp_use_https_proxy")

namespace Kadro
{
    namespace DriverIamSupport
    {
        // A copy has its own record and map, but shares the deadline's end and cancel state with
        // its source.
        class IAMConfiguration
        {
        public:
            // There is no default constructor, so a configuration starts from a credentials
            // record; explicit keeps a record from turning into a configuration unnoticed.
            explicit IAMConfiguration(IAMCredentials const& in_credentials);
            // Declaring the copy operations suppresses the implicit moves, so std::move on a
            // configuration still copies and leaves the source intact.
            IAMConfiguration(IAMConfiguration const& in_other) = default;
            IAMConfiguration& operator=(IAMConfiguration const& in_other) = default;

            // The embedded credentials record.
            void SetKIVCredentials(Kiv::Auth::KIVCredentials const& in_credentials);
            // The three keys have getters only; through this class they are replaced together, by
            // SetKIVCredentials.
            std::string GetAccessId() const;
            std::string GetSecretKey() const;
            std::string GetSessionToken() const;
            // Kept in the credentials record, unlike GetUser, whose setting has the key "user" in
            // the macro lists.
            std::string GetDbUser() const;
            void SetDbUser(std::string const& in_value);
            std::string GetDbGroups() const;
            void SetDbGroups(std::string const& in_value);
            bool GetForceLowercase() const;
            void SetForceLowercase(bool in_value);
            bool GetAutoCreate() const;
            void SetAutoCreate(bool in_value);

            bool GetUsingHTTPSProxy() const { return m_usingHTTPSProxy; }
            // Changes the flag alone: the proxy host and port are neither checked nor filled in.
            void SetUsingHTTPSProxy(bool in_value) { m_usingHTTPSProxy = in_value; }

            /// When the sign-in must have ended (the connection's login time-out); none by default.
            IAMSignInDeadline const& GetSignInDeadline() const { return m_deadline; }
            // Rebinds this object only; copies made earlier keep the previous end and cancel
            // state. Set it before a provider takes its copy, after which Postpone and Cancel
            // reach both.
            void SetSignInDeadline(IAMSignInDeadline const& in_deadline) { m_deadline = in_deadline; }

// Pastes the name into a pair of declarations: X(RoleZID, "role_zid") gives GetRoleZID and
// SetRoleZID. The key goes unused here but must be accepted, because the lists pass two arguments.
#define KADRO_IAM_DECLARE_TEXT(name, key)                                                                              \
    std::string Get##name() const;                                                                                     \
    void Set##name(std::string const& in_value);
// A name may stand in one list only, since two getters that differ just in return type do not
// compile.
#define KADRO_IAM_DECLARE_UINT16(name, key)                                                                            \
    std::uint16_t Get##name() const;                                                                                   \
    void Set##name(std::uint16_t in_value);
#define KADRO_IAM_DECLARE_BOOL(name, key)                                                                              \
    bool Get##name() const;                                                                                            \
    void Set##name(bool in_value);
            // A line added to a list declares its accessors here, and they still need definitions.
            // The declaring macros are undefined afterwards, while the lists stay defined for
            // further expansions.
            KADRO_IAM_TEXT_SETTINGS(KADRO_IAM_DECLARE_TEXT)
            KADRO_IAM_UINT16_SETTINGS(KADRO_IAM_DECLARE_UINT16)
            KADRO_IAM_BOOL_SETTINGS(KADRO_IAM_DECLARE_BOOL)
#undef KADRO_IAM_DECLARE_TEXT
#undef KADRO_IAM_DECLARE_UINT16
#undef KADRO_IAM_DECLARE_BOOL

            /// "ADFS" when no name, or an empty one, is set.
            std::string GetPluginName() const;
            // Takes its text by value, unlike the other text setters, so the definition has a
            // string of its own to change or move from.
            void SetPluginName(std::string in_value);

            /// A copy of the stored value, or the null variant; never fails.
            Support::Variant GetSetting(std::string const& in_name) const;

        private:
            // The readers are const, which rules out the map's operator[]; asking for an absent
            // setting cannot add an entry.
            std::string GetText(char const* in_key) const;
            std::uint16_t GetUInt16(char const* in_key) const;
            bool GetBool(char const* in_key) const;
            void SetText(char const* in_key, std::string const& in_value);

            // Held by value: a record derived from IAMCredentials is cut down to the base part
            // when copied in, and its overrides no longer apply.
            IAMCredentials m_credentials;
            // All kinds share this map, so a key must be unique across the three lists; otherwise
            // two settings would overwrite each other. Case counts: "CaFile" and "cafile" are
            // different entries.
            std::map<std::string, Support::Variant> m_settings;
            bool m_usingHTTPSProxy = false;
            // Starts without an end but with a cancel state, so a sign-in without a time-out can
            // still be cancelled through any copy.
            IAMSignInDeadline m_deadline;
        };
    }
}

#endif
