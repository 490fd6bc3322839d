#ifndef KADRO_DRIVERSUPPORT_DSENCRYPTIONUTILS_H
#define KADRO_DRIVERSUPPORT_DSENCRYPTIONUTILS_H

#include <cstddef>

namespace Kadro
{
    namespace DriverSupport
    {
        class DSEncryptionUtils
        {
        public:
            /// Decodes standard base64 (RFC 4648, "+" and "/") in whole groups of four characters:
            /// a trailing incomplete group is ignored, "=" as the third character of a group ends
            /// the decoding after one byte of it, as the fourth after two. Characters outside the
            /// alphabet decode as 0; nothing is skipped. Writes at most in_length / 4 * 3 bytes and
            /// returns the number written.
            static size_t Base64StringToBinary(char const* in_text, size_t in_length, unsigned char* out_buffer);
        };
    }
}

#endif
