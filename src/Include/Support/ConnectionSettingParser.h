#ifndef KADRO_SUPPORT_CONNECTIONSETTINGPARSER_H
#define KADRO_SUPPORT_CONNECTIONSETTINGPARSER_H

#include "Support/ConnectionSetting.h"
#include "Support/Variant.h"
#include "Support/kadro_wstring.h"

#include <map>

namespace Kadro
{
    namespace Support
    {
        typedef std::map<kadro_wstring, Variant, kadro_wstring::CaseInsensitiveComparator> ConnSettingMap;
        typedef std::map<kadro_wstring, ConnectionSetting, kadro_wstring::CaseInsensitiveComparator>
            ConnSettingRequestMap;

        /// The connection-string format: "KEY=value;" pairs, values braced as "{...}" with "}}"
        /// standing for "}".
        class ConnectionSettingParser
        {
        public:
            static kadro_wstring const DRIVER_STR;
            static kadro_wstring const DSN_STR;
            static kadro_wstring const KEYVALUE_SEPARATOR_STR;
            static kadro_wstring const KEYVALUE_TERMINATOR_STR;

            /// Adds each key not yet in io_settings with its value (braces removed, "}}" undone)
            /// and to io_rawValues as written. True when "DRIVER" comes before "DSN" as a key.
            /// Raises KD_ERR_PARSE_CONN_STR on malformed text; pairs added before stay.
            static bool ParseConnectionString(kadro_wstring const& in_connectionString, ConnSettingMap& io_settings,
                                              ConnSettingMap& io_rawValues);

            /// "KEY=value;" for every entry, the DRIVER (or DSN) entry first; values unchanged.
            static kadro_wstring BuildConnectionString(ConnSettingMap const& in_settings, bool in_driverFirst);

            /// The browse-connect response text.
            static kadro_wstring BuildConnectionString(ConnSettingRequestMap const& in_settings);

            /// The value braced and its "}" doubled when it holds a character special to ODBC.
            static kadro_wstring FormatAttrValue(kadro_wstring const& in_value);

        private:
            ConnectionSettingParser() = delete;
        };
    }
}

#endif
