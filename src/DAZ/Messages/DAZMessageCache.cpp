/*
 * Looks up message texts and native error codes in nested maps that go from locale to component to
 * key. A lookup that is given a reader tries the maps first, then lets the reader parse into those
 * same maps, and finally looks again to copy the result out. Each public lookup or clear holds
 * m_lock for its whole run, while the NoLock helper relies on its caller for that.
 */
#include "Messages/DAZMessageCache.h"

#include "Messages/DAZXmlMessageReader.h"

#include "Support/KadroAssert.h"

namespace Kadro
{
    namespace DAZ
    {
        using Support::CriticalSectionGuard;
        using Support::kadro_wstring;

        DAZMessageCache::DAZMessageCache() {}

        DAZMessageCache::~DAZMessageCache() {}

        // The caller must hold m_lock. A miss at any of the three levels returns false and leaves
        // both out parameters untouched; find is used so that a miss adds no empty entry.
        bool DAZMessageCache::GetErrorMessageNoLock(std::string const& in_locale, kadro_wstring const& in_key,
                                                    int32_t in_componentId, kadro_wstring& out_text,
                                                    int32_t& out_nativeErrorCode) const
        {
            LocaleMessageMap::const_iterator const locale = m_messages.find(in_locale);
            if (m_messages.end() == locale)
            {
                return false;
            }
            ComponentMessageMap::const_iterator const component = locale->second.find(in_componentId);
            if (locale->second.end() == component)
            {
                return false;
            }
            KeyMessageMap::const_iterator const message = component->second.find(in_key);
            if (component->second.end() == message)
            {
                return false;
            }
            out_text = message->second.first;
            out_nativeErrorCode = message->second.second;
            return true;
        }

        bool DAZMessageCache::GetErrorMessage(std::string const& in_locale, kadro_wstring const& in_key,
                                              int32_t in_componentId, kadro_wstring& out_text,
                                              int32_t& out_nativeErrorCode)
        {
            // A lookup made from inside a running parse arrives here on the thread that already
            // holds m_lock, so the lock must let its owner enter again.
            CriticalSectionGuard guard(m_lock);
            return GetErrorMessageNoLock(in_locale, in_key, in_componentId, out_text, out_nativeErrorCode);
        }

        DAZMessageCache::LookupStatus
        DAZMessageCache::GetErrorMessage(DAZXmlMessageReader& io_reader, std::string const& in_locale,
                                         kadro_wstring const& in_key, int32_t in_componentId,
                                         kadro_wstring const* in_vendorPrefix, kadro_wstring& out_text,
                                         int32_t& out_nativeErrorCode)
        {
            CriticalSectionGuard guard(m_lock);
            if (GetErrorMessageNoLock(in_locale, in_key, in_componentId, out_text, out_nativeErrorCode))
            {
                return MESSAGE_FOUND;
            }
            bool found = false;
            // The value of found counts only when the reader returns true; false means there was
            // no file to read.
            if (!io_reader.GetErrorMessage(in_key, in_componentId, in_vendorPrefix, m_messages, found))
            {
                return NO_MESSAGE_FILE;
            }
            if (!found)
            {
                return MESSAGE_NOT_IN_FILE;
            }
            // The reader reports only that it stored the message, so a second lookup copies it
            // out. This needs a reader made for in_locale, since the call above passes it no
            // locale.
            bool const cached = GetErrorMessageNoLock(in_locale, in_key, in_componentId, out_text, out_nativeErrorCode);
            KD_ASSERT(cached);
            return MESSAGE_FOUND;
        }

        void DAZMessageCache::Clear(int32_t in_componentId)
        {
            CriticalSectionGuard guard(m_lock);
            for (LocaleMessageMap::value_type& locale : m_messages)
            {
                // Erasing an id that a locale does not hold does nothing.
                locale.second.erase(in_componentId);
            }
        }

        void DAZMessageCache::Clear()
        {
            CriticalSectionGuard guard(m_lock);
            for (LocaleMessageMap::value_type& locale : m_messages)
            {
                locale.second.clear();
            }
        }
    }
}
