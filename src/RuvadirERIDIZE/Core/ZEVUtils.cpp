#include "Core/ZEVUtils.h"

#include "Support/ErrorException.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"

#include "Product/ZEVProductUtils.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Kadro::Support;
        using namespace Kadro::DriverSupport;

        namespace
        {
            char const CONNECTION_FAILURE_STATE[] = "08S01";

            std::string ToUtf8(kadro_wstring const& in_text)
            {
                return in_text.GetAsAnsiString(ENC_UTF_8);
            }
        }

        std::vector<std::string> ZEVUtils::TokenizeSetting(kadro_wstring const& in_text,
                                                           kadro_wstring const& in_delimiter)
        {
            std::vector<std::string> pieces;
            int position = 0;
            do
            {
                kadro_wstring piece = in_text.Tokenize(position, in_delimiter);
                pieces.push_back(ToUtf8(piece.Trim()));
            } while (-1 != position);
            return pieces;
        }

        void ZEVUtils::ThrowConnectionExceptionWithInfo(kadro_wstring const& in_message)
        {
            // The detailed message of a failed connection's error record.
            kadro_wstring const detail = kadro_wstring("[SQLState ") + kadro_wstring(CONNECTION_FAILURE_STATE) +
                                         kadro_wstring("] ") + in_message;
            KDTHROW(ErrorException(SQLState(CONNECTION_FAILURE_STATE), ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                                   kadro_wstring("ZEVConnectionError"), std::vector<kadro_wstring>{detail}));
        }

        DSMinTLSVersion ZEVUtils::ParseTLSVersion(kadro_wstring const& in_text)
        {
            try
            {
                switch (NumberConverter::ConvertWStringToUInt16(in_text, true))
                {
                case 0:
                case 10:
                    return DS_TLS_1_0;
                case 1:
                case 11:
                    return DS_TLS_1_1;
                case 2:
                case 12:
                    return DS_TLS_1_2;
                case 3:
                case 13:
                    return DS_TLS_1_3;
                default:
                    return DS_TLS_UNRESTRICTED;
                }
            }
            catch (ErrorException const&)
            {
                // Not a number: look for a version inside the text, oldest first.
            }
            if (-1 != in_text.Find(kadro_wstring("1.0")))
            {
                return DS_TLS_1_0;
            }
            if (-1 != in_text.Find(kadro_wstring("1.1")))
            {
                return DS_TLS_1_1;
            }
            if (-1 != in_text.Find(kadro_wstring("1.2")))
            {
                return DS_TLS_1_2;
            }
            if (-1 != in_text.Find(kadro_wstring("1.3")))
            {
                return DS_TLS_1_3;
            }
            return DS_TLS_UNRESTRICTED;
        }

        bool ZEVUtils::IsIpAddress(std::string const& in_host)
        {
            unsigned char address[sizeof(struct in6_addr)];
            return (1 == inet_pton(AF_INET, in_host.c_str(), address)) ||
                   (1 == inet_pton(AF_INET6, in_host.c_str(), address));
        }
    }
}
