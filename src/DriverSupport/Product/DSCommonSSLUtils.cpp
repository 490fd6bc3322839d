/*
 * Turns text into a minimum TLS version through one table of accepted spellings, used both for
 * text given by a caller and for the driver identity value "min-tls". Results go through an in-out
 * parameter, so text that the table does not hold leaves the version passed to the parser as it
 * was.
 */
#include "DriverSupport/DSCommonSSLUtils.h"

#include "DriverSupport/DSProductHelper.h"

namespace Kadro
{
    namespace DriverSupport
    {
        using namespace Kadro::Support;

        namespace
        {
            struct VersionName
            {
                char const* text;
                DSMinTLSVersion version;
            };

            // Entries must be in lower case, as the text is lowered before it is compared.
            constexpr VersionName VERSION_NAMES[] = {
                {"1.0", DS_TLS_1_0},
                {"0", DS_TLS_1_0},
                {"1.1", DS_TLS_1_1},
                {"1", DS_TLS_1_1},
                {"1.2", DS_TLS_1_2},
                {"2", DS_TLS_1_2},
                {"unrestricted", DS_TLS_UNRESTRICTED},
            };
        }

        void DSCommonSSLUtils::ParseMinTlsVersion(kadro_wstring const& in_text, DSMinTLSVersion& io_version)
        {
            // Works on a copy, as Trim and ToLower change the string in place; " 2 " becomes "2"
            // and gives DS_TLS_1_2.
            kadro_wstring text(in_text);
            text.Trim();
            text.ToLower(kadro_wstring::LOCALE_DEFAULT);
            for (VersionName const& name : VERSION_NAMES)
            {
                if (text.IsEqual(kadro_wstring(name.text), true))
                {
                    io_version = name.version;
                    return;
                }
            }
        }

        void DSCommonSSLUtils::GetDefaultMinTlsFromDID(DSMinTLSVersion& io_version)
        {
            kadro_wstring const& text = DSProductHelper::GetDriverIDValue(kadro_wstring("min-tls"));
            if (text.IsEmpty())
            {
                return;
            }
            DSMinTLSVersion parsed = DS_TLS_UNRESTRICTED;
            ParseMinTlsVersion(text, parsed);
            if (DEFAULT_MIN_TLS == parsed)
            {
                io_version = parsed;
            }
        }
    }
}
