#include "ConnectionSettings/ODBCIniReader.h"

#include "Exceptions/ODBCInternalException.h"
#include "Support/AutoPtr.h"
#include "Support/ErrorException.h"
#include "Support/KadroAssert.h"
#include "Support/KadroSettingReader.h"
#include "Support/KadroThrow.h"
#include "Support/LocalizableDiagnostic.h"
#include "Support/NumberConverter.h"
#include "Support/SharedLibrary.h"
#include "Support/ThreadSafeLazy.h"
#include "Support/Variant.h"
#include "Tools/KadroTrace.h"

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

namespace Kadro
{
    namespace ODBC
    {
        using Support::kadro_wstring;

        namespace
        {
            // The installer library's SQLGetPrivateProfileString: section, key (null for the key
            // list), default, buffer, buffer size in bytes, file name; answers its length.
            typedef int (*GetPrivateProfileStringFunction)(char const*, char const*, char const*, char*, int,
                                                           char const*);

            char const* const g_odbcini = ".odbc.ini";
            char const* const g_odbcinstinit = ".odbcinst.ini";

            int const FIRST_BUFFER_SIZE = 4096;
            // Answers must fit below this size; one call of twice the size confirms a key list.
            int const LARGEST_BUFFER_SIZE = 16384;

            /// The loaded installer library and its function.
            class ODBCInstLib
            {
            public:
                ODBCInstLib(Support::AutoPtr<Support::SharedLibrary>& io_library,
                            GetPrivateProfileStringFunction in_function) :
                    m_library(io_library.Detach()),
                    GetPrivateProfileStringFn(in_function)
                {
                    KD_ASSERT(!!GetPrivateProfileStringFn);
                }

                Support::AutoPtr<Support::SharedLibrary> m_library;
                GetPrivateProfileStringFunction const GetPrivateProfileStringFn;
            };

            /// Accepts a library that exports SQLGetPrivateProfileString, keeping its address.
            class ODBCInstLibPredicate : public Support::SharedLibrary::Predicate
            {
            public:
                ODBCInstLibPredicate() : m_function(nullptr) {}

                bool IsAcceptable(Support::SharedLibrary const& in_library) const override
                {
                    m_function = nullptr;
                    m_function = in_library.GetSymbol("SQLGetPrivateProfileString", false);
                    return nullptr != m_function;
                }

                mutable void* m_function;
            };

            /// The candidates: the process itself (a driver manager's installer library already
            /// loaded is found there), then the "ODBCInstLib" setting's libraries, else the detected
            /// driver manager's. A library named in a setting is loaded by absolute path only.
            std::vector<kadro_wstring> GetCandidates()
            {
                std::vector<kadro_wstring> candidates(1, kadro_wstring());
                bool const fromSetting = !Support::KadroSettingReader::ReadSetting("ODBCInstLib").empty();
                for (std::string const& name : Support::KadroSettingReader::GetODBCInstLibs())
                {
                    kadro_wstring const path(reinterpret_cast<unsigned char const*>(name.data()),
                                             static_cast<int>(name.size()), Support::ENC_UTF_8);
                    if (fromSetting && !Support::SharedLibrary::IsAbsolutePath(path))
                    {
                        KD_TRACE(1, "ODBCInstLib entry %s ignored: only absolute paths are loaded", name.c_str());
                        continue;
                    }
                    candidates.push_back(path);
                }
                return candidates;
            }

            /// Keeps an installer library in memory after it is closed: unixODBC's keeps a cache of
            /// the ini files that it never frees, so every unload would lose it. Opened again, the
            /// library finds its cache where it left it.
            void PinLibrary(Support::SharedLibrary const& in_library)
            {
                if (in_library.GetPath().IsNull())
                {
                    return; // the process itself
                }
                std::string const path = in_library.GetPath().GetAsAnsiString(kadro_wstring::s_appCharEncoding);
                void* const handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
                if (nullptr == handle)
                {
                    KD_TRACE(2, "Installer library %s not kept in memory", path.c_str());
                    return;
                }
                dlclose(handle);
            }

            class ODBCInstLibSingleton : public Support::ThreadSafeLazy<ODBCInstLib const, ODBCInstLibSingleton>
            {
            protected:
                using ThreadSafeLazy::DoCreateInstance;

                ODBCInstLib const* DoCreateInstance() override
                {
                    try
                    {
                        ODBCInstLibPredicate predicate;
                        Support::AutoPtr<Support::SharedLibrary> library(
                            new Support::SharedLibrary(GetCandidates(), predicate, nullptr));
                        PinLibrary(*library);
                        return new ODBCInstLib(library,
                                               reinterpret_cast<GetPrivateProfileStringFunction>(predicate.m_function));
                    }
                    catch (...)
                    {
                        std::vector<Support::LocalizableString> parameters(
                            1, Support::ErrorException::GetCurrentExceptionLocalizableDiagnostic());
                        KDTHROW(ODBCInternalException(Support::LocalizableDiagnostic(
                            Support::ODBC_ERROR, kadro_wstring("NoSQLGetPrivateProfileString"), parameters)));
                    }
                }
            };

            // Destroyed at exit: the library, if loaded, then the lock.
            ODBCInstLibSingleton s_odbcInstLib;

            /// One section's reads through the library.
            class SectionReader
            {
            public:
                SectionReader(ODBCInstLib const& in_library, char const* in_fileName, kadro_wstring const& in_section) :
                    m_function(in_library.GetPrivateProfileStringFn), m_fileName(in_fileName),
                    m_sectionText(in_section), m_section(in_section.GetAsAnsiString(kadro_wstring::s_appCharEncoding)),
                    m_valueBufferSize(FIRST_BUFFER_SIZE)
                {
                }

                /// The keys, NUL-separated, in a zero-filled buffer; empty for a missing section.
                std::vector<char> ReadKeyList()
                {
                    int size = FIRST_BUFFER_SIZE;
                    std::vector<char> list;
                    int result = Call(nullptr, size, list);
                    for (;;)
                    {
                        if (result <= 0)
                        {
                            return std::vector<char>();
                        }
                        if (result >= size - 1)
                        {
                            // Cut for certain.
                            if (size >= LARGEST_BUFFER_SIZE)
                            {
                                ThrowTooLong(kadro_wstring(""));
                            }
                            size *= 2;
                            result = Call(nullptr, size, list);
                            continue;
                        }
                        // Some installer libraries stop at the last whole key that fits and answer
                        // only what they wrote, so a short answer is whole only when a larger
                        // buffer gets the same one.
                        std::vector<char> larger;
                        int const confirmed = Call(nullptr, 2 * size, larger);
                        if (confirmed == result)
                        {
                            return list;
                        }
                        if (size >= LARGEST_BUFFER_SIZE)
                        {
                            ThrowTooLong(kadro_wstring(""));
                        }
                        size *= 2;
                        list.swap(larger);
                        result = confirmed;
                    }
                }

                /// The value as the library answers it; empty when it answers nothing.
                std::string ReadValue(std::string const& in_key, kadro_wstring const& in_keyText)
                {
                    std::vector<char> value;
                    for (;;)
                    {
                        int const result = Call(in_key.c_str(), m_valueBufferSize, value);
                        if (result < m_valueBufferSize - 1)
                        {
                            return (result <= 0) ? std::string()
                                                 : std::string(value.data(), strnlen(value.data(), value.size()));
                        }
                        if (m_valueBufferSize >= LARGEST_BUFFER_SIZE)
                        {
                            ThrowTooLong(in_keyText);
                        }
                        // The larger size carries over to the section's later keys.
                        m_valueBufferSize *= 2;
                    }
                }

            private:
                int Call(char const* in_key, int in_size, std::vector<char>& io_buffer)
                {
                    // Zero-filled, so that an answer without a terminator still ends in the buffer.
                    io_buffer.assign(static_cast<size_t>(in_size), '\0');
                    return m_function(m_section.c_str(), in_key, "", io_buffer.data(), in_size, m_fileName);
                }

                [[noreturn]] void ThrowTooLong(kadro_wstring const& in_key) const
                {
                    std::vector<kadro_wstring> const parameters = {
                        m_sectionText, in_key,
                        Support::NumberConverter::ConvertInt32ToWString(LARGEST_BUFFER_SIZE - 2)};
                    KDTHROW(ODBCInternalException(Support::LocalizableDiagnostic(
                        Support::ODBC_ERROR, kadro_wstring("DSNEntryTooLong"), parameters)));
                }

                GetPrivateProfileStringFunction const m_function;
                char const* const m_fileName;
                kadro_wstring const m_sectionText;
                std::string const m_section;
                int m_valueBufferSize;
            };
        }

        void ODBCIniReader::GetKeyValuePairs(Source in_source, kadro_wstring const& in_section,
                                             Support::ConnSettingMap& io_settings)
        {
            char const* fileName = nullptr;
            switch (in_source)
            {
            case ODBC_INI:
                fileName = g_odbcini;
                break;
            case ODBCINST_INI:
                fileName = g_odbcinstinit;
                break;
            default:
                KD_ABORT("Invalid enum value %ld", static_cast<long>(in_source));
            }

            SectionReader reader(*s_odbcInstLib.GetInstance(), fileName, in_section);
            std::vector<char> const keys = reader.ReadKeyList();

            // Keys end at a NUL; the list ends at an empty key. A key cut at the end of the
            // buffer, without its NUL, is left out.
            size_t position = 0;
            while (position < keys.size())
            {
                size_t const length = strnlen(keys.data() + position, keys.size() - position);
                if ((0 == length) || (position + length >= keys.size()))
                {
                    break;
                }
                kadro_wstring key(keys.data() + position, static_cast<int>(length));
                position += length + 1;
                key.Trim();
                if (key.IsEmpty())
                {
                    continue;
                }
                std::string const value = reader.ReadValue(key.GetAsAnsiString(kadro_wstring::s_appCharEncoding), key);
                io_settings[key] = Support::Variant(kadro_wstring(value.data(), static_cast<int>(value.size())));
            }
        }

        void ODBCIniReader::UnloadODBCInstLib()
        {
            s_odbcInstLib.Reset();
        }
    }
}
