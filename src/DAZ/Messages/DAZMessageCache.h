#ifndef KADRO_DAZ_MESSAGES_DAZMESSAGECACHE_H
#define KADRO_DAZ_MESSAGES_DAZMESSAGECACHE_H

#include "Messages/MessageMaps.h"

#include "Support/CriticalSection.h"
#include "Support/kadro_wstring.h"

#include <string>

namespace Kadro
{
    namespace DAZ
    {
        class DAZXmlMessageReader;

        /// Every message a reader has passed, by locale, component and key, with its complete text.
        /// Its own lock guards the maps; a parse runs under that lock, so a lookup of a cached
        /// text waits while another thread reads a file. Taken after the manager's lock, never
        /// before it.
        class DAZMessageCache
        {
        public:
            enum LookupStatus
            {
                MESSAGE_FOUND = 0,
                MESSAGE_NOT_IN_FILE = 1,
                NO_MESSAGE_FILE = 2
            };

            DAZMessageCache();
            ~DAZMessageCache();

            DAZMessageCache(DAZMessageCache const&) = delete;
            DAZMessageCache& operator=(DAZMessageCache const&) = delete;

            /// Copies a cached text and code; false when not cached.
            bool GetErrorMessage(std::string const& in_locale, Support::kadro_wstring const& in_key,
                                 int32_t in_componentId, Support::kadro_wstring& out_text,
                                 int32_t& out_nativeErrorCode);

            /// The cached text, else the reader's file read on to it.
            LookupStatus GetErrorMessage(DAZXmlMessageReader& io_reader, std::string const& in_locale,
                                         Support::kadro_wstring const& in_key, int32_t in_componentId,
                                         Support::kadro_wstring const* in_vendorPrefix,
                                         Support::kadro_wstring& out_text, int32_t& out_nativeErrorCode);

            /// Removes the component's texts in every locale.
            void Clear(int32_t in_componentId);

            /// Removes every text; the locale entries stay, empty.
            void Clear();

        private:
            bool GetErrorMessageNoLock(std::string const& in_locale, Support::kadro_wstring const& in_key,
                                       int32_t in_componentId, Support::kadro_wstring& out_text,
                                       int32_t& out_nativeErrorCode) const;

            LocaleMessageMap m_messages;
            Support::CriticalSection m_lock;
        };
    }
}

#endif
