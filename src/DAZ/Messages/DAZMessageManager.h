#ifndef KADRO_DAZ_MESSAGES_DAZMESSAGEMANAGER_H
#define KADRO_DAZ_MESSAGES_DAZMESSAGEMANAGER_H

#include "Messages/DAZMessageCache.h"
#include "Messages/MessageMaps.h"

#include "Support/AutoValueMap.h"
#include "Support/CriticalSection.h"
#include "Support/kadro_wstring.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        class DAZXmlMessageReader;

        /// Answers the text and native error code of a message key of a component in a locale. It
        /// knows which file serves each component, keeps one reader per file and locale and every
        /// message read in the cache, and never fails a lookup: a text it cannot find becomes a
        /// fallback text naming key, parameters, component and reason, with code -1.
        ///
        /// Locks: its own lock first, then the cache's, then the settings reader's. An
        /// invalidation never destroys a reader that a lookup is using: while one is in use it is
        /// only recorded, and done by the next lookup (see RequestInvalidation).
        class DAZMessageManager
        {
        public:
            /// Creates the SDK readers for "en-US"; reads nothing.
            explicit DAZMessageManager(bool in_vendorPrefix);
            ~DAZMessageManager();

            DAZMessageManager(DAZMessageManager const&) = delete;
            DAZMessageManager& operator=(DAZMessageManager const&) = delete;

            /// The text (placeholders not filled in) and native error code; the fallback text and -1
            /// when it cannot be found. in_parameters (null: none) only go into fallback texts and
            /// log lines. A locale that is not a locale tag is replaced by the driver-wide locale.
            void GetErrorMessage(std::string const& in_locale, Support::kadro_wstring const& in_key,
                                 int32_t in_componentId, Support::kadro_wstring& out_text, int32_t& out_nativeErrorCode,
                                 std::vector<Support::kadro_wstring> const* in_parameters);

            /// Assigns the file to each id; an id already assigned throws "DuplicateComponentErr"
            /// (the ids before it stay assigned).
            void RegisterMessages(Support::kadro_wstring const& in_fileName,
                                  std::vector<int32_t> const& in_componentIds);

            void SetComponentName(int32_t in_componentId, Support::kadro_wstring const& in_name);
            void SetVendorName(Support::kadro_wstring const& in_name);

            /// Forgets every reader and every cached text (deferred while a reader is in use).
            void InvalidateCache();

            /// Marks everything loaded as stale without taking any lock; the next lookup
            /// invalidates. Safe from a settings-change notification on any thread.
            void RequestInvalidation();

            /// "[" + each parameter quoted with single quotes (inner quotes doubled), joined by ", " + "]".
            static Support::kadro_wstring
            FormatMessageParameters(std::vector<Support::kadro_wstring> const& in_parameters);

            /// Letters, digits, '-' and '_' only, and not empty ("en-US").
            static bool IsLocaleTag(std::string const& in_locale);

        private:
            typedef Support::AutoValueMap<Support::kadro_wstring, DAZXmlMessageReader> ReaderMap;
            typedef Support::AutoValueMap<std::string, ReaderMap> LocaleReaderMap;

            /// Counts readers in use on the lock's owning thread.
            class ReaderUse
            {
            public:
                explicit ReaderUse(int& io_count) : m_count(io_count) { ++m_count; }
                ~ReaderUse() { --m_count; }

            private:
                int& m_count;
            };

            void FindMessage(std::string const& in_locale, Support::kadro_wstring const& in_key,
                             std::vector<Support::kadro_wstring> const* in_parameters, int32_t in_componentId,
                             Support::kadro_wstring& out_text, int32_t& out_nativeErrorCode);
            void OnError(Support::kadro_wstring const& in_key, std::vector<Support::kadro_wstring> const* in_parameters,
                         int32_t in_componentId, Support::kadro_wstring const& in_reason,
                         Support::kadro_wstring& out_text, int32_t& out_nativeErrorCode);
            void InitializeSDKMessages(std::string const& in_locale);
            ReaderMap& GetReaders(std::string const& in_locale);
            void ApplyPendingInvalidation();
            void ResetReaders();
            void DoInvalidateCache();
            std::string NormalizeLocale(std::string const& in_locale) const;

            LocaleReaderMap m_readers;
            std::map<int32_t, Support::kadro_wstring> m_componentsToFileMap;
            ComponentNameMap m_componentNames;
            DAZMessageCache m_cache;
            std::set<std::string> m_initializedLocales;
            Support::CriticalSection m_lock;
            Support::kadro_wstring m_vendorName;
            bool m_vendorPrefix;
            // Both guarded by m_lock.
            int m_readersInUse;
            bool m_readerResetPending;
            // Set from settings notifications, which must not take m_lock.
            std::atomic<bool> m_invalidationPending;
        };
    }
}

#endif
