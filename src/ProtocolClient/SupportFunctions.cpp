// Base64 for the SASL exchange and a few small system helpers.

#include "SupportFunctions.h"

#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <openssl/rand.h>

// Converts bytes to and from Base64 text and wraps a few system and OpenSSL calls. The encoder
// indexes this table while the decoder maps characters back by range in b64Value, so the two must
// agree on the alphabet. A caller sizes dst with the matching length function first, as the
// conversions take no capacity and append no terminating zero.
static const char s_b64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int pg_b64_encode(const char* src, int len, char* dst)
{
    char* p = dst;
    const unsigned char* s = (const unsigned char*)src;
    const unsigned char* end = s + len;
    int pos = 2;
    uint32_t buf = 0;
    while (s < end)
    {
        // pos runs 2, 1, 0, so three bytes land at shifts 16, 8 and 0: "Man" makes 0x4D616E, which
        // splits into the indexes 19, 22, 5, 46, or "TWFu".
        buf |= (uint32_t)*s << (pos << 3);
        pos--;
        s++;
        if (pos < 0)
        {
            *p++ = s_b64[(buf >> 18) & 0x3f];
            *p++ = s_b64[(buf >> 12) & 0x3f];
            *p++ = s_b64[(buf >> 6) & 0x3f];
            *p++ = s_b64[buf & 0x3f];
            pos = 2;
            buf = 0;
        }
    }
    // One or two bytes remain: "M" leaves pos at 1 and gives "TQ==", "Ma" leaves it at 0 and gives
    // "TWE=".
    if (pos != 2)
    {
        *p++ = s_b64[(buf >> 18) & 0x3f];
        *p++ = s_b64[(buf >> 12) & 0x3f];
        *p++ = (pos == 0) ? s_b64[(buf >> 6) & 0x3f] : '=';
        *p++ = '=';
    }
    return (int)(p - dst);
}

static int b64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
    {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z')
    {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9')
    {
        return c - '0' + 52;
    }
    if (c == '+')
    {
        return 62;
    }
    if (c == '/')
    {
        return 63;
    }
    return -1;
}

// Returns the number of bytes written, or -1 on malformed input, white space included; dst may by
// then hold earlier groups.
int pg_b64_decode(const char* src, int len, char* dst)
{
    const unsigned char* s = (const unsigned char*)src;
    const unsigned char* srcend = s + len;
    char* p = dst;
    uint32_t buf = 0;
    int pos = 0;
    int end = 0; // number of bytes the final group carries, once padding is seen
    while (s < srcend)
    {
        unsigned char c = *s++;
        int b = 0;
        if (c == '=')
        {
            if (end == 0)
            {
                // Padding can start only after two or three characters, since one alone carries 6
                // bits, less than a byte.
                if (pos == 2)
                {
                    end = 1;
                }
                else if (pos == 3)
                {
                    end = 2;
                }
                else
                {
                    return -1;
                }
            }
            b = 0;
        }
        else
        {
            if (end != 0)
            {
                return -1; // data after padding
            }
            b = b64Value(c);
            if (b < 0)
            {
                return -1;
            }
        }
        // Padding shifts in zero bits, so a padded group also fills 24 bits and the shifts below
        // stay the same.
        buf = (buf << 6) + b;
        pos++;
        if (pos == 4)
        {
            *p++ = (buf >> 16) & 255;
            // "TQ==" has end 1 and yields one byte; "TWE=" has end 2 and yields two.
            if (end == 0 || end > 1)
            {
                *p++ = (buf >> 8) & 255;
            }
            if (end == 0 || end > 2)
            {
                *p++ = buf & 255;
            }
            buf = 0;
            pos = 0;
        }
    }
    if (pos != 0)
    {
        return -1;
    }
    return (int)(p - dst);
}

int pg_b64_enc_len(int srclen)
{
    // An upper bound without a terminator: 1 byte gives 4, 3 bytes give 6 although 4 are used.
    return (srclen + 2) * 4 / 3;
}

int pg_b64_dec_len(int srclen)
{
    // Padding is not subtracted, so "TQ==" gives 3 for its single byte.
    return (srclen * 3) >> 2;
}

int pg_strcasecmp(const char* s1, const char* s2)
{
    for (;;)
    {
        unsigned char ch1 = (unsigned char)*s1++;
        unsigned char ch2 = (unsigned char)*s2++;
        if (ch1 != ch2)
        {
            // ASCII letters fold the same in every locale; only bytes from 0x80 up depend on the
            // current one.
            if (ch1 >= 'A' && ch1 <= 'Z')
            {
                ch1 += 'a' - 'A';
            }
            else if (ch1 >= 0x80 && isupper(ch1))
            {
                ch1 = tolower(ch1);
            }
            if (ch2 >= 'A' && ch2 <= 'Z')
            {
                ch2 += 'a' - 'A';
            }
            else if (ch2 >= 0x80 && isupper(ch2))
            {
                ch2 = tolower(ch2);
            }
            if (ch1 != ch2)
            {
                return (int)ch1 - (int)ch2;
            }
        }
        if (ch1 == 0)
        {
            break;
        }
    }
    return 0;
}

int pg_set_noblock(int sock)
{
    int flags = fcntl(sock, F_GETFL);
    if (flags < 0)
    {
        return 0;
    }
    // F_SETFL replaces the whole set of status flags, so the ones just read are passed back in.
    if (fcntl(sock, F_SETFL, flags | O_NONBLOCK) == -1)
    {
        return 0;
    }
    return 1;
}

char* pqStrerror(int errnum, char* strerrbuf, size_t buflen)
{
    if (buflen == 0)
    {
        return strerrbuf;
    }
    // GNU strerror_r may return a static text instead of filling the buffer.
    char* msg = strerror_r(errnum, strerrbuf, buflen);
    if (msg == nullptr || *msg == '\0')
    {
        snprintf(strerrbuf, buflen, "Unknown error");
        return strerrbuf;
    }
    // A static text is copied, cut to fit, so that the caller's buffer holds the message either
    // way.
    if (msg != strerrbuf)
    {
        snprintf(strerrbuf, buflen, "%s", msg);
    }
    return strerrbuf;
}

int pqGetpwuid(uid_t uid, struct passwd* resultbuf, char* buffer, size_t buflen, struct passwd** result)
{
    // A return of 0 with *result null means no such user; the strings in resultbuf point into
    // buffer.
    return getpwuid_r(uid, resultbuf, buffer, buflen, result);
}

bool pg_strong_random(void* buf, size_t len)
{
    // Polls for seed at most eight times; RAND_bytes alone decides the result.
    for (int i = 0; RAND_status() == 0 && i < 8; i++)
    {
        if (RAND_poll() == 0)
        {
            break;
        }
    }
    return RAND_bytes((unsigned char*)buf, (int)len) == 1;
}
