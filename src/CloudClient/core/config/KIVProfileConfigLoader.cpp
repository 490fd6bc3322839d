/*
 * Reads and writes profiles of credentials and settings as text with bracketed section headers and
 * key=value lines. Load calls LoadInternal, which reads the whole file into memory and passes it
 * line by line through a small state machine; the profiles found there replace those in
 * m_profiles. PersistInternal goes the other way, from a map of profiles to the file, using the
 * same key names. The parser gathers one section at a time and stores it when the next header or
 * the end of input arrives.
 */
#include "CloudClient/core/config/KIVProfileConfigLoader.h"

#include "CloudClient/core/platform/Platform.h"
#include "CloudClient/core/utils/LogRedaction.h"
#include "CloudClient/core/utils/Logging.h"
#include "CloudClient/core/utils/StringUtils.h"

#include <cerrno>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Kiv
{
    namespace Config
    {
        const char PROFILE_DIRECTORY[] = "/.kiv";
        const char CONFIG_FILENAME[] = "config";
        const char PROFILE_DEFAULT_FILENAME[] = "credentials";
        const char KIV_CREDENTIAL_PROFILES_FILE[] = "KIV_SHARED_CREDENTIALS_FILE";

        namespace
        {
            const char* const kLoaderTag = "Kiv::Config::KIVProfileConfigLoader";
            const char* const kFileLoaderTag = "Kiv::Config::KIVConfigFileProfileConfigLoader";
            const char* const kParserTag = "Kiv::Config::ConfigFileProfileFSM";

            // These names are the file format: PersistInternal writes them and the parser looks
            // them up, so changing one makes existing files lose that setting on the next load.
            const char* const kRegionKey = "region";
            const char* const kAccessKeyKey = "kiv_access_key_id";
            const char* const kSecretKeyKey = "kiv_secret_access_key";
            const char* const kSessionTokenKey = "kiv_session_token";
            const char* const kRoleZidKey = "role_zid";
            const char* const kExternalIdKey = "external_id";
            const char* const kSourceProfileKey = "source_profile";
            // The trailing space is part of the prefix. It separates the word from the profile
            // name on writing and is removed along with it on reading.
            const char* const kProfilePrefix = "profile ";

            using Utils::Logging::LogLevel;
        }

        // Wraps LoadInternal, which does the actual reading, with logging and the time stamp.
        bool KIVProfileConfigLoader::Load()
        {
            if (!LoadInternal())
            {
                KIV_LOG(LogLevel::Info, kLoaderTag, "Failed to reload configuration.");
                return false;
            }
            KIV_LOG(LogLevel::Info, kLoaderTag, "Successfully reloaded configuration.");
            // Set only after a successful load, so a failed reload keeps the time of the last good
            // one.
            m_lastLoadTime = Utils::DateTime::Now();
            KIV_LOG_STREAM(LogLevel::Trace, kLoaderTag,
                           "reloaded config at " << m_lastLoadTime.ToGmtString("%Y-%m-%dT%H:%M:%SZ"));
            return true;
        }

        KIVConfigFileProfileConfigLoader::KIVConfigFileProfileConfigLoader(const std::string& in_fileName,
                                                                           bool in_useProfilePrefix) :
            m_fileName(in_fileName),
            m_useProfilePrefix(in_useProfilePrefix)
        {
            KIV_LOG_STREAM(LogLevel::Info, kFileLoaderTag,
                           "Initializing config loader against fileName "
                               << m_fileName << " and using profilePrefix = " << (m_useProfilePrefix ? "1" : "0"));
        }

        // Returns true only if the file could be read and gave at least one profile. A readable
        // file that is empty or has only headers therefore counts as a failed load.
        bool KIVConfigFileProfileConfigLoader::LoadInternal()
        {
            // Cleared before the read, so after a failure the loader holds no profiles instead of
            // outdated ones.
            m_profiles.clear();
            std::string text;
            std::vector<std::string> warnings;
            const bool read = FileSystem::ReadCredentialsFile(m_fileName, text, warnings);
            for (const std::string& warning : warnings)
            {
                // Warnings are logged whether or not the read succeeded. The text is passed as an
                // argument to "%s", so a percent sign in it, such as one from a file name, is not
                // taken as a format.
                KIV_LOG(LogLevel::Warn, kFileLoaderTag, "%s", warning.c_str());
            }
            if (!read)
            {
                KIV_LOG_STREAM(LogLevel::Info, kFileLoaderTag,
                               "Unable to open config file " << m_fileName << " for reading.");
                return false;
            }
            std::istringstream input(text);
            // The stream made its own copy in the line above, so this buffer of credentials can be
            // wiped before parsing; swapping the two lines would leave the parser only wiped
            // bytes. For an empty text, &text[0] is still valid and the size is 0.
            Security::SecureMemClear(reinterpret_cast<unsigned char*>(&text[0]), text.size());
            ConfigFileProfileFSM parser;
            parser.ParseStream(input);
            m_profiles = parser.GetProfiles();
            return !m_profiles.empty();
        }

        // Replaces the whole file, so in_profiles must contain every profile that is to be kept.
        // It does not touch m_profiles. An empty file name is treated like a failed open, and
        // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
        bool KIVConfigFileProfileConfigLoader::PersistInternal(const std::map<std::string, Profile>& in_profiles)
        {
            // Credentials live in this file: owner-only, and never written
            // through a link someone else planted.
            int fd = m_fileName.empty()
                         ? -1
                         : ::open(m_fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0)
            {
                KIV_LOG_STREAM(LogLevel::Warn, kFileLoaderTag,
                               "Unable to open config file " << m_fileName << " for writing.");
                return false;
            }
            // A file that was already there keeps no wider mode either.
            (void)::fchmod(fd, 0600);
            // Writes one line completely or returns false.
            auto writeLine = [fd](const std::string& in_line)
            {
                std::string line = in_line + "\n";
                const char* data = line.data();
                std::size_t left = line.size();
                while (left > 0)
                {
                    // write may accept fewer bytes than offered. If 10 of 30 bytes are taken, data
                    // moves on by 10, left drops to 20 and the loop writes the rest.
                    ssize_t written = ::write(fd, data, left);
                    if (written < 0)
                    {
                        // A signal arrived before anything was written, so the same bytes are
                        // offered again.
                        if (errno == EINTR)
                        {
                            continue;
                        }
                        return false;
                    }
                    data += written;
                    left -= static_cast<std::size_t>(written);
                }
                return true;
            };
            bool ok = true;
            for (const auto& entry : in_profiles)
            {
                const Profile& profile = entry.second;
                KIV_LOG_STREAM(LogLevel::Debug, kFileLoaderTag, "Writing profile " << profile.GetName() << " to disk.");
                // Once ok is false, the && keeps every later writeLine from running. The loop
                // still finishes normally, so the descriptor is closed on success and failure
                // alike. With the prefix on, a profile "dev" gets the header "[profile dev]".
                ok = ok &&
                     writeLine("[" + std::string(m_useProfilePrefix ? kProfilePrefix : "") + profile.GetName() + "]");
                // The two key lines are written even when their values are empty; the optional
                // settings below are left out when empty.
                ok = ok && writeLine(std::string(kAccessKeyKey) + "=" + profile.GetCredentials().GetKIVAccessKeyId());
                ok = ok && writeLine(std::string(kSecretKeyKey) + "=" + profile.GetCredentials().GetKIVSecretKey());
                if (!profile.GetCredentials().GetSessionToken().empty())
                {
                    ok = ok &&
                         writeLine(std::string(kSessionTokenKey) + "=" + profile.GetCredentials().GetSessionToken());
                }
                if (!profile.GetRegion().empty())
                {
                    ok = ok && writeLine(std::string(kRegionKey) + "=" + profile.GetRegion());
                }
                if (!profile.GetRoleZid().empty())
                {
                    ok = ok && writeLine(std::string(kRoleZidKey) + "=" + profile.GetRoleZid());
                }
                if (!profile.GetSourceProfile().empty())
                {
                    ok = ok && writeLine(std::string(kSourceProfileKey) + "=" + profile.GetSourceProfile());
                }
                // The blank line only separates sections for the reader's eye; the parser skips
                // it.
                ok = ok && writeLine("");
            }
            ::close(fd);
            if (!ok)
            {
                KIV_LOG_STREAM(LogLevel::Warn, kFileLoaderTag, "Unable to write config file " << m_fileName << ".");
                return false;
            }
            KIV_LOG_STREAM(LogLevel::Info, kFileLoaderTag, "Profiles written to config file " << m_fileName);
            return true;
        }

        // Sends each line to the handler for the current state. The handlers change m_state
        // themselves, so the order of lines decides how a line is understood.
        void ConfigFileProfileFSM::ParseStream(std::istream& io_stream)
        {
            std::string line;
            while (std::getline(io_stream, line))
            {
                // The shortest line with a full meaning has three characters, "[a]" or "a=b".
                // Blank lines and a lone carriage return are dropped here.
                if (line.size() < 3)
                {
                    continue;
                }
                const std::size_t open = line.find('[');
                const std::size_t close = line.find(']');
                switch (m_state)
                {
                case State::AwaitingSection:
                    ParseAwaitingSection(line, open, close);
                    break;
                case State::SectionHasKeys:
                    ParseSectionHasKeys(line, open, close);
                    break;
                case State::SectionOpened:
                    ParseKeyLine(line);
                    break;
                }
            }
            // No header follows the last section to trigger its storage, so it is stored here. The
            // empty line and the npos positions keep the call from opening another section.
            FlushProfileAndReset(std::string(), std::string::npos, std::string::npos);
        }

        void ConfigFileProfileFSM::ParseAwaitingSection(const std::string& in_line, std::size_t in_open,
                                                        std::size_t in_close)
        {
            // Until the first header appears, lines without both brackets are ignored, so keys
            // above it belong to no profile.
            if (in_open == std::string::npos || in_close == std::string::npos)
            {
                return;
            }
            FlushProfileAndReset(in_line, in_open, in_close);
            m_state = State::SectionOpened;
        }

        void ConfigFileProfileFSM::ParseSectionHasKeys(const std::string& in_line, std::size_t in_open,
                                                       std::size_t in_close)
        {
            // A line without both brackets belongs to the current section; one with both ends it.
            if (in_open == std::string::npos || in_close == std::string::npos)
            {
                ParseKeyLine(in_line);
                return;
            }
            m_state = State::SectionOpened;
            // One call does both jobs: it stores the section that just ended and takes the next
            // name from this line.
            FlushProfileAndReset(in_line, in_open, in_close);
        }

        void ConfigFileProfileFSM::ParseKeyLine(const std::string& in_line)
        {
            // Splitting at the first '=' lets values contain that character: "kiv_session_token =
            // ab==" gives the value "ab==". A line without '=' is ignored and leaves the state as
            // it was.
            const std::size_t equals = in_line.find('=');
            if (equals == std::string::npos)
            {
                return;
            }
            const std::string key = Utils::StringUtils::Trim(in_line.substr(0, equals));
            const std::string value = Utils::StringUtils::Trim(in_line.substr(equals + 1));
            // If a key is repeated within a section, the last value wins.
            m_currentKeyValues[key] = value;
            m_state = State::SectionHasKeys;
        }

        // Works in two steps whose order matters: first the gathered section becomes a Profile,
        // then the name of the new section is taken from in_line. Reversed, the old keys would be
        // stored under the new name.
        void ConfigFileProfileFSM::FlushProfileAndReset(const std::string& in_line, std::size_t in_openPos,
                                                        std::size_t in_closePos)
        {
            // A section that has a name but no keys is not stored.
            if (!m_currentProfile.empty() && !m_currentKeyValues.empty())
            {
                Profile profile;
                profile.SetName(m_currentProfile);
                auto find = [this](const char* in_key) { return m_currentKeyValues.find(in_key); };
                auto end = m_currentKeyValues.end();

                auto region = find(kRegionKey);
                if (region != end)
                {
                    KIV_LOG_STREAM(LogLevel::Debug, kParserTag, "found region " << region->second);
                    profile.SetRegion(region->second);
                }
                auto accessKey = find(kAccessKeyKey);
                // The secret key and the session token are considered only when an access key is
                // present; without one, the profile keeps the credentials it was created with.
                if (accessKey != end)
                {
                    // The key ID is masked for the log, and the secret key and session token are
                    // not logged at all.
                    KIV_LOG_STREAM(LogLevel::Debug, kParserTag,
                                   "found access key " << Utils::Logging::MaskKeyId(accessKey->second));
                    Auth::KIVCredentials credentials;
                    credentials.SetKIVAccessKeyId(accessKey->second);
                    auto secretKey = find(kSecretKeyKey);
                    // A missing secret key is reported but does not stop the parse; the profile is
                    // still stored with its access key.
                    if (secretKey == end)
                    {
                        KIV_LOG(LogLevel::Error, kParserTag,
                                "No secret access key found even though an access key was specified. This will cause "
                                "all signed KIV calls to fail.");
                    }
                    else
                    {
                        credentials.SetKIVSecretKey(secretKey->second);
                    }
                    auto sessionToken = find(kSessionTokenKey);
                    if (sessionToken != end)
                    {
                        credentials.SetSessionToken(sessionToken->second);
                    }
                    profile.SetCredentials(credentials);
                }
                auto roleZid = find(kRoleZidKey);
                if (roleZid != end)
                {
                    KIV_LOG_STREAM(LogLevel::Debug, kParserTag, "found role zid " << roleZid->second);
                    profile.SetRoleZid(roleZid->second);
                }
                auto externalId = find(kExternalIdKey);
                if (externalId != end)
                {
                    KIV_LOG_STREAM(LogLevel::Debug, kParserTag, "found external id " << externalId->second);
                    profile.SetExternalId(externalId->second);
                }
                auto sourceProfile = find(kSourceProfileKey);
                if (sourceProfile != end)
                {
                    KIV_LOG_STREAM(LogLevel::Debug, kParserTag, "found source profile " << sourceProfile->second);
                    profile.SetSourceProfile(sourceProfile->second);
                }
                // Keeps the raw pairs as well, so keys without a setter of their own remain
                // available to users of the profile.
                profile.SetAllKeyValPairs(m_currentKeyValues);
                // A later section with the same name replaces the earlier one entirely; the two
                // are not merged. "[dev]" and "[profile dev]" count as the same name.
                m_foundProfiles[profile.GetName()] = profile;
                m_currentProfile.clear();
                m_currentKeyValues.clear();
            }

            if (!in_line.empty() && in_openPos != std::string::npos && in_closePos != std::string::npos)
            {
                const std::size_t start = in_openPos + 1;
                // For "[profile dev]" the brackets are at 0 and 12, so start is 1 and length is
                // 11, which gives "profile dev". If the ']' comes before the '[', there is no
                // closing position to measure to, and npos takes the rest of the line.
                const std::size_t length = in_closePos > in_openPos ? in_closePos - start : std::string::npos;
                std::string name = Utils::StringUtils::Trim(in_line.substr(start, length));
                // Headers with and without the prefix end up under the same name, so the parser
                // does not need to know which form the file uses.
                Utils::StringUtils::Replace(name, kProfilePrefix, "");
                m_currentProfile = name;
                KIV_LOG_STREAM(LogLevel::Debug, kParserTag, "found profile " << m_currentProfile);
            }
        }
    }
}
