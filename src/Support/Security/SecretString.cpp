#include "Support/SecretString.h"

#include <openssl/crypto.h>

namespace Kadro
{
    namespace Support
    {
        void WipeText(std::string& io_text)
        {
            // The whole capacity: a text that was longer once (or a moved-from short one) leaves
            // bytes past its length. Growing to the capacity allocates nothing.
            io_text.resize(io_text.capacity());
            if (!io_text.empty())
            {
                OPENSSL_cleanse(&io_text[0], io_text.size());
            }
            io_text.clear();
        }
    }
}
