#ifndef KADRO_DRIVERSUPPORT_DSSENSITIVEKEYS_H
#define KADRO_DRIVERSUPPORT_DSSENSITIVEKEYS_H

#include "Support/kadro_wstring.h"

namespace Kadro
{
    namespace DriverSupport
    {
        /// Which setting keys carry secrets, by the shape of their name: whatever alias a
        /// password, secret, token, key, assertion, authorization code or cookie is given under,
        /// its name says so. Lists of keys add to this; they never take from it.
        class DSSensitiveKeys
        {
        public:
            /// True when the key's name, ignoring case, contains PWD, PASSWD, PASSWORD, SECRET,
            /// TOKEN, ASSERTION, CODE (not as part of UNICODE), COOKIE, CREDENTIAL, or KEY not
            /// followed by ID (key ids are not secret).
            static bool IsSensitiveKeyName(Support::kadro_wstring const& in_key);

            /// The text a log shows in place of a sensitive value.
            static constexpr char const* MASK = "*****";
        };
    }
}

#endif
