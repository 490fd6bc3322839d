#ifndef KADRO_SUPPORT_DMCHARACTERISTICS_H
#define KADRO_SUPPORT_DMCHARACTERISTICS_H

#include "Support/AutoPtr.h"
#include "Support/EncodingType.h"

#include <string>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        extern std::string const DRIVERMANAGER_UNKNOWN;
        extern std::string const DRIVERMANAGER_NONE;
        extern std::string const IODBC_NAME;
        extern std::string const UNIXODBC_NAME;
        extern std::string const KADRODM_NAME;
        extern std::string const DDDM_NAME;
        extern std::vector<std::string> const IODBC_ODBCINSTLIB_VECTOR;
        extern std::vector<std::string> const UNIXODBC_ODBCINSTLIB_VECTOR;
        extern std::vector<std::string> const KADRODM_ODBCINSTLIB_VECTOR;
        extern std::vector<std::string> const DDDM_ODBCINSTLIB_VECTOR;
        extern std::string const UNIXODBC_VERSION_OLD;
        extern std::string const UNIXODBC_VERSION_NEW;
        extern std::string const VERSION_UNKNOWN;

        /// The driver manager that loaded this library, found once at start-up from the
        /// symbols it exports. Read-only after construction.
        class DMCharacteristics
        {
        public:
            /// What one probe recognised.
            struct DMInfo
            {
                DMInfo(std::string const& in_name, std::string const& in_version) :
                    m_name(in_name), m_version(in_version)
                {
                }
                std::string m_name;
                std::string m_version;
            };

            /// State of one stack walk: the result so far and the last library probed.
            struct ProbeState
            {
                AutoPtr<DMInfo> m_info;
                std::string m_lastPath;
            };

            /// Runs the detection; an undetected driver manager is treated as iODBC.
            DMCharacteristics();
            ~DMCharacteristics();

            DMCharacteristics(DMCharacteristics const&) = delete;
            DMCharacteristics& operator=(DMCharacteristics const&) = delete;

            std::string const& GetName() const { return m_name; }
            std::string const& GetVersion() const { return m_version; }
            std::vector<std::string> const& GetODBCInstLibs() const { return m_odbcInstLibs; }
            EncodingType GetEncoding() const { return m_encoding; }

            /// The process first, then the libraries on the calling stack; null when none is recognised.
            static AutoPtr<DMInfo> DetectDriverManager();

            /// Probes one open loader handle and closes it.
            static AutoPtr<DMInfo> CheckHandle(void* in_handle);

            /// Opens the library with the loader flags and probes it.
            static AutoPtr<DMInfo> CheckLibrary(char const* in_path, int in_flags);

            /// Probes the library holding a code address (once per library in a row); io_state is a
            /// ProbeState. True when it holds a result.
            static bool CheckAddress(void* in_address, int in_unused, void* io_state);

            /// The live detection object, or null when none exists (the settings reader
            /// falls back to defaults without one).
            static DMCharacteristics const* GetCurrent();

        private:
            std::string m_name;
            std::string m_version;
            std::vector<std::string> m_odbcInstLibs;
            EncodingType m_encoding;
        };
    }
}

#endif
