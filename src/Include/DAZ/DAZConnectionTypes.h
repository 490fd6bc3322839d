#ifndef KADRO_DAZ_DAZCONNECTIONTYPES_H
#define KADRO_DAZ_DAZCONNECTIONTYPES_H

// The maps and small types that travel between the ODBC layer and a connection when it connects,
// prompts or reports missing settings.

#include "Support/AutoValueMap.h"
#include "Support/ConnectionSetting.h"
#include "Support/ConnectionSettingParser.h"
#include "Support/Variant.h"
#include "Support/kadro_wstring.h"

#include <cstdint>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        /// Setting names to values; names match in any letter case.
        typedef Support::ConnSettingMap DAZConnSettingsMap;

        /// The settings still missing or wrong, each with what the user may be asked for; owns them.
        typedef Support::AutoValueMap<Support::kadro_wstring, Support::ConnectionSetting,
                                      Support::kadro_wstring::CaseInsensitiveComparator>
            DAZConnSettingResponseMap;

        /// Settings with a fixed meaning, named by IConnection::GetDefaultConnStrBehaviour.
        enum DefaultConnStrBehaviour : int32_t
        {
            /// The connection's locale.
            DEFAULT_CONN_STR_LOCALE = 0,
            /// The default query timeout of new statements.
            DEFAULT_CONN_STR_QUERY_TIMEOUT = 1
        };

        /// The prompting mode, from the completion argument of SQLDriverConnect (same numbers).
        enum PromptType : int32_t
        {
            PROMPT_NEVER = 0,
            PROMPT_COMPLETE = 1,
            PROMPT_ALWAYS = 2,
            PROMPT_COMPLETE_REQUIRED = 3
        };

        /// Describes one connection setting: a text and its candidate values.
        struct ConnectionSettingInfo
        {
            Support::kadro_wstring m_text;
            std::vector<Support::Variant> m_values;
        };
    }
}

#endif
