#ifndef KADRO_ODBC_CONNECTIONSETTINGS_ODBCINIREADER_H
#define KADRO_ODBC_CONNECTIONSETTINGS_ODBCINIREADER_H

#include "Support/ConnectionSettingParser.h"
#include "Support/kadro_wstring.h"

namespace Kadro
{
    namespace ODBC
    {
        /// Reads DSN entries through the driver manager's ODBC installer library, which decides
        /// which user and system files an entry comes from; the driver never parses them itself.
        /// The library is loaded on the first read of the process and kept until
        /// UnloadODBCInstLib; a failed load is tried again at the next read.
        class ODBCIniReader
        {
        public:
            enum Source
            {
                /// ".odbc.ini": data sources.
                ODBC_INI = 0,
                /// ".odbcinst.ini": drivers.
                ODBCINST_INI = 1
            };

            /// Stores every key of the section, trimmed, with its value into io_settings, replacing
            /// an entry of the same key (compared ignoring case; the stored key keeps its case). A
            /// missing or empty section adds nothing. Names and values travel in the application's
            /// ANSI encoding. A key list or a value that the reader's largest buffer cannot hold
            /// whole is refused (ODBCInternalException "DSNEntryTooLong", naming the section and the
            /// key but never the value) rather than cut. Without an installer library:
            /// ODBCInternalException "NoSQLGetPrivateProfileString". Values are never logged.
            static void GetKeyValuePairs(Source in_source, Support::kadro_wstring const& in_section,
                                         Support::ConnSettingMap& io_settings);

            /// Closes the installer library when one is loaded; the next read loads it again.
            static void UnloadODBCInstLib();

        private:
            ODBCIniReader() = delete;
        };
    }
}

#endif
