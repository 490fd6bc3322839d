/*
 * Keeps one reference-counted object per process that owns the shared support services and answers
 * questions about the process and its user. InitializePlatform() and UninitializePlatform() must
 * be paired: the first call builds the object and the last release deletes it. The constructor
 * creates the critical section first and most services with it, while the ODBC converter waits for
 * its first request and is then built under that critical section. The queries take narrow text
 * from ICU or the operating system and return it as kadro_wstring, decoded as UTF-8.
 */
#include "Support/Platform.h"

#include "Support/CriticalSection.h"
#include "Support/ErrorException.h"
#include "Support/FileSystemUtils.h"
#include "Support/KadroAssert.h"
#include "Support/NumberConverter.h"
#include "Support/ODBCStringConverter.h"
#include "Support/WideStreamConverterFactory.h"
#include "Support/WideStringConverter.h"
#include "Tools/KadroTrace.h"

#include <unicode/locid.h>

#include <climits>
#include <cstdio>
#include <iostream>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        Platform* Platform::s_platform = nullptr;
        // Calls to InitializePlatform() not yet given back. It is raised before the object is
        // built, and set back to 0 if building throws.
        uint32_t Platform::s_initCount = 0;
        // Outlives the platform object: deleting the object leaves the flag as it is, and the next
        // construction overwrites it.
        bool Platform::s_traceToStdErr = false;

        // The factory decides which concrete wrapper is made; it must not be null.
        OpenSslWrapper*
        OpenSslWrapperSingleton::DoCreateInstance(Platform::OpenSSLWrapperFactory const* in_openSSLWrapperFactory)
        {
            KD_ASSERT(in_openSSLWrapperFactory);
            return in_openSSLWrapperFactory->CreateOpenSslWrapper();
        }

        // Returns the shared object, building it only when the count was 0. Later calls can switch
        // stderr tracing on, but passing false to them does not switch it off.
        Platform* Platform::InitializePlatform(bool in_logToStdErr)
        {
            if (in_logToStdErr)
            {
                std::cerr << "Entering Kadro::Platform::InitializePlatform("
                          << "true"
                          << ") with s_initCount ==" << s_initCount << "." << std::endl;
            }
            // The comparison sees the count before the increment, so only the step from 0 to 1
            // enters this branch.
            if (0 == s_initCount++)
            {
                KD_ASSERT(!s_platform);
                try
                {
                    s_platform = new Platform(in_logToStdErr);
                }
                catch (ErrorException const& e)
                {
                    Impl::TraceError(__func__, __FILE__, __LINE__, e);
                    // Without the reset the next call would find a count of 1, skip construction
                    // and return a null pointer.
                    s_initCount = 0;
                    KD_TRACE(1, "Rethrowing current exception");
                    throw;
                }
                catch (...)
                {
                    s_initCount = 0;
                    KD_TRACE(1, "Rethrowing current exception");
                    throw;
                }
            }
            else if (in_logToStdErr)
            {
                s_traceToStdErr = true;
            }
            return s_platform;
        }

        // Gives back one InitializePlatform() call. After two starts the first release takes the
        // count from 2 to 1 and deletes nothing; the second takes it to 0 and deletes the object.
        void Platform::UninitializePlatform()
        {
            if (s_traceToStdErr)
            {
                std::cerr << "Entering Kadro::Platform::UninitializePlatform() with s_initCount ==" << s_initCount
                          << "." << std::endl;
            }
            // An unbalanced call would wrap the count and leave the next start-up without a
            // platform object: ignore it.
            if (0 == s_initCount)
            {
                KD_TRACE(1, "UninitializePlatform() called with no platform initialised; ignored.");
                return;
            }
            if (1 == s_initCount--)
            {
                KD_ASSERT(s_platform);
                // Cleared first: text converted while the converters are being destroyed goes
                // through ICU directly instead of through a half-deleted object.
                Platform* platform = s_platform;
                s_platform = nullptr;
                delete platform;
            }
        }

        // Governs LogToStdErr() and the entry message of UninitializePlatform(); the entry message
        // of InitializePlatform() goes by that call's own argument.
        void Platform::SetLogToStdErr(bool in_enable)
        {
            s_traceToStdErr = in_enable;
        }

        void Platform::LogToStdErr(std::string const& in_message)
        {
            // The trace gets the message whatever the flag says. Passing it through %s keeps
            // percent signs in the text from being read as format directives.
            KD_TRACE(1, "%s", in_message.c_str());
            if (s_traceToStdErr)
            {
                std::cerr << in_message << std::endl;
            }
        }

        // The pointers start as null so that the catch block can delete them without knowing how
        // far construction got: if creating the locale name throws, m_localeName is still null and
        // the three objects before it are freed.
        Platform::Platform(bool in_logToStdErr) :
            m_criticalSection(nullptr), m_odbcStringConverter(nullptr), m_wStringConverter(nullptr),
            m_wStreamConverterFactory(nullptr), m_localeName(nullptr), m_openSslWrapper(nullptr)
        {
            try
            {
                m_criticalSection = new CriticalSection();
                m_wStringConverter = new WideStringConverter();
                m_wStreamConverterFactory = new WideStreamConverterFactory(true);
                std::string const name(icu::Locale::getDefault().getName());
                // Taken once, so a later change of ICU's default locale does not show here,
                // whereas GetLocaleLanguage() asks ICU on each call.
                m_localeName = new kadro_wstring(reinterpret_cast<unsigned char const*>(name.data()),
                                                 static_cast<int>(name.size()), ENC_UTF_8);
                m_openSslWrapper = new OpenSslWrapperSingleton();
            }
            catch (...)
            {
                // The destructor does not run when a constructor throws, so the finished parts are
                // freed here. m_openSslWrapper is the last one created: if that fails, there is no
                // wrapper to delete. A new step placed after it would need it added to this list.
                delete m_localeName;
                delete m_wStreamConverterFactory;
                delete m_wStringConverter;
                delete m_criticalSection;
                throw;
            }
            // Set last, so a failed construction leaves the earlier setting alone.
            s_traceToStdErr = in_logToStdErr;
        }

        Platform::~Platform()
        {
            delete m_criticalSection;
            // Null if GetODBCStringConverter() was never called, which delete accepts. It was
            // built on *m_wStringConverter and therefore goes before it.
            delete m_odbcStringConverter.load();
            delete m_wStringConverter;
            delete m_wStreamConverterFactory;
            delete m_localeName;
            // Needs no null check: the constructor either set the pointer or threw, and in that
            // case this destructor never runs.
            m_openSslWrapper->Reset();
            delete m_openSslWrapper;
        }

        // Only the language part of the locale, for example "en" for en_US.
        kadro_wstring Platform::GetLocaleLanguage() const
        {
            std::string const language(icu::Locale::getDefault().getLanguage());
            return kadro_wstring(reinterpret_cast<unsigned char const*>(language.data()),
                                 static_cast<int>(language.size()), ENC_UTF_8);
        }

        // Creates the converter on first use with double-checked locking. The platform object
        // keeps ownership, so the pointer is valid only until that object is deleted.
        ODBCStringConverter* Platform::GetODBCStringConverter() const
        {
            // Acquire pairs with the release store below: a thread that sees the pointer also sees
            // the fully constructed converter, and takes no lock.
            ODBCStringConverter* converter = m_odbcStringConverter.load(std::memory_order_acquire);
            if (nullptr != converter)
            {
                return converter;
            }
            CriticalSectionGuard guard(*m_criticalSection);
            // Another thread may have created the converter while this one waited. Relaxed order
            // is enough because the lock already orders this load after that thread's store.
            converter = m_odbcStringConverter.load(std::memory_order_relaxed);
            if (nullptr == converter)
            {
                converter = new ODBCStringConverter(*m_wStringConverter);
                m_odbcStringConverter.store(converter, std::memory_order_release);
            }
            return converter;
        }

        kadro_wstring Platform::GetApplicationName() const
        {
            // The link's target can grow between two reads: retry with a larger buffer.
            std::vector<char> buffer(PATH_MAX);
            ssize_t length = -1;
            for (;;)
            {
                length = readlink("/proc/self/exe", buffer.data(), buffer.size());
                // readlink() cuts a long target without reporting an error, so only a result
                // shorter than the buffer is known to be complete. With 4096 bytes, a length of
                // 4095 is accepted and 4096 leads to another try with 8192.
                if ((length < 0) || (static_cast<size_t>(length) < buffer.size()))
                {
                    break;
                }
                buffer.resize(buffer.size() * 2);
            }
            if (length <= 0)
            {
                KD_TRACE(1, "readlink(/proc/self/exe) failed for unknown reason, give up.");
                return kadro_wstring("Unknown");
            }
            // readlink() writes no terminating zero, so the length has to be passed along.
            kadro_wstring const path(reinterpret_cast<unsigned char const*>(buffer.data()), static_cast<int>(length),
                                     ENC_UTF_8);
            kadro_wstring directory;
            kadro_wstring file;
            FileSystemUtils::SplitPath(path, directory, file);
            return file;
        }

        kadro_wstring Platform::GetCurrentUserName() const
        {
            struct passwd entry;
            struct passwd* result = nullptr;
            char buffer[1024];
            // Uses the real user ID, not the effective one. The strings of the entry live in the
            // local buffer, so the name must be copied before returning.
            int const error = getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &result);
            if (0 != error)
            {
                KD_TRACE(1, "Failed to retrieve username (Error code %d); using empty string instead", error);
                return kadro_wstring("");
            }
            // An unknown user ID is not an error for getpwuid_r(): it returns 0 and sets result to
            // null.
            if ((nullptr == result) || (nullptr == result->pw_name))
            {
                return kadro_wstring("");
            }
            std::string const name(result->pw_name);
            return kadro_wstring(reinterpret_cast<unsigned char const*>(name.data()), static_cast<int>(name.size()),
                                 ENC_UTF_8);
        }

        kadro_wstring Platform::GetDriverProcessId() const
        {
            // Asked for on each call, so a forked child reports its own ID.
            return NumberConverter::ConvertIntNativeToWString(static_cast<long long>(getpid()));
        }
    }
}
