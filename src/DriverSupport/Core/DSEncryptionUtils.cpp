#include "DriverSupport/DSEncryptionUtils.h"

#include <array>

namespace Kadro
{
    namespace DriverSupport
    {
        namespace
        {
            /// Every byte's value in the alphabet; 0 for bytes outside it.
            constexpr std::array<unsigned char, 256> MakeDecodeTable()
            {
                std::array<unsigned char, 256> table{};
                char const alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
                for (unsigned char i = 0; i < 64; ++i)
                {
                    table[static_cast<unsigned char>(alphabet[i])] = i;
                }
                return table;
            }

            constexpr std::array<unsigned char, 256> DECODE = MakeDecodeTable();

            unsigned int Sextet(char in_c)
            {
                return DECODE[static_cast<unsigned char>(in_c)];
            }
        }

        size_t DSEncryptionUtils::Base64StringToBinary(char const* in_text, size_t in_length, unsigned char* out_buffer)
        {
            size_t written = 0;
            for (size_t group = 0; group < in_length / 4; ++group)
            {
                char const* c = in_text + group * 4;
                unsigned int const bits =
                    (Sextet(c[0]) << 18) | (Sextet(c[1]) << 12) | (Sextet(c[2]) << 6) | Sextet(c[3]);
                out_buffer[written++] = static_cast<unsigned char>(bits >> 16);
                if ('=' == c[2])
                {
                    return written;
                }
                out_buffer[written++] = static_cast<unsigned char>(bits >> 8);
                if ('=' == c[3])
                {
                    return written;
                }
                out_buffer[written++] = static_cast<unsigned char>(bits);
            }
            return written;
        }
    }
}
