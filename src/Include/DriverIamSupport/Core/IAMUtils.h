#ifndef KADRO_DRIVERIAMSUPPORT_CORE_IAMUTILS_H
#define KADRO_DRIVERIAMSUPPORT_CORE_IAMUTILS_H

#include "Support/kadro_wstring.h"

#include <string>
#include <vector>

namespace Kadro
{
    namespace DriverIamSupport
    {
        /// The driver's sign-in message component ("DSIamMessages").
        constexpr int IAM_MESSAGES_COMPONENT = 860;
        /// The key of every sign-in failure; its one parameter is the English text.
        constexpr char IAM_CONNECTION_ERROR_KEY[] = "IAMConnectionError";

        class IAMUtils
        {
        public:
            /// Every piece between delimiters, trimmed, as UTF-8; empty pieces are kept
            /// ("" gives one, "a," gives "a" and ""). A backslash before the delimiter escapes it.
            static std::vector<std::string> TokenizeSetting(Support::kadro_wstring const& in_text,
                                                            Support::kadro_wstring const& in_delimiter);

            /// True for "true" or "1" after trimming, in any case.
            static bool ConvertWStringToBool(Support::kadro_wstring const& in_text);
            static bool ConvertStringToBool(std::string const& in_text);

            /// The driver library's directory followed by "cacerts.pem"; empty when that
            /// directory is unknown (never a name relative to the working directory).
            static Support::kadro_wstring GetDefaultCaFile();

            /// Raises the sign-in connection error: SQLSTATE 08S01, component 860, the key, and
            /// the text as its one parameter.
            [[noreturn]] static void ThrowConnectionExceptionWithInfo(Support::kadro_wstring const& in_message,
                                                                      std::string const& in_messageKey);
        };

        /// The common form: the key "IAMConnectionError" and a UTF-8 text.
        [[noreturn]] void ThrowIamError(std::string const& in_message);
    }
}

#endif
