#ifndef KADRO_DAZ_MESSAGES_MESSAGEMAPS_H
#define KADRO_DAZ_MESSAGES_MESSAGEMAPS_H

#include "Support/kadro_wstring.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace Kadro
{
    namespace DAZ
    {
        /// Component id to display name.
        typedef std::map<int32_t, Support::kadro_wstring> ComponentNameMap;

        /// A message: the complete text (prefixes included, placeholders not yet filled in) and
        /// its native error code.
        typedef std::pair<Support::kadro_wstring, int32_t> CachedMessage;

        /// Message key to message.
        typedef std::map<Support::kadro_wstring, CachedMessage> KeyMessageMap;

        /// Component id to its messages.
        typedef std::map<int32_t, KeyMessageMap> ComponentMessageMap;

        /// Locale to its components' messages.
        typedef std::map<std::string, ComponentMessageMap> LocaleMessageMap;
    }
}

#endif
