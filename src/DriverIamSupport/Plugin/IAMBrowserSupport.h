#ifndef KADRO_DRIVERIAMSUPPORT_PLUGIN_IAMBROWSERSUPPORT_H
#define KADRO_DRIVERIAMSUPPORT_PLUGIN_IAMBROWSERSUPPORT_H

// What the two browser plug-ins share: random values from OpenSSL's
// generator, the PKCE pair, opening a URL without a shell, the wait for the
// loopback server, and the check of a SAML response posted to it.

#include "Http/WEBServer.h"

#include <chrono>
#include <string>

namespace Kadro
{
    namespace DriverIamSupport
    {
        namespace Browser
        {
            /// The program run with the URL as its one argument when no setting names another.
            extern char const DEFAULT_COMMAND[];

            /// Uniform in [low, high]; fails with the sign-in error when the generator fails.
            int RandomInteger(int in_low, int in_high);
            /// 32 characters of [0-9a-z]: about 165 bits.
            std::string State();

            struct Pkce
            {
                std::string verifier;
                std::string challenge;
            };
            /// A verifier of 43 base64url characters and its S256 challenge.
            Pkce MakePkce();

            /// Only an http or https URL without blanks or control characters is opened.
            bool IsOpenableUrl(std::string const& in_url);
            /// Starts the command (looked up on PATH) with the URL as its one argument, no shell
            /// between; false when it could not be started. Children are reaped later.
            bool Open(std::string const& in_command, std::string const& in_url);

            /// Waits in steps of 100 ms until the server listens (true), gives up, or the
            /// limit passes (false).
            bool WaitListening(WEBServer const& in_server,
                               std::chrono::milliseconds in_limit = std::chrono::milliseconds(10000));

            /// A posted SAML response (percent-decoded, line breaks removed) that names this
            /// loopback address as its Destination or Recipient (each one present must) and whose
            /// every NotOnOrAfter (one at least) lies ahead. Sets the reason when it does not.
            bool IsResponseForLoopback(std::string const& in_base64, unsigned in_port, std::string& out_reason);

            /// Removes every CR LF pair, searching again from the start after each removal.
            void EraseLineFeeds(std::string& io_text);
        }
    }
}

#endif
