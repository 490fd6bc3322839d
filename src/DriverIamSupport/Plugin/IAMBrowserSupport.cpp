/*
 * Holds the helpers that the browser sign-ins share: random state and PKCE values, starting the
 * browser, waiting for the local server, and judging a posted SAML response. Random values come
 * from OpenSSL, and a failed draw throws. Open records the launchers it starts in a process-wide
 * list guarded by one mutex, and its next call collects those that have finished.
 * IsResponseForLoopback decodes and parses the post, then checks the addresses and expiry times
 * found anywhere in its tree.
 */
#include "Plugin/IAMBrowserSupport.h"

#include "CloudClient/core/utils/Base64.h"
#include "CloudClient/core/utils/DateTime.h"
#include "CloudClient/core/utils/StringUtils.h"
#include "CloudClient/core/utils/Xml.h"
#include "DriverIamSupport/Core/IAMUtils.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

// Handed to posix_spawnp so that the launcher inherits this process's environment, which a desktop
// launcher needs to find the user's session.
extern char** environ;

namespace Kadro
{
    namespace DriverIamSupport
    {
        namespace Browser
        {
            char const DEFAULT_COMMAND[] = "xdg-open";

            namespace
            {
                // The 36 characters have indexes 0 to 35, the range State draws from. Keep the two
                // in step, and keep to characters that need no escaping in a URL.
                char const STATE_CHARACTERS[] = "0123456789abcdefghijklmnopqrstuvwxyz";

                // Encodes in the URL form of base64: the padding goes, "+" becomes "-" and "/"
                // becomes "_". 32 bytes encode to 44 characters with one "=", so 43 remain.
                std::string Base64UrlNoPadding(unsigned char const* in_bytes, std::size_t in_length)
                {
                    std::string text =
                        Kiv::Utils::Base64::Base64(nullptr).Encode(Kiv::Utils::ByteBuffer(in_bytes, in_length));
                    while (!text.empty() && ('=' == text.back()))
                    {
                        text.pop_back();
                    }
                    for (char& c : text)
                    {
                        c = ('+' == c) ? '-' : (('/' == c) ? '_' : c);
                    }
                    return text;
                }

                // The launchers started by this process that have not been reaped yet; a
                // launcher may outlive the sign-in (a browser in the foreground).
                std::mutex& ChildrenLock()
                {
                    static std::mutex s_lock;
                    return s_lock;
                }

                // The list does no locking itself; hold ChildrenLock for as long as the returned
                // reference is in use.
                std::vector<pid_t>& Children()
                {
                    static std::vector<pid_t> s_children;
                    return s_children;
                }

                // Waits on the recorded process IDs one by one, never on any child, so it can't
                // take the exit status of a process the application started for itself.
                void ReapFinished()
                {
                    std::lock_guard<std::mutex> guard(ChildrenLock());
                    std::vector<pid_t>& children = Children();
                    for (auto it = children.begin(); it != children.end();)
                    {
                        int status = 0;
                        // WNOHANG keeps this from blocking: 0 means the launcher is still running
                        // and stays listed. A process ID or an error removes the entry, and the
                        // loop goes on from the iterator that erase returns.
                        pid_t const result = ::waitpid(*it, &status, WNOHANG);
                        // Gone, or already reaped by the application's own handler.
                        it = (0 == result) ? it + 1 : children.erase(it);
                    }
                }

                bool IsLoopbackAddress(std::string const& in_url, unsigned in_port)
                {
                    std::string const tail = ":" + std::to_string(in_port) + "/talvenor/";
                    for (char const* host : {"http://localhost", "http://127.0.0.1", "http://[::1]"})
                    {
                        if (in_url == host + tail)
                        {
                            return true;
                        }
                    }
                    return false;
                }
            }

            // Returns a value from in_low to in_high, both included. An empty or one-value range
            // gives in_low without a draw, which also keeps span from being zero in the division
            // below.
            int RandomInteger(int in_low, int in_high)
            {
                if (in_high <= in_low)
                {
                    return in_low;
                }
                // Unsigned arithmetic wraps, so a negative in_low still gives the right count: -5
                // to 5 gives 11.
                std::uint64_t const span = static_cast<std::uint64_t>(in_high) - in_low + 1;
                // Rejection keeps every value equally likely.
                std::uint64_t const limit = (UINT64_MAX / span) * span;
                for (;;)
                {
                    std::uint64_t draw = 0;
                    if (1 != RAND_bytes(reinterpret_cast<unsigned char*>(&draw), sizeof(draw)))
                    {
                        ThrowIamError("The random number generator failed.");
                    }
                    // For 0 to 35 the span is 36, and limit is the largest multiple of 36 that
                    // fits. The 16 highest draws lie at or above it and are drawn again; without
                    // that, the lowest results would come up slightly more often. A draw of 40
                    // gives 4.
                    if (draw < limit)
                    {
                        return static_cast<int>(in_low + static_cast<std::int64_t>(draw % span));
                    }
                }
            }

            std::string State()
            {
                std::string state;
                for (int i = 0; i < 32; ++i)
                {
                    state += STATE_CHARACTERS[RandomInteger(0, 35)];
                }
                return state;
            }

            // The challenge is the hash of the verifier's text, not of the raw random bytes,
            // because the server that checks it sees only the text. 32 random bytes give 43
            // characters, the shortest verifier that PKCE allows.
            Pkce MakePkce()
            {
                unsigned char random[32];
                if (1 != RAND_bytes(random, sizeof(random)))
                {
                    ThrowIamError("The random number generator failed.");
                }
                Pkce pkce;
                pkce.verifier = Base64UrlNoPadding(random, sizeof(random));
                unsigned char digest[SHA256_DIGEST_LENGTH];
                unsigned int length = 0;
                EVP_Digest(pkce.verifier.data(), pkce.verifier.size(), digest, &length, EVP_sha256(), nullptr);
                pkce.challenge = Base64UrlNoPadding(digest, length);
                return pkce;
            }

            bool IsOpenableUrl(std::string const& in_url)
            {
                std::string const lower = Kiv::Utils::StringUtils::ToLower(in_url.substr(0, 8));
                if ((0 != lower.rfind("https://", 0)) && (0 != lower.rfind("http://", 0)))
                {
                    return false;
                }
                for (char const c : in_url)
                {
                    // Where char is signed, bytes above 0x7f would be negative and count as
                    // control characters; as unsigned values they pass.
                    unsigned char const byte = static_cast<unsigned char>(c);
                    if ((byte <= 0x20) || (0x7f == byte))
                    {
                        return false;
                    }
                }
                return true;
            }

            // Starts the launcher without waiting for it, so true means that it was started, not
            // that a page was shown. No shell is involved: the command is one program name, looked
            // up in PATH, and the URL is its single argument.
            bool Open(std::string const& in_command, std::string const& in_url)
            {
                ReapFinished();
                std::string const command = in_command.empty() ? std::string(DEFAULT_COMMAND) : in_command;
                posix_spawn_file_actions_t actions;
                posix_spawnattr_t attributes;
                posix_spawn_file_actions_init(&actions);
                posix_spawnattr_init(&attributes);
                // The launcher reads from /dev/null, so it can't take input meant for the
                // application's terminal.
                posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
                sigset_t signals;
                // The set serves twice, and the order matters: while empty it becomes the signal
                // mask, so nothing stays blocked in the launcher; with SIGPIPE added it names the
                // signal put back to its default. Otherwise the launcher would inherit a blocked
                // or ignored signal from the application. The flags make both settings take
                // effect.
                sigemptyset(&signals);
                posix_spawnattr_setsigmask(&attributes, &signals);
                sigaddset(&signals, SIGPIPE);
                posix_spawnattr_setsigdefault(&attributes, &signals);
                posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
                // The array points into command and in_url, which both outlive the spawn call; the
                // null entry marks its end.
                std::vector<char*> argv = {const_cast<char*>(command.c_str()), const_cast<char*>(in_url.c_str()),
                                           nullptr};
                pid_t child = 0;
                int const result = posix_spawnp(&child, command.c_str(), &actions, &attributes, argv.data(), environ);
                posix_spawn_file_actions_destroy(&actions);
                posix_spawnattr_destroy(&attributes);
                if (0 != result)
                {
                    return false;
                }
                // Recorded only after a successful start, since child holds a valid process ID
                // only then.
                std::lock_guard<std::mutex> guard(ChildrenLock());
                Children().push_back(child);
                return true;
            }

            bool WaitListening(WEBServer const& in_server, std::chrono::milliseconds in_limit)
            {
                auto const end = std::chrono::steady_clock::now() + in_limit;
                // Listening is tested before the limit, so a server that is ready succeeds even
                // with a limit of zero. A server that is done without listening ends the wait
                // early instead of using up the limit. The steady clock keeps the limit
                // independent of changes to the system time.
                while (!in_server.IsListening())
                {
                    if (in_server.IsDone() || (std::chrono::steady_clock::now() >= end))
                    {
                        return false;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
                return true;
            }

            void EraseLineFeeds(std::string& io_text)
            {
                // One pass gives what searching again from the start gives: a removal can join
                // a CR before it with an LF after it only as "\r" + "\r\n" + "\n".
                std::string out;
                out.reserve(io_text.size());
                for (char const c : io_text)
                {
                    // For "\r\r\n\n", out first holds both CRs; the first LF removes one and the
                    // second LF the other, so nothing is left. An LF without a CR before it is
                    // kept, and so is a lone CR.
                    if (('\n' == c) && !out.empty() && ('\r' == out.back()))
                    {
                        out.pop_back();
                        continue;
                    }
                    out += c;
                }
                io_text.swap(out);
            }

            // Accepts a response only if it names this server's address at least once, has at
            // least one expiry time, and no address or expiry time in it fails. On false,
            // out_reason tells why; on true it is left alone.
            bool IsResponseForLoopback(std::string const& in_base64, unsigned in_port, std::string& out_reason)
            {
                Kiv::Utils::ByteBuffer const bytes = Kiv::Utils::Base64::Base64(nullptr).Decode(in_base64);
                std::string const text(reinterpret_cast<char const*>(bytes.GetUnderlyingData()), bytes.GetLength());
                Kiv::Utils::Xml::XmlDocument const document = Kiv::Utils::Xml::XmlDocument::CreateFromXmlString(text);
                if (text.empty() || !document.WasParseSuccessful())
                {
                    out_reason = "not a SAML response";
                    return false;
                }
                int addresses = 0;
                int deadlines = 0;
                Kiv::Utils::DateTime const now = Kiv::Utils::DateTime::Now();
                // An absent or empty attribute passes but isn't counted, so the totals after the
                // walk can tell "all good" from "none there".
                auto check = [&](Kiv::Utils::Xml::XmlNode const& in_node, char const* in_attribute) -> bool
                {
                    std::string const value = in_node.GetAttributeValue(in_attribute);
                    if (value.empty())
                    {
                        return true;
                    }
                    // Of the three names passed in, only "NotOnOrAfter" begins with "N"; the other
                    // two are addresses. A further attribute name would need its own place in this
                    // choice.
                    if ('N' == in_attribute[0])
                    {
                        ++deadlines;
                        Kiv::Utils::DateTime const end(value, Kiv::Utils::DateFormat::ISO_8601);
                        // The named instant itself is already too late, hence "<=". A time that
                        // can't be parsed counts as expired.
                        if (!end.WasParseSuccessful() || (end.Millis() <= now.Millis()))
                        {
                            out_reason = "expired";
                            return false;
                        }
                        return true;
                    }
                    ++addresses;
                    if (!IsLoopbackAddress(value, in_port))
                    {
                        out_reason = "meant for another address";
                        return false;
                    }
                    return true;
                };
                // Walks the whole tree without recursion: the document is bounded by the server's
                // request size, its depth is not.
                std::vector<Kiv::Utils::Xml::XmlNode> pending = {document.GetRootElement()};
                while (!pending.empty())
                {
                    Kiv::Utils::Xml::XmlNode const node = pending.back();
                    pending.pop_back();
                    if (node.IsNull())
                    {
                        continue;
                    }
                    // The first failure ends the walk, and within one node the addresses are
                    // tested before the time, so a node that fails both reports the address.
                    if (!check(node, "Destination") || !check(node, "Recipient") || !check(node, "NotOnOrAfter"))
                    {
                        return false;
                    }
                    // The sibling is pushed before the child, so the child is popped first and
                    // nodes are visited in document order. Each node adds its next sibling and
                    // first child, which reaches the whole tree.
                    if (node.HasNextNode())
                    {
                        pending.push_back(node.NextNode());
                    }
                    if (node.HasChildren())
                    {
                        pending.push_back(node.FirstChild());
                    }
                }
                // Without these two counts, a document that has none of the attributes would pass,
                // because nothing in it failed.
                if (0 == addresses)
                {
                    out_reason = "names no Destination or Recipient";
                    return false;
                }
                if (0 == deadlines)
                {
                    out_reason = "has no NotOnOrAfter";
                    return false;
                }
                return true;
            }
        }
    }
}
