#ifndef KADRO_SUPPORT_PLATFORM_H
#define KADRO_SUPPORT_PLATFORM_H

#include "Support/ThreadSafeLazy.h"
#include "Support/ThreadSafeSharedObject.h"
#include "Support/kadro_wstring.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace Kadro
{
    namespace Support
    {
        class CriticalSection;
        class IWStringConverter;
        class IWStreamConverterFactory;
        class ODBCStringConverter;
        class OpenSslWrapperSingleton;
        class WideStreamConverterFactory;
        class WideStringConverter;

        /// A shared OpenSSL helper; nothing creates one yet, its holder only exists.
        class OpenSslWrapper : public ThreadSafeSharedObject
        {
        };

        /// Frees a wrapper by releasing the holder's reference.
        struct OpenSslWrapperDeleter
        {
            static void Free(OpenSslWrapper const* in_wrapper)
            {
                if (in_wrapper)
                    in_wrapper->Release();
            }
        };

        /// The process platform object: owns the process's string converters and knows the
        /// application, the user, the process id and the locale. Created by the first
        /// InitializePlatform and deleted by the matching last UninitializePlatform; callers
        /// serialise those two.
        class Platform
        {
        public:
            /// Makes the OpenSSL wrapper for the lazy holder.
            class OpenSSLWrapperFactory
            {
            public:
                virtual ~OpenSSLWrapperFactory() {}
                virtual OpenSslWrapper* CreateOpenSslWrapper() const = 0;
            };

            /// Counts a use and returns the platform object, creating it on the first use.
            static Platform* InitializePlatform(bool in_logToStdErr);

            /// Undoes one InitializePlatform; the last one deletes the object.
            static void UninitializePlatform();

            static void SetLogToStdErr(bool in_enable);

            /// Traces the message at level 1, and with the switch on writes it to standard error.
            static void LogToStdErr(std::string const& in_message);

            /// The locale's full name, fixed when the platform was created.
            kadro_wstring const& GetLocaleName() const { return *m_localeName; }

            /// The language code of the current default locale, read at each call.
            kadro_wstring GetLocaleLanguage() const;

            /// Created on the first request; the same object afterwards.
            ODBCStringConverter* GetODBCStringConverter() const;

            WideStringConverter* GetWStringConverter() const { return m_wStringConverter; }
            WideStreamConverterFactory* GetWStreamConverterFactory() const { return m_wStreamConverterFactory; }

            /// The executable's file name, "Unknown" when it cannot be found.
            kadro_wstring GetApplicationName() const;

            /// The login name of the real user id, empty when it cannot be found.
            kadro_wstring GetCurrentUserName() const;

            kadro_wstring GetDriverProcessId() const;

            /// The process object, null when none exists.
            static Platform* s_platform;

        private:
            explicit Platform(bool in_logToStdErr);
            ~Platform();

            Platform(Platform const&) = delete;
            Platform& operator=(Platform const&) = delete;

            CriticalSection* m_criticalSection;
            /// Made on first use under the lock, then read without it.
            mutable std::atomic<ODBCStringConverter*> m_odbcStringConverter;
            WideStringConverter* m_wStringConverter;
            WideStreamConverterFactory* m_wStreamConverterFactory;
            kadro_wstring* m_localeName;
            OpenSslWrapperSingleton* m_openSslWrapper;

            static uint32_t s_initCount;
            static bool s_traceToStdErr;
        };

        /// The lazy holder of the OpenSSL wrapper; it creates only through a creator.
        class OpenSslWrapperSingleton : public ThreadSafeLazy<OpenSslWrapper, OpenSslWrapperSingleton,
                                                              OpenSslWrapperDeleter, Platform::OpenSSLWrapperFactory>
        {
        protected:
            using ThreadSafeLazy::DoCreateInstance;
            OpenSslWrapper* DoCreateInstance(Platform::OpenSSLWrapperFactory const* in_openSSLWrapperFactory) override;
        };
    }
}

#endif
