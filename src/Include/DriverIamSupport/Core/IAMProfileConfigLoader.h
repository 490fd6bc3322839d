#ifndef KADRO_DRIVERIAMSUPPORT_CORE_IAMPROFILECONFIGLOADER_H
#define KADRO_DRIVERIAMSUPPORT_CORE_IAMPROFILECONFIGLOADER_H

// The shared profile files (credentials and config): named sections of
// key = value lines, read into profiles. The reader keeps the files' long-
// standing quirks (see the tests); the writer replaces a file atomically with
// one readable by its owner only.

#include "CloudClient/core/auth/KIVCredentials.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace Kadro
{
    namespace DriverIamSupport
    {
        /// One section of a profile file.
        class IAMProfile
        {
        public:
            std::string m_name;
            std::string m_region;
            /// Only when the section names an access key id.
            Kiv::Auth::KIVCredentials m_credentials;
            std::string m_roleZid;
            std::string m_sourceProfile;
            /// Every pair of the section, lower-case keys, those above included.
            std::map<std::string, std::string> m_allPairs;
        };

        class IAMProfileConfigLoader
        {
        public:
            virtual ~IAMProfileConfigLoader();

            /// True when the file gave at least one profile; the map is replaced, never merged.
            bool Load() { return LoadInternal(); }
            /// Writes the profiles, replacing the file; false when it could not be written.
            bool Persist(std::map<std::string, IAMProfile> const& in_profiles) { return PersistInternal(in_profiles); }

            std::map<std::string, IAMProfile> const& GetProfiles() const { return m_profiles; }

        protected:
            virtual bool LoadInternal() = 0;
            virtual bool PersistInternal(std::map<std::string, IAMProfile> const& in_profiles);

            std::map<std::string, IAMProfile> m_profiles;
        };

        class IAMConfigFileProfileConfigLoader : public IAMProfileConfigLoader
        {
        public:
            /// The flag writes "profile " before every section name; reading treats both alike.
            IAMConfigFileProfileConfigLoader(std::string const& in_fileName, bool in_useProfilePrefix);

            std::string const& GetFileName() const { return m_fileName; }
            /// What the last load found wrong with the file's place or rights, one text each (the
            /// file is still read unless it is not a regular file).
            std::vector<std::string> const& GetWarnings() const { return m_warnings; }
            /// The profiles whose section the file holds more than once (the last one is kept).
            std::set<std::string> const& GetRepeatedProfiles() const { return m_repeated; }

        protected:
            bool LoadInternal() override;
            bool PersistInternal(std::map<std::string, IAMProfile> const& in_profiles) override;

        private:
            std::string m_fileName;
            bool m_useProfilePrefix;
            std::vector<std::string> m_warnings;
            std::set<std::string> m_repeated;
        };
    }
}

#endif
