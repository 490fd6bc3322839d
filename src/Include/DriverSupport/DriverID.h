#ifndef KADRO_DRIVERSUPPORT_DRIVERID_H
#define KADRO_DRIVERSUPPORT_DRIVERID_H

#include "Support/kadro_wstring.h"

#include <map>
#include <string>

namespace Kadro
{
    namespace DriverSupport
    {
        /// The driver identity file: enciphered XML whose leaf elements are key/value pairs,
        /// delivered next to the driver library. A file that is missing, unreadable or not
        /// decipherable yields no values, never an error.
        class DriverID
        {
        public:
            /// The environment variable that names the pass phrase of the identity file's key;
            /// unset or empty, DEFAULT_PASS_PHRASE is used.
            static constexpr char const* PASS_PHRASE_VARIABLE = "KADRO_DRIVER_ID_PASSPHRASE";
            static constexpr char const* DEFAULT_PASS_PHRASE = "Kadro-VelmarTalvenor-DriverID-01";
            /// The salt of the key derivation; files are made with the same.
            static unsigned char const SALT[8];

            /// Reads, deciphers and parses the file; an empty or null path reads nothing.
            explicit DriverID(Support::kadro_wstring const& in_path);
            ~DriverID();

            DriverID(DriverID const&) = delete;
            DriverID& operator=(DriverID const&) = delete;

            /// The value of a key (compared exactly), or a null string.
            Support::kadro_wstring const& GetValue(Support::kadro_wstring const& in_key) const;

            std::map<Support::kadro_wstring, Support::kadro_wstring> const& GetValues() const { return m_values; }

            /// The value of a key in the given instance, or in the process's instance when none is
            /// given; that one is read from in_path on first use (later paths are ignored).
            static Support::kadro_wstring const& GetDriverIDValue(Support::kadro_wstring const& in_path,
                                                                  Support::kadro_wstring const& in_key,
                                                                  DriverID const* in_instance = nullptr);

            /// Forgets the process's instance, so that the next look-up reads the file again
            /// (library unload, tests).
            static void ResetInstance();

            /// Fills a map from the XML text of an identity file: one entry per leaf element,
            /// trimmed; text pieces that begin with a line feed are dropped; the entries complete
            /// before an XML error are kept.
            static void ParseText(std::string const& in_text,
                                  std::map<Support::kadro_wstring, Support::kadro_wstring>& io_values);

        private:
            void ReadFile(Support::kadro_wstring const& in_path);

            std::string m_text;
            std::map<Support::kadro_wstring, Support::kadro_wstring> m_values;
        };
    }
}

#endif
