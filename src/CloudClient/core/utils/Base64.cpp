/*
 * Converts between raw bytes and Base64 text through two tables that the constructor fills: one
 * maps a 6-bit value to its character, the other maps a character back to its value. Encode reads
 * the first table and Decode the second, and neither changes them, so one object can serve many
 * calls. Encode turns three bytes into four characters and pads the last group with '='. Decode
 * fixes the result size from the text length and the padding before it writes a byte.
 */
#include "CloudClient/core/utils/Base64.h"

#include <cstring>

namespace Kiv
{
    namespace Utils
    {
        namespace Base64
        {
            namespace
            {
                const char* const kStandardAlphabet =
                    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
                const unsigned char kPadding = 255;
            }

            Base64::Base64(const char* in_alphabet)
            {
                // An alphabet counts only if it has exactly 64 characters; null or another length
                // falls back to the standard one, so the memcpy below has 64 bytes to read.
                const char* alphabet =
                    (in_alphabet && std::strlen(in_alphabet) == 64) ? in_alphabet : kStandardAlphabet;
                std::memcpy(m_alphabet, alphabet, 64);
                m_alphabet[64] = '\0';
                std::memset(m_reverse, 0, sizeof(m_reverse));
                for (unsigned char i = 0; i < 64; ++i)
                {
                    m_reverse[static_cast<unsigned char>(m_alphabet[i])] = i;
                }
                m_reverse[static_cast<unsigned char>('=')] = kPadding;
            }

            std::string Base64::Encode(const ByteBuffer& in_bytes) const
            {
                const std::size_t n = in_bytes.GetLength();
                std::string result;
                // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
                result.reserve((n + 2) / 3 * 4);
                for (std::size_t i = 0; i < n; i += 3)
                {
                    // The first byte goes on top of a 24-bit group and absent bytes stay zero. The
                    // single byte 0x4D gives 0x4D0000, whose indices 19, 16, 0 and 0 read "TQAA"
                    // until the padding step makes it "TQ==".
                    std::uint32_t group = static_cast<std::uint32_t>(in_bytes[i]) << 16;
                    if (i + 1 < n)
                    {
                        group |= static_cast<std::uint32_t>(in_bytes[i + 1]) << 8;
                    }
                    if (i + 2 < n)
                    {
                        group |= in_bytes[i + 2];
                    }
                    result += m_alphabet[(group >> 18) & 63];
                    result += m_alphabet[(group >> 12) & 63];
                    result += m_alphabet[(group >> 6) & 63];
                    result += m_alphabet[group & 63];
                }
                // The loop writes four characters even for a short last group, so those that stand
                // for absent bytes are overwritten here.
                if (n % 3 == 2)
                {
                    result[result.size() - 1] = '=';
                }
                else if (n % 3 == 1)
                {
                    result[result.size() - 1] = '=';
                    result[result.size() - 2] = '=';
                }
                return result;
            }

            ByteBuffer Base64::Decode(const std::string& in_text) const
            {
                const std::size_t m = in_text.size();
                if (m == 0)
                {
                    return ByteBuffer();
                }
                std::size_t padding = 0;
                if (m >= 2 && in_text[m - 1] == '=' && in_text[m - 2] == '=')
                {
                    padding = 2;
                }
                else if (in_text[m - 1] == '=')
                {
                    padding = 1;
                }
                // "TWE=" has 4 characters and one '=', so full is 3 and length is 2.
                const std::size_t full = m * 3 / 4;
                const std::size_t length = full > padding ? full - padding : 0;
                ByteBuffer result(length);
                std::size_t out = 0;
                // Writes past the computed length are dropped. The cast keeps the low 8 bits, so
                // the shifts below need no mask for bits that spill over the top.
                auto put = [&](unsigned value)
                {
                    if (out < result.GetLength())
                    {
                        result[out++] = static_cast<unsigned char>(value);
                    }
                };
                auto v = [&](std::size_t index) -> unsigned
                { return m_reverse[static_cast<unsigned char>(in_text[index])]; };
                for (std::size_t g = 0; g + 4 <= m; g += 4)
                {
                    put((v(g) << 2) | ((v(g + 1) >> 4) & 3));
                    if (in_text[g + 2] != '=')
                    {
                        put((v(g + 1) << 4) | ((v(g + 2) >> 2) & 15));
                        if (in_text[g + 3] != '=')
                        {
                            put((v(g + 2) << 6) | v(g + 3));
                        }
                    }
                }
                return result;
            }
        }
    }
}
