/*
 * Keeps the text of enum values that the client does not model, keyed by hash, so that the hash
 * alone is enough to get the text back. Writers and readers of the map take the two sides of one
 * reader-writer lock. A single container is reached through a global pointer, which is null until
 * InitEnumOverflowContainer has run and again after CleanupEnumOverflowContainer.
 */
#include "CloudClient/core/utils/EnumParseOverflowContainer.h"

#include "CloudClient/core/utils/Logging.h"

namespace Kiv
{
    namespace Utils
    {
        namespace
        {
            const char* const kTag = "EnumParseOverflowContainer";
        }

        const std::string& EnumParseOverflowContainer::RetrieveOverflow(std::int32_t in_hashCode) const
        {
            Threading::ReaderLockGuard guard(m_overflowLock);
            auto found = m_overflowMap.find(in_hashCode);
            if (found != m_overflowMap.end())
            {
                KIV_LOG_STREAM(Logging::LogLevel::Debug, kTag,
                               "Found value " << found->second << " for hash " << in_hashCode
                                              << " from enum overflow container.");
                // Hands out a reference into the map, not a copy, so it must not be used after the
                // container is destroyed.
                return found->second;
            }
            KIV_LOG_STREAM(Logging::LogLevel::Error, kTag,
                           "Could not find a previously stored overflow value for hash "
                               << in_hashCode << ". This will likely break some requests.");
            // The method returns a reference, so the empty result has to be a member that outlives
            // the call.
            return m_emptyString;
        }

        void EnumParseOverflowContainer::StoreOverflow(std::int32_t in_hashCode, const std::string& in_value)
        {
            Threading::WriterLockGuard guard(m_overflowLock);
            KIV_LOG_STREAM(Logging::LogLevel::Warn, kTag,
                           "Encountered enum member " << in_value
                                                      << " which is not modeled in your clients. You should update "
                                                         "your clients when you get a chance.");
            // A later value with the same hash replaces the earlier one.
            m_overflowMap[in_hashCode] = in_value;
        }
    }

    namespace
    {
        // Created by start-up and destroyed by shut-down; only read in between.
        Utils::EnumParseOverflowContainer* s_enumOverflow = nullptr;
    }

    Utils::EnumParseOverflowContainer* GetEnumOverflowContainer()
    {
        return s_enumOverflow;
    }

    void InitEnumOverflowContainer()
    {
        // Deleting null does nothing, so the first call needs no test. A repeated call discards
        // the stored values and invalidates pointers handed out before.
        delete s_enumOverflow;
        s_enumOverflow = new Utils::EnumParseOverflowContainer();
    }

    void CleanupEnumOverflowContainer()
    {
        delete s_enumOverflow;
        // Resetting to null makes a second clean-up harmless.
        s_enumOverflow = nullptr;
    }
}
