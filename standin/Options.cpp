/*
 * Turns the command line into a filled StandinOptions, or into a one-line reason for refusing it.
 * ParseOptions walks the arguments as pairs of name and value and checks numbers with ParseInt.
 * What depends on several options (the required ones, the TLS pair, look-up settings that fall
 * back to the server's) is settled after the last pair, so the order of different options does not
 * matter, and a repeated option takes its last value.
 */
#include "Options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace Kadro
{
    namespace Standin
    {
        namespace
        {
            // Takes decimal text that is a number to its last character and lies within both
            // bounds, so "54x" fails. out_value is written only on success.
            bool ParseInt(const std::string& in_text, long in_min, long in_max, long& out_value)
            {
                // For an empty text strtol returns 0 and leaves end at the NUL, which would pass
                // for a valid 0.
                if (in_text.empty())
                    return false;
                // strtol reports overflow only through errno and does not clear it on success, so
                // an old value would look like a failure.
                errno = 0;
                char* end = nullptr;
                const long v = std::strtol(in_text.c_str(), &end, 10);
                if (errno != 0 || *end != '\0' || v < in_min || v > in_max)
                    return false;
                out_value = v;
                return true;
            }
        }

        std::string Usage()
        {
            // The defaults named here are only text. The ones in force come from the initializers
            // of the settings structs and from ParseOptions, so a change must be made in both
            // places.
            return "usage: kadro-standin --server-port PORT --lookup-user ROLE [options]\n"
                   "  --port N               listen on 127.0.0.1:N (default 0: a free port, printed)\n"
                   "  --server-host HOST     PostgreSQL's host, or its Unix socket directory (default 127.0.0.1)\n"
                   "  --server-port PORT     PostgreSQL's port\n"
                   "  --tls-cert FILE        certificate chain for TLS (with --tls-key); without, SSLRequest gets 'N'\n"
                   "  --tls-key FILE\n"
                   "  --protocol-version N   highest server_protocol_version (default 1; 0: plain row descriptions)\n"
                   "  --datashare on|off     the datashare_enabled parameter (default off)\n"
                   "  --lookup-user ROLE     role of the catalog look-ups (password in "
                   "$KADRO_STANDIN_LOOKUP_PASSWORD)\n"
                   "  --lookup-host HOST     host or socket directory of the look-ups (default: --server-host)\n"
                   "  --lookup-port PORT     port of the look-ups (default: --server-port)\n"
                   "  --cache-seconds N      how long looked-up names are kept (default 5)\n"
                   "  --startup-timeout S    TLS, start-up and authentication (default 30)\n"
                   "  --io-timeout S         a peer that moves no byte of a pending message (default 60)\n"
                   "  --idle-timeout S       a connection on which nothing moves (default 3600)\n"
                   "  --max-connections N    (default 500)\n";
        }

        // On false, out_options may already hold the options read before the bad one, so the
        // caller should not use it.
        bool ParseOptions(const std::vector<std::string>& in_args, StandinOptions& out_options, std::string& out_error)
        {
            StandinOptions& o = out_options;
            o.server.host = "127.0.0.1";
            bool lookupHostGiven = false;
            bool lookupPortGiven = false;
            for (size_t i = 0; i < in_args.size(); ++i)
            {
                const std::string& name = in_args[i];
                // There are no options without a value, and this test runs before the name is
                // looked at: a lone "--help" gives "missing value for --help", not "unknown
                // option".
                if (i + 1 >= in_args.size())
                {
                    out_error = "missing value for " + name;
                    return false;
                }
                // Steps onto the value; the loop's own increment then moves to the next name. With
                // "--port 0 --server-port 5432", i is 0 at the first name, 1 at its value and 2 at
                // the second name. A value that itself begins with "--" is taken as a value.
                const std::string& value = in_args[++i];
                long number = 0;
                // Leaves the parsed number in "number" for the branch that called it, or sets the
                // error text that the branch returns with.
                auto integer = [&](long in_min, long in_max)
                {
                    if (ParseInt(value, in_min, in_max, number))
                        return true;
                    out_error = "bad value for " + name + ": " + value;
                    return false;
                };
                if (name == "--port")
                {
                    if (!integer(0, 65535))
                        return false;
                    o.port = int(number);
                }
                else if (name == "--server-host")
                    o.server.host = value;
                else if (name == "--server-port")
                {
                    if (!integer(1, 65535))
                        return false;
                    // The port is checked as a number but kept as text, the form that getaddrinfo
                    // and the Unix socket's file name need.
                    o.server.port = value;
                }
                else if (name == "--tls-cert")
                    o.tlsCertificate = value;
                else if (name == "--tls-key")
                    o.tlsKey = value;
                else if (name == "--protocol-version")
                {
                    if (!integer(0, INT_MAX))
                        return false;
                    o.protocolVersion = number;
                }
                else if (name == "--datashare")
                {
                    // Compared exactly, so "ON" is refused. The session sends this word to clients
                    // unchanged as the value of datashare_enabled.
                    if (value != "on" && value != "off")
                    {
                        out_error = "--datashare takes on or off";
                        return false;
                    }
                    o.datashare = value;
                }
                else if (name == "--lookup-user")
                    o.lookup.user = value;
                else if (name == "--lookup-host")
                {
                    o.lookup.host = value;
                    lookupHostGiven = true;
                }
                else if (name == "--lookup-port")
                {
                    if (!integer(1, 65535))
                        return false;
                    o.lookup.port = value;
                    lookupPortGiven = true;
                }
                else if (name == "--cache-seconds")
                {
                    if (!integer(0, 86400))
                        return false;
                    o.lookup.cacheSeconds = int(number);
                }
                else if (name == "--startup-timeout" || name == "--io-timeout" || name == "--idle-timeout")
                {
                    // From one second to one week (604800 s). Zero is refused because a deadline
                    // made from it would have passed at once.
                    if (!integer(1, 86400 * 7))
                        return false;
                    (name == "--startup-timeout" ? o.startupTimeout
                     : name == "--io-timeout"    ? o.ioTimeout
                                                 : o.idleTimeout) = int(number);
                }
                else if (name == "--max-connections")
                {
                    if (!integer(1, 100000))
                        return false;
                    o.maxConnections = int(number);
                }
                else
                {
                    out_error = "unknown option " + name;
                    return false;
                }
            }
            // An empty port means that the option was absent, since an empty value has already
            // failed the integer check.
            if (o.server.port.empty())
            {
                out_error = "--server-port is required";
                return false;
            }
            // Unequal emptiness means that just one of the two was given. An empty value counts as
            // not given.
            if (o.tlsCertificate.empty() != o.tlsKey.empty())
            {
                out_error = "--tls-cert and --tls-key go together";
                return false;
            }
            if (o.lookup.user.empty())
            {
                out_error = "--lookup-user is required";
                return false;
            }
            // Done after the loop, so that --server-host is honoured even when it follows the
            // look-up options. A flag records the choice, so an empty host given on purpose is not
            // replaced.
            if (!lookupHostGiven)
                o.lookup.host = o.server.host;
            if (!lookupPortGiven)
                o.lookup.port = o.server.port;
            // Look-ups wait at most 10 seconds, or less with a shorter I/O timeout: the default 60
            // gives 10, and --io-timeout 4 gives 4.
            o.lookup.timeoutSeconds = o.ioTimeout < 10 ? o.ioTimeout : 10;
            if (const char* password = std::getenv(LOOKUP_PASSWORD_VARIABLE))
                o.lookup.password = password;
            return true;
        }
    }
}
