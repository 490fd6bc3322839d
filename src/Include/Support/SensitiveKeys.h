#ifndef KADRO_SUPPORT_SENSITIVEKEYS_H
#define KADRO_SUPPORT_SENSITIVEKEYS_H

#include "Support/kadro_wstring.h"

namespace Kadro
{
    namespace Support
    {
        /// The words whose presence in a key's name makes it a secret's, KEY aside (which is one
        /// only when ID does not follow it); the rule below reads them, and the documents that
        /// list them are checked against them.
        inline constexpr char const* SENSITIVE_KEY_WORDS[] = {"PWD",       "PASSWD", "PASSWORD", "SECRET",    "TOKEN",
                                                              "ASSERTION", "CODE",   "COOKIE",   "CREDENTIAL"};

        /// True when a setting key's name says it carries a secret, whatever alias it is given
        /// under: ignoring case and separators, it contains PWD, PASSWD, PASSWORD, SECRET, TOKEN,
        /// ASSERTION, CODE (not as part of UNICODE), COOKIE, CREDENTIAL, or KEY not followed by ID
        /// (key ids are not secret).
        bool IsSensitiveKeyName(kadro_wstring const& in_key);

        /// True when a setting's value holds a URI with a user part (scheme://user:password@host):
        /// a password may stand there whatever the key's name, so a log shows no such value.
        bool HoldsUriCredentials(kadro_wstring const& in_value);
    }
}

#endif
