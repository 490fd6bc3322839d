#ifndef KADRO_TOOLS_KADROCHARSETCONVERTERS_H
#define KADRO_TOOLS_KADROCHARSETCONVERTERS_H

// Built-in converters between UTF-8, UTF-16, UTF-32, ISO-8859-1 and Windows-1252, for the
// common conversions that need not go through ICU.
//
// A pair function reads its source BUF from get to put and advances get over what it
// consumed; it writes its target BUF from put up to size and advances put. A character is
// written only when all its bytes fit. Invalid input becomes U+FFFD; a character the target
// cannot hold becomes the byte 0x1A.

#include "Tools/KadroBuf.h"

#ifdef __cplusplus
extern "C"
{
#endif

    /// Built-in encoding indices.
#define KDCONV_UTF8 0u
#define KDCONV_UTF16LE 1u
#define KDCONV_UTF16BE 2u
#define KDCONV_UTF32LE 3u
#define KDCONV_UTF32BE 4u
#define KDCONV_LATIN1 5u
#define KDCONV_CP1252 6u
#define KDCONV_MAX_INDEX 6u

    /// Results of a pair function.
#define KDCONV_OK 0             /* the source is used up */
#define KDCONV_BAD_INPUT (-1)   /* invalid input (no built-in function returns it) */
#define KDCONV_INCOMPLETE (-2)  /* the source ends inside a character that could still be completed */
#define KDCONV_TARGET_FULL (-3) /* no room for the next character */

    /// Bit 0 of in_final: the source ends the text, so an incomplete character at its end is
    /// converted as invalid instead of being left for the next piece.
#define KDCONV_FINAL 0x1

    typedef int (*kdconv_fn)(BUF* io_source, BUF* io_target, int in_final);

    /// The pair function, or null when there is none or an index exceeds 6.
    kdconv_fn kdconv_proc(unsigned int in_source, unsigned int in_target);

    /// Bytes of output enough for in_byteCount bytes of input: (count * factor + 3) / 4 with
    /// the factor in quarter bytes; callers keep in_byteCount * 16 below 2^31. -1 when an
    /// index exceeds 6.
    int kdconv_size(unsigned int in_source, unsigned int in_target, int in_byteCount);

    int utf8_utf16(BUF* io_source, BUF* io_target, int in_final);
    int utf8_utf16be(BUF* io_source, BUF* io_target, int in_final);
    int utf8_utf32(BUF* io_source, BUF* io_target, int in_final);
    int utf8_utf32be(BUF* io_source, BUF* io_target, int in_final);
    int utf8_latin1(BUF* io_source, BUF* io_target, int in_final);
    int utf8_cp1252(BUF* io_source, BUF* io_target, int in_final);

    int utf16_utf8(BUF* io_source, BUF* io_target, int in_final);
    int utf16_latin1(BUF* io_source, BUF* io_target, int in_final);
    int utf16_cp1252(BUF* io_source, BUF* io_target, int in_final);

    int utf16be_utf8(BUF* io_source, BUF* io_target, int in_final);
    int utf16be_latin1(BUF* io_source, BUF* io_target, int in_final);
    int utf16be_cp1252(BUF* io_source, BUF* io_target, int in_final);

    int latin1_utf8(BUF* io_source, BUF* io_target, int in_final);
    int latin1_utf16(BUF* io_source, BUF* io_target, int in_final);
    int latin1_utf16be(BUF* io_source, BUF* io_target, int in_final);
    int latin1_utf32(BUF* io_source, BUF* io_target, int in_final);
    int latin1_utf32be(BUF* io_source, BUF* io_target, int in_final);
    int latin1_cp1252(BUF* io_source, BUF* io_target, int in_final);

    int cp1252_utf8(BUF* io_source, BUF* io_target, int in_final);
    int cp1252_utf16(BUF* io_source, BUF* io_target, int in_final);
    int cp1252_utf16be(BUF* io_source, BUF* io_target, int in_final);
    int cp1252_latin1(BUF* io_source, BUF* io_target, int in_final);

    /// Windows-1252 bytes 0x80 to 0x9F as code points (the five undefined bytes as the C1
    /// control of the same value).
    extern const unsigned short ms2u[32];

#ifdef __cplusplus
}
#endif

#endif
