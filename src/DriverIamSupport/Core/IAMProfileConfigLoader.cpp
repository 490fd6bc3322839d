/*
 * Loads and saves credential profiles kept as "[name]" sections of key=value lines. Loading feeds
 * the text line by line to a small state machine, which collects the pairs of one section and
 * stores them as a profile when the next header or the end arrives. Saving builds the complete
 * text in memory, writes it to a temporary file and renames that over the target.
 */
#include "DriverIamSupport/Core/IAMProfileConfigLoader.h"

#include "CloudClient/core/platform/Platform.h"
#include "CloudClient/core/utils/StringUtils.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace Kadro
{
    namespace DriverIamSupport
    {
        using Kiv::Utils::StringUtils;

        namespace
        {
            // A missing key reads as an empty string, so absent and empty values look the same to
            // the profile fields.
            std::string PairValue(std::map<std::string, std::string> const& in_pairs, char const* in_key)
            {
                auto const found = in_pairs.find(in_key);
                return (found == in_pairs.end()) ? std::string() : found->second;
            }

            /// Turns the lines of one file into profiles.
            class ConfigFileProfileFSM
            {
            public:
                void Line(std::string const& in_line)
                {
                    // The shortest useful lines, "a=b" and "[x]", have three characters, so blank
                    // and shorter lines are skipped.
                    if (in_line.size() < 3)
                    {
                        return;
                    }
                    std::size_t const openPos = in_line.find('[');
                    std::size_t const closePos = in_line.find(']');
                    // A line counts as a header when it contains both brackets, wherever they
                    // stand.
                    bool const header = (std::string::npos != openPos) && (std::string::npos != closePos);
                    switch (m_state)
                    {
                    case State::BeforeSection:
                        // Pairs ahead of the first header belong to no profile and are ignored.
                        if (header)
                        {
                            FlushProfileAndReset(in_line, openPos, closePos);
                            m_state = State::SectionFound;
                        }
                        return;
                    case State::PairFound:
                        if (header)
                        {
                            m_state = State::SectionFound;
                            // Stores the section that just ended before taking the new name from
                            // this line.
                            FlushProfileAndReset(in_line, openPos, closePos);
                            return;
                        }
                        PairLine(in_line);
                        return;
                    case State::SectionFound:
                        // A second header before any pair is taken as a pair line (and fails as one).
                        PairLine(in_line);
                        return;
                    }
                }

                std::map<std::string, IAMProfile> Finish()
                {
                    // No header follows the last section, so it has to be stored here. The empty
                    // line makes the call return before it looks for a new name.
                    FlushProfileAndReset(std::string(), std::string::npos, std::string::npos);
                    return m_profiles;
                }

                std::set<std::string> const& Repeated() const { return m_repeated; }

            private:
                enum class State
                {
                    BeforeSection,
                    SectionFound,
                    PairFound
                };

                void PairLine(std::string const& in_line)
                {
                    std::vector<std::string> const pieces = StringUtils::Split(in_line, '=');
                    // A line that does not split into exactly two pieces is ignored and leaves the
                    // state as it was.
                    if (2 != pieces.size())
                    {
                        return;
                    }
                    // Keys are lowercased to match the lookups in FlushProfileAndReset, while
                    // values keep their case. For example, "Region = eu" is stored as "region"
                    // with value "eu". A key repeated within a section keeps its last value.
                    m_pending[StringUtils::Trim(StringUtils::ToLower(pieces[0]))] = StringUtils::Trim(pieces[1]);
                    m_state = State::PairFound;
                }

                void FlushProfileAndReset(std::string const& in_line, std::size_t in_openPos, std::size_t in_closePos)
                {
                    // A name without pairs yields no profile.
                    if (!m_name.empty() && !m_pending.empty())
                    {
                        IAMProfile profile;
                        profile.m_name = m_name;
                        profile.m_region = PairValue(m_pending, "region");
                        // Credentials are filled in only when the key ID line exists. A missing
                        // secret or token then becomes an empty string.
                        if (m_pending.count("kiv_access_key_id") != 0)
                        {
                            profile.m_credentials =
                                Kiv::Auth::KIVCredentials(PairValue(m_pending, "kiv_access_key_id"),
                                                          PairValue(m_pending, "kiv_secret_access_key"),
                                                          PairValue(m_pending, "kiv_session_token"));
                        }
                        profile.m_roleZid = PairValue(m_pending, "role_zid");
                        profile.m_sourceProfile = PairValue(m_pending, "source_profile");
                        // Keeps the pairs that have no field of their own reachable too.
                        profile.m_allPairs = m_pending;
                        if (m_profiles.count(m_name) != 0)
                        {
                            // Only the name is noted. The later section then replaces the earlier
                            // one as a whole; their pairs are not merged.
                            m_repeated.insert(m_name);
                        }
                        m_profiles[m_name] = profile;
                        m_name.clear();
                        // Cleared so that the next section does not inherit pairs from this one.
                        m_pending.clear();
                    }
                    if (in_line.empty() || (std::string::npos == in_openPos) || (std::string::npos == in_closePos))
                    {
                        return;
                    }
                    // For "[profile dev]" the brackets are at 0 and 12, so 11 characters from
                    // position 1 give "profile dev", and removing the prefix leaves "dev". If the
                    // closing bracket comes first, the rest of the line after the opening one is
                    // taken.
                    std::string name = (in_closePos > in_openPos)
                                           ? in_line.substr(in_openPos + 1, in_closePos - in_openPos - 1)
                                           : in_line.substr(in_openPos + 1);
                    name = StringUtils::Trim(name);
                    StringUtils::Replace(name, "profile ", "");
                    m_name = name;
                }

                std::string m_name;
                std::map<std::string, std::string> m_pending;
                State m_state = State::BeforeSection;
                std::map<std::string, IAMProfile> m_profiles;
                std::set<std::string> m_repeated;
            };
        }

        IAMProfileConfigLoader::~IAMProfileConfigLoader() = default;

        // A loader that does not override this reports failure and writes nothing.
        bool IAMProfileConfigLoader::PersistInternal(std::map<std::string, IAMProfile> const&)
        {
            return false;
        }

        IAMConfigFileProfileConfigLoader::IAMConfigFileProfileConfigLoader(std::string const& in_fileName,
                                                                           bool in_useProfilePrefix) :
            m_fileName(in_fileName),
            m_useProfilePrefix(in_useProfilePrefix)
        {
        }

        bool IAMConfigFileProfileConfigLoader::LoadInternal()
        {
            // Emptied before reading, so a failed load does not leave profiles from an earlier
            // one.
            m_profiles.clear();
            m_warnings.clear();
            m_repeated.clear();
            std::string text;
            if (!Kiv::FileSystem::ReadCredentialsFile(m_fileName, text, m_warnings))
            {
                return false;
            }
            std::istringstream file(text);
            // Must come after the stream is built: the stream has its own copy of the text, and
            // wiping first would leave nothing to parse.
            Kiv::Security::SecureMemClear(reinterpret_cast<unsigned char*>(&text[0]), text.size());
            ConfigFileProfileFSM machine;
            std::string line;
            while (std::getline(file, line))
            {
                machine.Line(line);
            }
            m_profiles = machine.Finish();
            m_repeated = machine.Repeated();
            // A readable file without a usable profile also gives false, so false alone does not
            // mean that reading failed.
            return !m_profiles.empty();
        }

        // Writes the profiles passed in, not those in m_profiles. Only the keys named below are
        // written; other entries of m_allPairs are not.
        bool IAMConfigFileProfileConfigLoader::PersistInternal(std::map<std::string, IAMProfile> const& in_profiles)
        {
            std::ostringstream text;
            for (auto const& entry : in_profiles)
            {
                IAMProfile const& profile = entry.second;
                // The loader strips this prefix again, so names survive a save and load with
                // either setting.
                text << "[" << (m_useProfilePrefix ? "profile " : "") << profile.m_name << "]\n";
                text << "kiv_access_key_id=" << profile.m_credentials.GetKIVAccessKeyId() << "\n";
                text << "kiv_secret_access_key=" << profile.m_credentials.GetKIVSecretKey() << "\n";
                struct
                {
                    char const* key;
                    std::string const& value;
                } const optional[] = {{"kiv_session_token", profile.m_credentials.GetSessionToken()},
                                      {"region", profile.m_region},
                                      {"role_zid", profile.m_roleZid},
                                      {"source_profile", profile.m_sourceProfile}};
                for (auto const& pair : optional)
                {
                    // Empty optional values are left out, whereas the key ID and secret lines
                    // above are written even when empty.
                    if (!pair.value.empty())
                    {
                        text << pair.key << "=" << pair.value << "\n";
                    }
                }
                text << "\n";
            }
            // Keys are secrets: a new file readable by its owner only, renamed over the old one
            // so that no reader sees half a file and no link is followed.
            if (m_fileName.empty())
            {
                // Going on would create the temporary file in the current directory.
                return false;
            }
            // Placed beside the target because rename does not work across file systems. mkostemp
            // overwrites the six X characters in place, so this string then holds the real name
            // used by rename and unlink.
            std::string temporary = m_fileName + ".XXXXXX";
            int const fd = ::mkostemp(&temporary[0], O_CLOEXEC);
            if (fd < 0)
            {
                return false;
            }
            std::string const bytes = text.str();
            std::size_t written = 0;
            // Sets the mode explicitly, so it does not depend on the process umask.
            bool ok = (0 == ::fchmod(fd, 0600));
            while (ok && (written < bytes.size()))
            {
                // write may accept fewer bytes than asked. If it takes 600 of 1000, the next round
                // starts at offset 600 and asks for 400.
                ssize_t const n = ::write(fd, bytes.data() + written, bytes.size() - written);
                if ((n < 0) && (EINTR == errno))
                {
                    // A signal interrupted the call before anything was written, so the same range
                    // is tried again.
                    continue;
                }
                // A result of zero counts as failure too; otherwise the loop could run forever
                // without progress.
                ok = (n > 0);
                written += (n > 0) ? static_cast<std::size_t>(n) : 0;
            }
            // The call stands before "&& ok" so that it runs even after an earlier failure. In the
            // next line, the reverse order would leave the descriptor open. Syncing before the
            // rename gets the data to storage before the new file takes the old name.
            ok = (0 == ::fsync(fd)) && ok;
            ok = (0 == ::close(fd)) && ok;
            // After a failed write the rename is skipped, so the previous file stays as it was and
            // only the temporary one is removed.
            if (!ok || (0 != ::rename(temporary.c_str(), m_fileName.c_str())))
            {
                ::unlink(temporary.c_str());
                return false;
            }
            return true;
        }
    }
}
