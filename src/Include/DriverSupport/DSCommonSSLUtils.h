#ifndef KADRO_DRIVERSUPPORT_DSCOMMONSSLUTILS_H
#define KADRO_DRIVERSUPPORT_DSCOMMONSSLUTILS_H

#include "DriverSupport/DSMinTLSVersion.h"
#include "Support/kadro_wstring.h"

namespace Kadro
{
    namespace DriverSupport
    {
        /// TLS defaults. The floor is TLS 1.2 with full verification of the server; nothing in the
        /// identity file can go below it.
        class DSCommonSSLUtils
        {
        public:
            /// The TLS mode a connection uses when none is named explicitly.
            static constexpr char const* DEFAULT_SSL_MODE = "verify-full";
            /// The minimum TLS version a connection uses when none is named explicitly.
            static constexpr DSMinTLSVersion DEFAULT_MIN_TLS = DS_TLS_1_2;

            /// "1.0"/"0", "1.1"/"1", "1.2"/"2" or "unrestricted" (trimmed, any case) into the
            /// version; any other text leaves it unchanged.
            static void ParseMinTlsVersion(Support::kadro_wstring const& in_text, DSMinTLSVersion& io_version);

            /// The identity file's "min-tls" into the version, only when it names TLS 1.2: an
            /// older version or "unrestricted" would loosen the floor and leaves the version as
            /// the caller set it.
            static void GetDefaultMinTlsFromDID(DSMinTLSVersion& io_version);
        };
    }
}

#endif
