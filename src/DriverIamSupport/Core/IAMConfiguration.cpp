/*
 * Keeps IAM connection settings in two stores behind one set of accessors. The access ID, secret
 * key, session token, database user, database groups and the two flags after them are forwarded to
 * m_credentials. The macro-made accessors and the plugin name use m_settings, which maps a key to
 * a Variant. Reads from that map go through GetSetting and then through GetText, GetUInt16 or
 * GetBool, which settle the type the caller sees.
 */
#include "DriverIamSupport/Core/IAMConfiguration.h"

#include "Core/IAMText.h"

namespace Kadro
{
    namespace DriverIamSupport
    {
        // The credentials are copied, so setters called on this configuration leave the caller's
        // object unchanged.
        IAMConfiguration::IAMConfiguration(IAMCredentials const& in_credentials) : m_credentials(in_credentials) {}

        // Replaces the access ID, secret key and session token as a group. The database user,
        // groups and flags already held in m_credentials stay as they were.
        void IAMConfiguration::SetKIVCredentials(Kiv::Auth::KIVCredentials const& in_credentials)
        {
            m_credentials.SetKIVCredentials(in_credentials);
        }
        std::string IAMConfiguration::GetAccessId() const
        {
            return m_credentials.GetAccessId();
        }
        std::string IAMConfiguration::GetSecretKey() const
        {
            return m_credentials.GetSecretKey();
        }
        std::string IAMConfiguration::GetSessionToken() const
        {
            return m_credentials.GetSessionToken();
        }
        std::string IAMConfiguration::GetDbUser() const
        {
            return m_credentials.GetDbUser();
        }
        // Writes to m_credentials and not to m_settings, so GetSetting does not see a value stored
        // here. The same holds for the groups and flag setters below.
        void IAMConfiguration::SetDbUser(std::string const& in_value)
        {
            m_credentials.SetDbUser(in_value);
        }
        std::string IAMConfiguration::GetDbGroups() const
        {
            return m_credentials.GetDbGroups();
        }
        void IAMConfiguration::SetDbGroups(std::string const& in_value)
        {
            m_credentials.SetDbGroups(in_value);
        }
        bool IAMConfiguration::GetForceLowercase() const
        {
            return m_credentials.GetForceLowercase();
        }
        void IAMConfiguration::SetForceLowercase(bool in_value)
        {
            m_credentials.SetForceLowercase(in_value);
        }
        bool IAMConfiguration::GetAutoCreate() const
        {
            return m_credentials.GetAutoCreate();
        }
        void IAMConfiguration::SetAutoCreate(bool in_value)
        {
            m_credentials.SetAutoCreate(in_value);
        }

// Makes a getter and setter pair around a single key, so both sides cannot drift apart. For
// example, an entry (Foo, "foo") would give GetFoo and SetFoo, both working on m_settings["foo"].
#define KADRO_IAM_DEFINE_TEXT(name, key)                                                                               \
    std::string IAMConfiguration::Get##name() const                                                                    \
    {                                                                                                                  \
        return GetText(key);                                                                                           \
    }                                                                                                                  \
    void IAMConfiguration::Set##name(std::string const& in_value)                                                      \
    {                                                                                                                  \
        SetText(key, in_value);                                                                                        \
    }
// The setter stores the number as a number, with no text step. Indexing adds the key on first use
// and replaces the old value after that.
#define KADRO_IAM_DEFINE_UINT16(name, key)                                                                             \
    std::uint16_t IAMConfiguration::Get##name() const                                                                  \
    {                                                                                                                  \
        return GetUInt16(key);                                                                                         \
    }                                                                                                                  \
    void IAMConfiguration::Set##name(std::uint16_t in_value)                                                           \
    {                                                                                                                  \
        m_settings[key] = Support::Variant(in_value);                                                                  \
    }
// A stored false is still an entry in the map, yet the getter answers false both for it and for a
// null value. Code that must tell them apart has to use GetSetting.
#define KADRO_IAM_DEFINE_BOOL(name, key)                                                                               \
    bool IAMConfiguration::Get##name() const                                                                           \
    {                                                                                                                  \
        return GetBool(key);                                                                                           \
    }                                                                                                                  \
    void IAMConfiguration::Set##name(bool in_value)                                                                    \
    {                                                                                                                  \
        m_settings[key] = Support::Variant(in_value);                                                                  \
    }
        // Each list macro applies the generator it is given to its own entries, so a new setting
        // belongs in the list and not here. These expansions must stay above the #undef lines,
        // which end the life of the generators.
        KADRO_IAM_TEXT_SETTINGS(KADRO_IAM_DEFINE_TEXT)
        KADRO_IAM_UINT16_SETTINGS(KADRO_IAM_DEFINE_UINT16)
        KADRO_IAM_BOOL_SETTINGS(KADRO_IAM_DEFINE_BOOL)
#undef KADRO_IAM_DEFINE_TEXT
#undef KADRO_IAM_DEFINE_UINT16
#undef KADRO_IAM_DEFINE_BOOL

        std::string IAMConfiguration::GetPluginName() const
        {
            std::string const name = GetText("plugin_name");
            // The default is applied on reading and is never written to the map.
            // GetSetting("plugin_name") can therefore return no name while this method returns
            // "ADFS".
            return name.empty() ? std::string("ADFS") : name;
        }

        void IAMConfiguration::SetPluginName(std::string in_value)
        {
            // The name is stored as given, without checking that such a plugin exists. Storing an
            // empty name brings the default back in GetPluginName.
            SetText("plugin_name", in_value);
        }

        // Looks up by raw key and returns a copy, so changing the result does not change the
        // configuration.
        Support::Variant IAMConfiguration::GetSetting(std::string const& in_name) const
        {
            // find is used because indexing would insert the missing key, which a const method
            // cannot do.
            auto const found = m_settings.find(in_name);
            return (found == m_settings.end()) ? Support::Variant() : found->second;
        }

        std::string IAMConfiguration::GetText(char const* in_key) const
        {
            // Undoes the FromUtf8 step of SetText. The two conversions have to change together, or
            // stored text would come back altered.
            return ToUtf8(GetSetting(in_key).GetWStringValue());
        }

        std::uint16_t IAMConfiguration::GetUInt16(char const* in_key) const
        {
            Support::Variant const value = GetSetting(in_key);
            // A null value is answered before the conversion is tried, so an unset number does not
            // depend on an exception.
            if (value.GetValueType() == Support::Variant::TYPE_NULL)
            {
                return 0;
            }
            try
            {
                return value.GetUInt16Value();
            }
            catch (...)
            {
                // A value that cannot be converted reads as 0, the same as a null one. Callers
                // cannot tell either case from a stored 0.
                return 0;
            }
        }

        bool IAMConfiguration::GetBool(char const* in_key) const
        {
            Support::Variant const value = GetSetting(in_key);
            // The order matters: the null test short-circuits, so GetBoolValue is not called on a
            // null value. There is no catch here, so an exception from the conversion would reach
            // the caller, unlike in GetUInt16.
            return (value.GetValueType() != Support::Variant::TYPE_NULL) && value.GetBoolValue();
        }

        void IAMConfiguration::SetText(char const* in_key, std::string const& in_value)
        {
            // Text is held in wide form, which is what GetText asks the Variant for. An earlier
            // value under the same key is replaced.
            m_settings[in_key] = Support::Variant(FromUtf8(in_value));
        }
    }
}
