#include "Core/ZEVAutoNotificationProcessor.h"

#include "Support/IWarningListener.h"
#include "Support/kadro_wstring.h"

#include <cstring>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Kadro::Support;

        void AutoNotificationProcessor::PostLibPQWarning(void* in_listener, char const* in_message)
        {
            if ((nullptr == in_listener) || (nullptr == in_message))
            {
                return;
            }
            // Called from inside the protocol client: nothing may escape into it.
            try
            {
                // The protocol client ends each notice with a line break; a diagnostic does not.
                size_t length = std::strlen(in_message);
                while ((length > 0) && (('\n' == in_message[length - 1]) || ('\r' == in_message[length - 1])))
                {
                    --length;
                }
                kadro_wstring const text(reinterpret_cast<unsigned char const*>(in_message), static_cast<int>(length),
                                         ENC_UTF_8);
                static_cast<IWarningListener*>(in_listener)->PostPreformattedWarning(DIAG_01000, 0, text, -1, -1);
            }
            catch (...)
            {
            }
        }
    }
}
