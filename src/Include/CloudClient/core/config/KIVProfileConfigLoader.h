/*
 * Turns sections of settings into Profile objects, kept in a map that callers read by reference.
 * The public Load and PersistProfiles are the entry points, and the work happens in the protected
 * virtuals LoadInternal and PersistInternal, so a new source of profiles only has to override
 * those. A subclass hands its result over through the protected m_profiles, which GetProfiles then
 * exposes. The parser is a separate class that works on any input stream and keeps its own result
 * map, so it knows nothing of files or loaders.
 */
#ifndef KIV_CLOUDCLIENT_CORE_CONFIG_KIVPROFILECONFIGLOADER_H
#define KIV_CLOUDCLIENT_CORE_CONFIG_KIVPROFILECONFIGLOADER_H

// Named profiles of platform settings and credentials, from the shared
// credentials file and the config file in "~/.kiv", and the line parser of
// their format.

#include "CloudClient/core/auth/KIVCredentials.h"
#include "CloudClient/core/utils/DateTime.h"

#include <istream>
#include <map>
#include <string>

namespace Kiv
{
    namespace Config
    {
        // The text brings its own leading slash, so it joins straight onto a home directory, while
        // the file names need a separator: "/home/u" + "/.kiv" + "/" + "config".
        extern const char PROFILE_DIRECTORY[];        ///< "/.kiv"
        extern const char CONFIG_FILENAME[];          ///< "config"
        extern const char PROFILE_DEFAULT_FILENAME[]; ///< "credentials"
        extern const char KIV_CREDENTIAL_PROFILES_FILE[];

        // Plain value type. The typed fields and the raw map are independent: setting one never
        // updates the other, so whoever fills a profile must set both.
        class Profile
        {
        public:
            const std::string& GetName() const { return m_name; }
            // Nothing ties this name to the key a profile is stored under in a map; keep the two
            // equal when building one.
            void SetName(const std::string& in_value) { m_name = in_value; }
            const std::string& GetRegion() const { return m_region; }
            void SetRegion(const std::string& in_value) { m_region = in_value; }
            const Auth::KIVCredentials& GetCredentials() const { return m_credentials; }
            void SetCredentials(const Auth::KIVCredentials& in_value) { m_credentials = in_value; }
            const std::string& GetRoleZid() const { return m_roleZid; }
            void SetRoleZid(const std::string& in_value) { m_roleZid = in_value; }
            const std::string& GetExternalId() const { return m_externalId; }
            void SetExternalId(const std::string& in_value) { m_externalId = in_value; }
            const std::string& GetSourceProfile() const { return m_sourceProfile; }
            void SetSourceProfile(const std::string& in_value) { m_sourceProfile = in_value; }
            const std::map<std::string, std::string>& GetAllKeyValPairs() const { return m_allKeyValPairs; }
            // Replaces the whole map. A "region" key in it does not reach GetRegion; that needs
            // its own SetRegion.
            void SetAllKeyValPairs(const std::map<std::string, std::string>& in_value) { m_allKeyValPairs = in_value; }
            /// The value of any key of the section, or an empty text.
            std::string GetValue(const std::string& in_key) const
            {
                // find, unlike operator[], works on a const map and adds no entry. A missing key
                // and a key with an empty value give the same result, and the match is
                // case-sensitive: with only "region" stored, "Region" yields an empty text.
                auto found = m_allKeyValPairs.find(in_key);
                return found == m_allKeyValPairs.end() ? std::string() : found->second;
            }

        private:
            std::string m_name;
            std::string m_region;
            Auth::KIVCredentials m_credentials;
            std::string m_roleZid;
            std::string m_externalId;
            std::string m_sourceProfile;
            std::map<std::string, std::string> m_allKeyValPairs;
        };

        class KIVProfileConfigLoader
        {
        public:
            virtual ~KIVProfileConfigLoader() = default;

            /// LoadInternal, and the load time when it succeeded.
            bool Load();
            // Leaves m_profiles alone itself, so unless the override updates it, GetProfiles still
            // shows the earlier set.
            bool PersistProfiles(const std::map<std::string, Profile>& in_profiles)
            {
                return PersistInternal(in_profiles);
            }
            // Refers into the loader: copy what must outlive it or survive another Load.
            const std::map<std::string, Profile>& GetProfiles() const { return m_profiles; }
            const Utils::DateTime& LastLoadTime() const { return m_lastLoadTime; }

        protected:
            // Must put its result in m_profiles. Its return value decides whether the load time
            // moves.
            virtual bool LoadInternal() = 0;
            /// Writes nothing here.
            virtual bool PersistInternal(const std::map<std::string, Profile>&) { return false; }

            std::map<std::string, Profile> m_profiles;
            Utils::DateTime m_lastLoadTime;
        };

        /// One profile file. The prefix flag only changes how headers are
        /// written ("[profile name]" for the config file).
        class KIVConfigFileProfileConfigLoader : public KIVProfileConfigLoader
        {
        public:
            // With true, a profile "dev" gets the header "[profile dev]".
            KIVConfigFileProfileConfigLoader(const std::string& in_fileName, bool in_useProfilePrefix = false);
            const std::string& GetFileName() const { return m_fileName; }

        protected:
            bool LoadInternal() override;
            /// Created 0600, never through a symbolic link.
            bool PersistInternal(const std::map<std::string, Profile>& in_profiles) override;

        private:
            std::string m_fileName;
            bool m_useProfilePrefix;
        };

        /// The line parser of the profile files.
        class ConfigFileProfileFSM
        {
        public:
            void ParseStream(std::istream& io_stream);
            // Refers into the parser, so copy the map before a local parser goes out of scope.
            const std::map<std::string, Profile>& GetProfiles() const { return m_foundProfiles; }

        private:
            enum class State
            {
                AwaitingSection,
                SectionOpened,
                SectionHasKeys
            };

            void ParseAwaitingSection(const std::string& in_line, std::size_t in_open, std::size_t in_close);
            void ParseSectionHasKeys(const std::string& in_line, std::size_t in_open, std::size_t in_close);
            void ParseKeyLine(const std::string& in_line);
            void FlushProfileAndReset(const std::string& in_line, std::size_t in_openPos, std::size_t in_closePos);

            // The line helpers receive a single line each, so whatever must last from one line to
            // the next lives in these members.
            std::string m_currentProfile;
            std::map<std::string, std::string> m_currentKeyValues;
            // Without this initializer a new parser would start in an indeterminate state, as the
            // class has no constructor to set it.
            State m_state = State::AwaitingSection;
            std::map<std::string, Profile> m_foundProfiles;
        };
    }
}

#endif
