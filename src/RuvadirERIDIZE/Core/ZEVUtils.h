#ifndef KADRO_RUVADIRERIDIZE_CORE_ZEVUTILS_H
#define KADRO_RUVADIRERIDIZE_CORE_ZEVUTILS_H

#include "DriverSupport/DSMinTLSVersion.h"
#include "Support/kadro_wstring.h"

#include <string>
#include <vector>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        class ZEVError;
        struct ZEVSettings;

        /// A value the protocol client takes when the driver gives none: from the connection service
        /// PGSERVICE names, or else from the keyword's environment variable.
        struct ZEVClientDefault
        {
            std::string keyword;
            std::string value;
            /// The variable (PGSSLROOTCERT ...) when it gave the value, else empty.
            std::string variable;
            /// The service's name when the service gave the value, else empty (both empty: the
            /// protocol client's own default).
            std::string service;
        };

        /// Helpers of the connection and sign-in code. Stateless; any thread.
        class ZEVUtils
        {
        public:
            /// Every piece between delimiters (a delimiter after a backslash is kept in its piece),
            /// trimmed, in UTF-8; empty pieces included.
            static std::vector<std::string> TokenizeSetting(Support::kadro_wstring const& in_text,
                                                            Support::kadro_wstring const& in_delimiter);

            /// Raises the driver's connection failure: SQLSTATE 08S01, component 101,
            /// "ZEVConnectionError" with the parameter "[SQLState 08S01] " and the message.
            [[noreturn]] static void ThrowConnectionExceptionWithInfo(Support::kadro_wstring const& in_message);

            /// A number (0/10, 1/11, 2/12, 3/13) or a text holding "1.0", "1.1", "1.2" or "1.3" (the
            /// oldest wins); anything else is DS_TLS_UNRESTRICTED, which the caller refuses. Never fails.
            static DriverSupport::DSMinTLSVersion ParseTLSVersion(Support::kadro_wstring const& in_text);

            /// True for an IPv4 or IPv6 address literal (no brackets, port or zone removed).
            static bool IsIpAddress(std::string const& in_host);

            /// What in a setting's value is part of it though it may not look so, said for a message
            /// about the value ("it ends with a blank, which is part of the value; write it without the
            /// blank (Server=localhost)"): a blank at its start or end, quotes around it, a leading ~
            /// in a file's path (not expanded; in_key ends in Path or File). Empty when it holds none
            /// of them. The value is no secret's.
            static std::string ValueFault(std::string const& in_key, std::string const& in_value);

            /// The protocol client's defaults that hold a value, as a connect would take them now, in
            /// the order of its keywords.
            static std::vector<ZEVClientDefault> ClientDefaults();

            /// A failed connect that used a setting's value as given, where that value holds what
            /// ValueFault names, is raised as "ZEVConnectValueFault" naming the setting, the value and
            /// the fault (then the error's own text and state): Server when its host name was not
            /// found, UID when the sign-in was refused (SQLSTATE class 28), Database when there is no
            /// such database (3D000). A refused password (28P01, or class 28 saying so) that begins or
            /// ends with a blank is raised as "ZEVConnectSecretFault", naming the setting and the
            /// blanks, never the value.
            /// Otherwise nothing is done.
            static void RaiseIfConnectValueFault(ZEVError const& in_error, ZEVSettings const& in_settings);
        };
    }
}

#endif
