#ifndef KADRO_DRIVERSUPPORT_DSENCRYPTIONUTILS_H
#define KADRO_DRIVERSUPPORT_DSENCRYPTIONUTILS_H

#include <cstddef>
#include <string>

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

            /// Standard base64 (RFC 4648, "=" padding, no line breaks) of the bytes, written over
            /// out_text; a length of 0 leaves out_text as it was.
            static void BinaryToBase64String(unsigned char const* in_bytes, size_t in_length, std::string& out_text);
        };
    }
}

#endif
