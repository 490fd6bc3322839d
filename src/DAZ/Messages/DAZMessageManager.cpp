/*
 * Resolves a component id to a message file, and a file and locale to a reader, then asks the
 * cache for the text, which reads the file on if needed. A lookup first tries the cache alone and
 * takes m_lock only on a miss or when an invalidation is pending. Changes of names or settings
 * drop readers and cached texts, at once when no reader is in use and otherwise at a later lookup.
 * The count of readers in use, guarded by m_lock, decides between the two. Failures end in
 * OnError, which builds the fallback text.
 */
#include "Messages/DAZMessageManager.h"

#include "Messages/DAZXmlMessageReader.h"
#include "Messages/MessageLog.h"

#include "DAZ/DAZDriverSingleton.h"
#include "DAZ/DAZException.h"
#include "DAZ/IDriver.h"
#include "Support/ErrorException.h"
#include "Support/IMessageSource.h"
#include "Support/KadroAssert.h"
#include "Support/KadroSettingReader.h"
#include "Support/KadroThrow.h"
#include "Support/SharedPtr.h"
#include "Support/Utf8Text.h"

#include <cctype>

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        namespace
        {
            char const DEFAULT_LOCALE[] = "en-US";
            char const DEFAULT_COMPONENT_NAME[] = "DAZ";

            // The SDK's own message files, in the order their readers are made for a new locale.
            char const* const SDK_MESSAGE_FILES[] = {"ODBCMessages", "SQLEngineMessages", "CSCommonMessages",
                                                     "ServerMessages", "OLEDBMessages"};

            struct ComponentFile
            {
                int32_t componentId;
                char const* fileName;
            };

            // Several ids may share one file: 1, 2 and 3 all lead to ODBCMessages and so to the
            // same reader within a locale. An id missing here, such as 6, is answered with a
            // fallback text until RegisterMessages assigns it a file.
            constexpr ComponentFile SDK_COMPONENT_FILES[] = {
                {1, "ODBCMessages"},     {2, "ODBCMessages"},   {3, "ODBCMessages"},   {4, "SQLEngineMessages"},
                {5, "CSCommonMessages"}, {7, "ServerMessages"}, {11, "OLEDBMessages"},
            };

            // Depth of fallback texts being built on this thread: the reason of a nested failure is
            // taken without a message source, so that one failing lookup cannot start another.
            thread_local int t_fallbackDepth = 0;

            // Raises the depth for the length of a scope, so that it drops again even when
            // building the reason throws.
            class FallbackDepth
            {
            public:
                FallbackDepth() { ++t_fallbackDepth; }
                ~FallbackDepth() { --t_fallbackDepth; }
            };

            // Doubles inner quotes so that the end of a parameter stays recognisable: O'Neil
            // becomes 'O''Neil'. A null parameter becomes '', the same as an empty one.
            kadro_wstring QuoteParameter(kadro_wstring const& in_parameter)
            {
                kadro_wstring quoted(in_parameter.IsNull() ? kadro_wstring("") : in_parameter);
                quoted.Replace(kadro_wstring("'"), kadro_wstring("''"));
                return kadro_wstring("'") + quoted + kadro_wstring("'");
            }

            // Must be called while an exception is being handled, because it reads the current
            // one. A failure in here is swallowed and gives a fixed text, so the caller can always
            // go on to its fallback.
            kadro_wstring ReasonOfCurrentException(std::string const& in_locale)
            {
                try
                {
                    SharedPtr<IMessageSource> source;
                    // At depth 0 the driver's message source may be used to word the exception,
                    // which can lead back into GetErrorMessage on this thread. If that inner
                    // lookup fails too, it finds depth 1, leaves source null and the recursion
                    // ends.
                    if (0 == t_fallbackDepth)
                    {
                        IDriver* driver = DAZDriverSingleton::GetDAZDriver();
                        if (nullptr != driver)
                        {
                            source = driver->GetMessageSource();
                        }
                    }
                    FallbackDepth depth;
                    return ErrorException::GetCurrentExceptionMessage(source.Get(), in_locale);
                }
                catch (...)
                {
                    return kadro_wstring("Unknown exception.");
                }
            }
        }

        // Assigns the SDK's component ids before any driver file can be registered, so a later
        // RegisterMessages call that reuses one of them throws. No lock is taken, as no other
        // thread can know the object yet.
        DAZMessageManager::DAZMessageManager(bool in_vendorPrefix) :
            m_vendorPrefix(in_vendorPrefix), m_readersInUse(0), m_readerResetPending(false),
            m_invalidationPending(false)
        {
            for (ComponentFile const& entry : SDK_COMPONENT_FILES)
            {
                m_componentsToFileMap[entry.componentId] = kadro_wstring(entry.fileName);
            }
            InitializeSDKMessages(DEFAULT_LOCALE);
        }

        DAZMessageManager::~DAZMessageManager()
        {
            CriticalSectionGuard guard(m_lock);
            // Deleting the readers while a lookup still works with one would leave it a dangling
            // reference.
            KD_ASSERT(0 == m_readersInUse);
            m_readers.DeleteClear();
        }

        bool DAZMessageManager::IsLocaleTag(std::string const& in_locale)
        {
            if (in_locale.empty())
            {
                return false;
            }
            for (char const c : in_locale)
            {
                // isalnum is defined only for values of unsigned char and EOF, so a plain char
                // that is negative must be converted first. The test against 0x80 then keeps out
                // letters that the C locale in force might accept beyond ASCII.
                unsigned char const u = static_cast<unsigned char>(c);
                bool const asciiAlnum = (u < 0x80) && (0 != isalnum(u));
                if (!asciiAlnum && '-' != c && '_' != c)
                {
                    return false;
                }
            }
            return true;
        }

        // A well-formed tag is returned unchanged, with no check that messages exist for it. An
        // empty string or one like "../x" fails the test because of its dots and slash, and is
        // replaced by the driver's locale or, if that is no tag either, by "en-US".
        std::string DAZMessageManager::NormalizeLocale(std::string const& in_locale) const
        {
            if (IsLocaleTag(in_locale))
            {
                return in_locale;
            }
            // The locale becomes part of a file path: anything but a tag gives the driver-wide locale.
            std::string driverWide;
            // A failure to read the settings must not fail the lookup; the emptied string fails
            // IsLocaleTag and so selects the default.
            try
            {
                driverWide = KadroSettingReader::GetDriverLocale();
            }
            catch (...)
            {
                driverWide.clear();
            }
            return IsLocaleTag(driverWide) ? driverWide : std::string(DEFAULT_LOCALE);
        }

        // The parameters a and it's give ['a', 'it''s'], and an empty list gives [].
        kadro_wstring DAZMessageManager::FormatMessageParameters(std::vector<kadro_wstring> const& in_parameters)
        {
            kadro_wstring text("[");
            for (size_t i = 0; i < in_parameters.size(); ++i)
            {
                if (0 != i)
                {
                    text += kadro_wstring(", ");
                }
                text += QuoteParameter(in_parameters[i]);
            }
            return text + kadro_wstring("]");
        }

        void DAZMessageManager::GetErrorMessage(std::string const& in_locale, kadro_wstring const& in_key,
                                                int32_t in_componentId, kadro_wstring& out_text,
                                                int32_t& out_nativeErrorCode,
                                                std::vector<kadro_wstring> const* in_parameters)
        {
            // The normalized locale is used for the cache, the readers and the log line alike, so
            // that different unusable locales share one set of entries.
            std::string const locale = NormalizeLocale(in_locale);
            try
            {
                // A cached text needs only the cache's lock, unless what is cached is stale.
                if (!m_invalidationPending.load() &&
                    m_cache.GetErrorMessage(locale, in_key, in_componentId, out_text, out_nativeErrorCode))
                {
                    return;
                }
                // The path is read before the manager's lock: when this is the first read of the
                // settings, the changes it announces are recorded before any reader is in use.
                KadroSettingReader::GetErrorMessagesPath(std::string());
                FindMessage(locale, in_key, in_parameters, in_componentId, out_text, out_nativeErrorCode);
            }
            catch (...)
            {
                // The reason is taken first, while the exception is still the current one, and
                // before this handler takes m_lock, since wording it may start another lookup.
                kadro_wstring const reason = ReasonOfCurrentException(locale);
                kadro_wstring const parameters =
                    (nullptr == in_parameters) ? kadro_wstring("[]") : FormatMessageParameters(*in_parameters);
                std::string const key = ToUtf8(in_key);
                std::string const parameterText = ToUtf8(parameters);
                std::string const reasonText = ToUtf8(reason);
                LogMessageLine(LOG_ERROR, "Kadro::DAZ", "DAZMessageManager", "GetErrorMessage",
                               "Exception caught - in_locale='%s' in_messageID='%s' in_messageParameters=%s "
                               "in_sourceComponentID=%d : %s",
                               locale.c_str(), key.c_str(), parameterText.c_str(), static_cast<int>(in_componentId),
                               reasonText.c_str());
                // OnError reads the vendor and component names, which can be changed by other
                // threads, so it needs m_lock. Logging is already done by now and does not
                // lengthen this hold of the lock.
                CriticalSectionGuard guard(m_lock);
                OnError(in_key, in_parameters, in_componentId, reason, out_text, out_nativeErrorCode);
            }
        }

        // Expects a normalized locale, and fills both out parameters on each path that returns.
        // The order matters: pending invalidations are applied before a reader is fetched, because
        // applying them deletes the readers.
        void DAZMessageManager::FindMessage(std::string const& in_locale, kadro_wstring const& in_key,
                                            std::vector<kadro_wstring> const* in_parameters, int32_t in_componentId,
                                            kadro_wstring& out_text, int32_t& out_nativeErrorCode)
        {
            CriticalSectionGuard guard(m_lock);
            if (0 != m_readersInUse)
            {
                // A lookup from inside a reader on this thread (the lock is ours): the readers are
                // busy, so only the cache can answer.
                if (!m_cache.GetErrorMessage(in_locale, in_key, in_componentId, out_text, out_nativeErrorCode))
                {
                    OnError(in_key, in_parameters, in_componentId,
                            kadro_wstring("No message found for the given MessageID/Component combination."), out_text,
                            out_nativeErrorCode);
                }
                return;
            }
            ApplyPendingInvalidation();

            std::map<int32_t, kadro_wstring>::const_iterator const file = m_componentsToFileMap.find(in_componentId);
            if (m_componentsToFileMap.end() == file)
            {
                OnError(in_key, in_parameters, in_componentId,
                        kadro_wstring("Invalid source component ID: ") + kadro_wstring(std::to_string(in_componentId)),
                        out_text, out_nativeErrorCode);
                return;
            }
            // SDK readers for a locale are made at its first lookup, and again after a reset has
            // emptied m_initializedLocales.
            if (0 == m_initializedLocales.count(in_locale))
            {
                InitializeSDKMessages(in_locale);
            }
            ReaderMap& readers = GetReaders(in_locale);
            ReaderMap::iterator found = readers.find(file->second);
            if (readers.end() == found)
            {
                // A driver's file: its reader appears on the first lookup in each locale.
                found = readers.TakeOwnership(file->second,
                                              new DAZXmlMessageReader(file->second, in_locale, true, m_componentNames));
            }
            DAZXmlMessageReader& reader = *found->second;

            // From here until the return, a name change or InvalidateCache coming from inside the
            // reader is only recorded, which keeps the reference above valid. This object is
            // declared after the guard and so destroyed before it, which means the count changes
            // only under m_lock.
            ReaderUse use(m_readersInUse);
            // A null pointer tells the reader to add no vendor name. The cached text is complete,
            // so a change of this prefix has to empty the cache, as SetVendorName does.
            kadro_wstring const* vendorPrefix = (m_vendorPrefix && !m_vendorName.IsNull()) ? &m_vendorName : nullptr;
            switch (m_cache.GetErrorMessage(reader, in_locale, in_key, in_componentId, vendorPrefix, out_text,
                                            out_nativeErrorCode))
            {
            case DAZMessageCache::MESSAGE_FOUND:
                return;
            case DAZMessageCache::NO_MESSAGE_FILE:
            {
                // No file could be read, so the text names the places that were tried, joined by "
                // or ".
                std::vector<kadro_wstring> const paths = reader.GetCandidatePaths(true);
                OnError(in_key, in_parameters, in_componentId,
                        kadro_wstring("Could not open error message files - Check that ") +
                            kadro_wstring::Join(paths.begin(), paths.end(), kadro_wstring(" or ")) +
                            kadro_wstring(" exists and are accessible."),
                        out_text, out_nativeErrorCode);
                return;
            }
            case DAZMessageCache::MESSAGE_NOT_IN_FILE:
                OnError(in_key, in_parameters, in_componentId,
                        kadro_wstring("Message not found in file ") + reader.GetActualPath(), out_text,
                        out_nativeErrorCode);
                return;
            }
        }

        // The caller must hold m_lock. With the vendor prefix on, vendor Kadro, no name set for
        // DAZ_ERROR, key K, component 6 and no parameters, the text is "[Kadro][DAZ] An error
        // occurred while attempting to retrieve the error message for key 'K' and component ID 6:
        // " followed by the reason.
        void DAZMessageManager::OnError(kadro_wstring const& in_key, std::vector<kadro_wstring> const* in_parameters,
                                        int32_t in_componentId, kadro_wstring const& in_reason, kadro_wstring& out_text,
                                        int32_t& out_nativeErrorCode)
        {
            kadro_wstring text("");
            if (m_vendorPrefix && !m_vendorName.IsNull())
            {
                text += m_vendorName;
            }
            ComponentNameMap::const_iterator const named = m_componentNames.find(DAZ_ERROR);
            text += kadro_wstring("[");
            text += (m_componentNames.end() != named) ? named->second : kadro_wstring(DEFAULT_COMPONENT_NAME);
            text += kadro_wstring("] An error occurred while attempting to retrieve the error message for key '");
            text += in_key;
            if (nullptr != in_parameters)
            {
                text += kadro_wstring("' with message parameters ") + FormatMessageParameters(*in_parameters) +
                        kadro_wstring(" and component ID ");
            }
            else
            {
                text += kadro_wstring("' and component ID ");
            }
            text += kadro_wstring(std::to_string(in_componentId)) + kadro_wstring(": ") + in_reason;
            out_text = text;
            // This code is also the sign by which DAZMessageSource knows a fallback text and
            // leaves out the substitution.
            out_nativeErrorCode = DAZ_INVALID_ERRORCODE;
        }

        void DAZMessageManager::InitializeSDKMessages(std::string const& in_locale)
        {
            ReaderMap& readers = GetReaders(in_locale);
            for (char const* fileName : SDK_MESSAGE_FILES)
            {
                kadro_wstring const name(fileName);
                readers.TakeOwnership(name, new DAZXmlMessageReader(name, in_locale, true, m_componentNames));
            }
            // Recorded last, so that a failure while making the readers leaves the locale
            // unrecorded and the next lookup tries again.
            m_initializedLocales.insert(in_locale);
        }

        // Creates an empty map for a new locale. The reference it returns is valid only until
        // ResetReaders deletes the maps, so it must not be kept beyond the hold of m_lock.
        DAZMessageManager::ReaderMap& DAZMessageManager::GetReaders(std::string const& in_locale)
        {
            LocaleReaderMap::iterator found = m_readers.find(in_locale);
            if (m_readers.end() == found)
            {
                found = m_readers.TakeOwnership(in_locale, new ReaderMap());
            }
            return *found->second;
        }

        // An id that already has a file is refused even if the file name is the same. No reader is
        // made here; FindMessage makes it when a message of the component is first wanted.
        void DAZMessageManager::RegisterMessages(kadro_wstring const& in_fileName,
                                                 std::vector<int32_t> const& in_componentIds)
        {
            KD_ASSERT(!in_fileName.IsEmpty());
            CriticalSectionGuard guard(m_lock);
            for (int32_t const id : in_componentIds)
            {
                std::map<int32_t, kadro_wstring>::const_iterator const assigned = m_componentsToFileMap.find(id);
                if (m_componentsToFileMap.end() != assigned)
                {
                    KDTHROW(DAZException(LocalizableDiagnostic(
                        DAZ_ERROR, kadro_wstring("DuplicateComponentErr"),
                        std::vector<kadro_wstring>{kadro_wstring(std::to_string(id)), in_fileName, assigned->second})));
                }
                m_componentsToFileMap[id] = in_fileName;
            }
        }

        void DAZMessageManager::SetComponentName(int32_t in_componentId, kadro_wstring const& in_name)
        {
            CriticalSectionGuard guard(m_lock);
            m_componentNames[in_componentId] = in_name;
            // Only this component's cached texts are dropped, as they may carry the old name.
            m_cache.Clear(in_componentId);
            // Readers start their files again, so that the texts they had passed are read anew
            // under the new name; other components' texts stay cached.
            if (0 == m_readersInUse)
            {
                ResetReaders();
            }
            else
            {
                // A reader on this thread's own call stack is still working, so deleting it has to
                // wait for ApplyPendingInvalidation.
                m_readerResetPending = true;
            }
        }

        void DAZMessageManager::SetVendorName(kadro_wstring const& in_name)
        {
            kadro_wstring const stored = kadro_wstring("[") + in_name + kadro_wstring("]");
            CriticalSectionGuard guard(m_lock);
            // The brackets are part of the stored name, so the comparison is between bracketed
            // forms, "[Kadro]" with "[Kadro]". Setting the same name again returns early and
            // spares the cache and the readers.
            if (!m_vendorName.IsNull() && stored == m_vendorName)
            {
                return;
            }
            m_vendorName = stored;
            // Without the prefix, texts do not contain the vendor name, so what is cached stays
            // correct.
            if (m_vendorPrefix)
            {
                InvalidateCache();
            }
        }

        void DAZMessageManager::InvalidateCache()
        {
            CriticalSectionGuard guard(m_lock);
            if (0 != m_readersInUse)
            {
                m_invalidationPending.store(true);
                return;
            }
            // The flag is cleared before the work starts. A request that arrives from another
            // thread meanwhile sets it again and is carried out by the next lookup, whereas
            // clearing it afterwards would lose that request.
            m_invalidationPending.store(false);
            DoInvalidateCache();
        }

        void DAZMessageManager::RequestInvalidation()
        {
            // Besides asking for the invalidation, the flag makes GetErrorMessage skip its quick
            // cache lookup, so the next call goes through FindMessage, where the flag is handled.
            m_invalidationPending.store(true);
        }

        // The caller must hold m_lock and have found no reader in use. A full invalidation also
        // resets the readers and clears m_readerResetPending, so the smaller reset is needed only
        // when no invalidation was requested.
        void DAZMessageManager::ApplyPendingInvalidation()
        {
            KD_ASSERT(0 == m_readersInUse);
            if (m_invalidationPending.exchange(false))
            {
                DoInvalidateCache();
            }
            else if (m_readerResetPending)
            {
                ResetReaders();
            }
        }

        void DAZMessageManager::DoInvalidateCache()
        {
            // Cache and readers go together: a new reader starts its file from the beginning and
            // can supply the emptied texts again, which a reader already past them would not.
            m_cache.Clear();
            ResetReaders();
        }

        // The caller must hold m_lock with no reader in use, since all readers are deleted. Other
        // locales lose their mark in m_initializedLocales and get new SDK readers at their next
        // lookup, while those for "en-US" are made at once, as in the constructor.
        void DAZMessageManager::ResetReaders()
        {
            m_readers.DeleteClear();
            m_initializedLocales.clear();
            m_readerResetPending = false;
            InitializeSDKMessages(DEFAULT_LOCALE);
        }
    }
}
