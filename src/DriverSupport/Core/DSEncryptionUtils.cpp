/*
 * Converts between bytes and Base64 text with the standard alphabet and '=' padding. Both
 * directions work on groups of three bytes and four characters, each packed into one integer of 24
 * bits.
 */
#include "DriverSupport/DSEncryptionUtils.h"

#include <array>
#include <cstdint>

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
                    // The cast keeps the index from going negative where char is signed; Sextet
                    // does the same.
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

        // out_buffer must have room for in_length / 4 * 3 bytes; the return value is how many were
        // written. Characters after the last full group of four are ignored, and those outside the
        // alphabet count as 0.
        size_t DSEncryptionUtils::Base64StringToBinary(char const* in_text, size_t in_length, unsigned char* out_buffer)
        {
            size_t written = 0;
            for (size_t group = 0; group < in_length / 4; ++group)
            {
                char const* c = in_text + group * 4;
                // "TWFu" has the values 19, 22, 5 and 46, which make 0x4D616E: the bytes of "Man".
                unsigned int const bits =
                    (Sextet(c[0]) << 18) | (Sextet(c[1]) << 12) | (Sextet(c[2]) << 6) | Sextet(c[3]);
                out_buffer[written++] = static_cast<unsigned char>(bits >> 16);
                // Padding ends the decoding, whatever follows it. "TQ==" yields one byte, and '='
                // in the fourth place alone yields two.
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

        void DSEncryptionUtils::BinaryToBase64String(unsigned char const* in_bytes, size_t in_length,
                                                     std::string& out_text)
        {
            // Empty input leaves out_text as it was; it is not cleared.
            if (0 == in_length)
            {
                return;
            }
            static char const alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            std::string text;
            // Four characters for each group begun: 4 bytes give (4 + 2) / 3 * 4 = 8.
            text.reserve((in_length + 2) / 3 * 4);
            for (size_t i = 0; i < in_length; i += 3)
            {
                size_t const left = in_length - i;
                // The single byte 'M', 0x4D, becomes 0x4D0000; its top sextets are 19 and 16,
                // giving "TQ", and the missing two bytes become "==".
                uint32_t group = static_cast<uint32_t>(in_bytes[i]) << 16;
                if (left > 1)
                {
                    group |= static_cast<uint32_t>(in_bytes[i + 1]) << 8;
                }
                if (left > 2)
                {
                    group |= in_bytes[i + 2];
                }
                text += alphabet[(group >> 18) & 0x3F];
                text += alphabet[(group >> 12) & 0x3F];
                text += (left > 1) ? alphabet[(group >> 6) & 0x3F] : '=';
                text += (left > 2) ? alphabet[group & 0x3F] : '=';
            }
            out_text.swap(text);
        }
    }
}
