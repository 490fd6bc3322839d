// The built-in character-set converters: one decoder per source encoding, one encoder per
// target encoding, and a pair function for each supported combination.

#include "Tools/KadroCharsetConverters.h"

#include <stdint.h>

// Indexed by byte minus 0x80, so byte 0x80 gives U+20AC. Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D map
// to the control code of the same value and so survive a round trip. The list inside
// MakeReverseTables repeats these values and must change with them.
extern "C" const unsigned short ms2u[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

namespace
{
    const uint32_t REPLACEMENT = 0xFFFD;
    // Also marks the empty slots of the reverse tables. A real U+001A never reaches those tables,
    // as Cp1252Encoder::Byte returns it with the rest of ASCII.
    const unsigned char SUBSTITUTE = 0x1A;

    // Output size factors in quarter bytes of output per byte of input.
    const int s_sizeMap[7][7] = {
        {4, 8, 8, 16, 16, 4, 4}, {6, 4, 4, 8, 8, 2, 2},    {6, 4, 4, 8, 8, 2, 2},    {4, 4, 4, 4, 4, 1, 1},
        {4, 4, 4, 4, 4, 1, 1},   {12, 8, 8, 16, 16, 4, 4}, {12, 8, 8, 16, 16, 4, 4},
    };

    // Reverse Windows-1252 tables: U+0080..U+009F, U+0150..U+017F and U+2010..U+203F.
    struct ReverseTables
    {
        unsigned char u0080[32];
        unsigned char u0150[48];
        unsigned char u2010[48];
    };

    // Inverts the Windows-1252 table at compile time. Slots start as SUBSTITUTE, then the code
    // points that fall in a table's range store their byte: entry 10 is U+0160, so u0150[0x10]
    // becomes 0x8A.
    constexpr ReverseTables MakeReverseTables()
    {
        ReverseTables tables{};
        for (int i = 0; i < 32; ++i)
        {
            tables.u0080[i] = SUBSTITUTE;
        }
        for (int i = 0; i < 48; ++i)
        {
            tables.u0150[i] = SUBSTITUTE;
            tables.u2010[i] = SUBSTITUTE;
        }
        const unsigned short forward[32] = {
            0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
            0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
            0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
        };
        for (int i = 0; i < 32; ++i)
        {
            unsigned short const cp = forward[i];
            unsigned char const byte = static_cast<unsigned char>(0x80 + i);
            // U+20AC, U+0192, U+02C6, U+02DC and U+2122 fall in none of the three ranges and are
            // passed over here; the switch in Cp1252Encoder::Byte supplies them.
            if (cp >= 0x0080 && cp < 0x00A0)
                tables.u0080[cp - 0x0080] = byte;
            else if (cp >= 0x0150 && cp < 0x0180)
                tables.u0150[cp - 0x0150] = byte;
            else if (cp >= 0x2010 && cp < 0x2040)
                tables.u2010[cp - 0x2010] = byte;
        }
        return tables;
    }

    constexpr ReverseTables s_reverse = MakeReverseTables();

    // ---- decoders: 1 = a character, KDCONV_INCOMPLETE = wait for more input ----

    struct Utf8Decoder
    {
        static const bool ASCII_BYTES = true;

        // Needs at least one byte, which the loop condition in Convert ensures. out_cp and
        // out_used are set only when 1 is returned.
        static int Decode(unsigned char const* in_p, size_t in_n, bool in_final, uint32_t& out_cp, size_t& out_used)
        {
            unsigned char const lead = in_p[0];
            if (lead < 0x80)
            {
                out_cp = lead;
                out_used = 1;
                return 1;
            }
            // 0x80 to 0xBF are continuation bytes without a lead. Each costs one byte and gives
            // one replacement.
            if (lead < 0xC0 || lead == 0xFF)
            {
                out_cp = REPLACEMENT;
                out_used = 1;
                return 1;
            }
            // The lead byte's leading one bits give the form's length (2 to 7 bytes), the bits
            // below the first zero start the value.
            size_t length = 2;
            while (length < 7 && (lead & (0x80 >> length)) != 0)
                ++length;
            // For E2 82 AC the length is 3 and the mask 0x0F leaves 2; the continuation bytes then
            // add six bits each, taking the value to 0x82 and 0x20AC.
            uint32_t value = lead & (0x7Fu >> length);

            size_t taken = 1;
            // A byte that is no continuation is left unread: E2 41 yields U+FFFD and then 'A'.
            while (taken < length && taken < in_n && (in_p[taken] & 0xC0) == 0x80)
            {
                // Only forms of up to 4 bytes can be valid; longer ones need no value.
                if (length <= 4)
                    value = (value << 6) | (in_p[taken] & 0x3F);
                ++taken;
            }

            if (taken < length)
            {
                if (taken < in_n || in_final)
                {
                    // Stopped by a byte that starts the next character, or the text ends.
                    out_cp = REPLACEMENT;
                    out_used = taken;
                    return 1;
                }
                // The input ended inside a character that may still be completed. Nothing is
                // consumed, so the lead byte has to be presented again together with the bytes
                // that follow it.
                return KDCONV_INCOMPLETE;
            }

            bool valid;
            // The lower bounds refuse overlong forms, such as C0 80 for zero, and case 3 also
            // refuses surrogates. A refused form is consumed whole and gives a single replacement.
            switch (length)
            {
            case 2:
                valid = value >= 0x80;
                break;
            case 3:
                valid = value >= 0x800 && (value < 0xD800 || value > 0xDFFF);
                break;
            case 4:
                valid = value >= 0x10000 && value <= 0x10FFFF;
                break;
            default:
                valid = false;
                break;
            }
            out_cp = valid ? value : REPLACEMENT;
            out_used = length;
            return 1;
        }
    };

    template <bool BigEndian>
    struct Utf16Decoder
    {
        // A byte below 0x80 may be half of a unit here, so Convert must not take its ASCII
        // shortcut.
        static const bool ASCII_BYTES = false;

        static uint32_t Unit(unsigned char const* in_p)
        {
            return BigEndian ? ((uint32_t(in_p[0]) << 8) | in_p[1]) : ((uint32_t(in_p[1]) << 8) | in_p[0]);
        }

        static int Decode(unsigned char const* in_p, size_t in_n, bool in_final, uint32_t& out_cp, size_t& out_used)
        {
            // A trailing odd byte is never consumed, final or not.
            if (in_n < 2)
                return KDCONV_INCOMPLETE;
            uint32_t const unit = Unit(in_p);
            if (unit < 0xD800 || unit > 0xDFFF)
            {
                out_cp = unit;
                out_used = 2;
                return 1;
            }
            if (unit <= 0xDBFF)
            {
                if (in_n < 4)
                {
                    // The low half may still arrive unless this is the last input; then the lone
                    // high surrogate is replaced.
                    if (!in_final)
                        return KDCONV_INCOMPLETE;
                    out_cp = REPLACEMENT;
                    out_used = 2;
                    return 1;
                }
                uint32_t const low = Unit(in_p + 2);
                if (low >= 0xDC00 && low <= 0xDFFF)
                {
                    // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
                    out_cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    out_used = 4;
                    return 1;
                }
            }
            // Reached by a low surrogate without a high one before it, or by a high one followed
            // by something else. Only two bytes are taken, so the next unit is decoded in its own
            // right.
            out_cp = REPLACEMENT;
            out_used = 2;
            return 1;
        }
    };

    struct Latin1Decoder
    {
        static const bool ASCII_BYTES = true;

        static int Decode(unsigned char const* in_p, size_t, bool, uint32_t& out_cp, size_t& out_used)
        {
            // Latin-1 bytes equal the first 256 code points, so no input is malformed.
            out_cp = in_p[0];
            out_used = 1;
            return 1;
        }
    };

    struct Cp1252Decoder
    {
        static const bool ASCII_BYTES = true;

        static int Decode(unsigned char const* in_p, size_t, bool, uint32_t& out_cp, size_t& out_used)
        {
            unsigned char const byte = in_p[0];
            // Only 0x80 to 0x9F can differ from Latin-1: byte 0x93 reads ms2u[19], which is
            // U+201C.
            out_cp = (byte >= 0x80 && byte < 0xA0) ? ms2u[byte - 0x80] : byte;
            out_used = 1;
            return 1;
        }
    };

    // ---- encoders: the bytes written, NO_ROOM when they do not fit ----

    const long NO_ROOM = -1;

    // Default-ignorable code points (format controls, variation selectors, tags ...) that a
    // single-byte target cannot hold are left out rather than substituted, as ICU does, so
    // that the same text converts alike here and through ICU.
    bool IsDefaultIgnorable(uint32_t in_cp)
    {
        return (0x034F == in_cp) || (0x061C == in_cp) || (0x115F == in_cp) || (0x1160 == in_cp) ||
               (0x17B4 <= in_cp && in_cp <= 0x17B5) || (0x180B <= in_cp && in_cp <= 0x180F) ||
               (0x200B <= in_cp && in_cp <= 0x200F) || (0x202A <= in_cp && in_cp <= 0x202E) ||
               (0x2060 <= in_cp && in_cp <= 0x206F) || (0x3164 == in_cp) || (0xFE00 <= in_cp && in_cp <= 0xFE0F) ||
               (0xFEFF == in_cp) || (0xFFA0 == in_cp) || (0xFFF0 <= in_cp && in_cp <= 0xFFF8) ||
               (0x1BCA0 <= in_cp && in_cp <= 0x1BCA3) || (0x1D173 <= in_cp && in_cp <= 0x1D17A) ||
               (0xE0000 <= in_cp && in_cp <= 0xE0FFF);
    }

    struct Utf8Encoder
    {
        static const size_t ASCII_WIDTH = 1;
        static void PutAscii(unsigned char in_byte, unsigned char* out_p) { out_p[0] = in_byte; }

        // Room is checked before the first byte is written, so NO_ROOM leaves the target
        // untouched. Surrogates and values above 0x10FFFF are not tested for, because the decoders
        // above replace them before they get this far.
        static long Encode(uint32_t in_cp, unsigned char* out_p, size_t in_room)
        {
            if (in_cp < 0x80)
            {
                if (in_room < 1)
                    return NO_ROOM;
                out_p[0] = static_cast<unsigned char>(in_cp);
                return 1;
            }
            if (in_cp < 0x800)
            {
                if (in_room < 2)
                    return NO_ROOM;
                out_p[0] = static_cast<unsigned char>(0xC0 | (in_cp >> 6));
                out_p[1] = static_cast<unsigned char>(0x80 | (in_cp & 0x3F));
                return 2;
            }
            if (in_cp < 0x10000)
            {
                if (in_room < 3)
                    return NO_ROOM;
                // U+20AC splits into 2, 2 and 0x2C, giving E2 82 AC.
                out_p[0] = static_cast<unsigned char>(0xE0 | (in_cp >> 12));
                out_p[1] = static_cast<unsigned char>(0x80 | ((in_cp >> 6) & 0x3F));
                out_p[2] = static_cast<unsigned char>(0x80 | (in_cp & 0x3F));
                return 3;
            }
            if (in_room < 4)
                return NO_ROOM;
            out_p[0] = static_cast<unsigned char>(0xF0 | (in_cp >> 18));
            out_p[1] = static_cast<unsigned char>(0x80 | ((in_cp >> 12) & 0x3F));
            out_p[2] = static_cast<unsigned char>(0x80 | ((in_cp >> 6) & 0x3F));
            out_p[3] = static_cast<unsigned char>(0x80 | (in_cp & 0x3F));
            return 4;
        }
    };

    template <bool BigEndian>
    struct Utf16Encoder
    {
        static const size_t ASCII_WIDTH = 2;
        static void PutAscii(unsigned char in_byte, unsigned char* out_p) { Put(in_byte, out_p); }

        static void Put(uint32_t in_unit, unsigned char* out_p)
        {
            unsigned char const high = static_cast<unsigned char>(in_unit >> 8);
            unsigned char const low = static_cast<unsigned char>(in_unit);
            // U+0041 is written as 00 41 in big-endian and 41 00 in little-endian order.
            out_p[0] = BigEndian ? high : low;
            out_p[1] = BigEndian ? low : high;
        }

        static long Encode(uint32_t in_cp, unsigned char* out_p, size_t in_room)
        {
            if (in_cp < 0x10000)
            {
                if (in_room < 2)
                    return NO_ROOM;
                Put(in_cp, out_p);
                return 2;
            }
            if (in_room < 4)
                return NO_ROOM;
            // The 20-bit offset is split in two: U+1F600 has offset 0xF600, whose upper ten bits,
            // 0x3D, give D83D and whose lower ten, 0x200, give DE00.
            uint32_t const offset = in_cp - 0x10000;
            Put(0xD800 + (offset >> 10), out_p);
            Put(0xDC00 + (offset & 0x3FF), out_p + 2);
            return 4;
        }
    };

    template <bool BigEndian>
    struct Utf32Encoder
    {
        static const size_t ASCII_WIDTH = 4;
        // Passing 4 as the room always satisfies Encode, so the caller must have made sure of the
        // space; Convert does so through AsciiBlock.
        static void PutAscii(unsigned char in_byte, unsigned char* out_p) { Encode(in_byte, out_p, 4); }

        static long Encode(uint32_t in_cp, unsigned char* out_p, size_t in_room)
        {
            if (in_room < 4)
                return NO_ROOM;
            for (int i = 0; i < 4; ++i)
            {
                unsigned char const byte = static_cast<unsigned char>(in_cp >> (8 * i));
                // i counts from the lowest byte, which goes first in little-endian and last in
                // big-endian output.
                out_p[BigEndian ? 3 - i : i] = byte;
            }
            return 4;
        }
    };

    struct Latin1Encoder
    {
        static const size_t ASCII_WIDTH = 1;
        static void PutAscii(unsigned char in_byte, unsigned char* out_p) { out_p[0] = in_byte; }

        static long Encode(uint32_t in_cp, unsigned char* out_p, size_t in_room)
        {
            // Zero bytes means the character is dropped, yet Convert still counts it as read. The
            // test comes before the room check, so dropping works even when the target is full.
            if (in_cp > 0xFF && IsDefaultIgnorable(in_cp))
                return 0;
            if (in_room < 1)
                return NO_ROOM;
            out_p[0] = (in_cp <= 0xFF) ? static_cast<unsigned char>(in_cp) : SUBSTITUTE;
            return 1;
        }
    };

    struct Cp1252Encoder
    {
        static const size_t ASCII_WIDTH = 1;
        static void PutAscii(unsigned char in_byte, unsigned char* out_p) { out_p[0] = in_byte; }

        static unsigned char Byte(uint32_t in_cp)
        {
            if (in_cp < 0x80 || (in_cp >= 0xA0 && in_cp <= 0xFF))
                return static_cast<unsigned char>(in_cp);
            // Past the first test, a value below 0xA0 must be U+0080 to U+009F. U+0081 has a byte
            // of its own, while U+0080 gives SUBSTITUTE because byte 0x80 belongs to U+20AC.
            if (in_cp < 0xA0)
                return s_reverse.u0080[in_cp - 0x80];
            if (in_cp >= 0x150 && in_cp < 0x180)
                return s_reverse.u0150[in_cp - 0x150];
            if (in_cp >= 0x2010 && in_cp < 0x2040)
                return s_reverse.u2010[in_cp - 0x2010];
            // These five must agree with ms2u: its entry 3 is U+0192, hence byte 0x83.
            switch (in_cp)
            {
            case 0x0192:
                return 0x83;
            case 0x02C6:
                return 0x88;
            case 0x02DC:
                return 0x98;
            case 0x20AC:
                return 0x80;
            case 0x2122:
                return 0x99;
            default:
                return SUBSTITUTE;
            }
        }

        static long Encode(uint32_t in_cp, unsigned char* out_p, size_t in_room)
        {
            unsigned char const byte = Byte(in_cp);
            // U+001A also comes back as SUBSTITUTE, but it is not ignorable and is written as it
            // stands. U+200B has no byte and is left out.
            if (SUBSTITUTE == byte && IsDefaultIgnorable(in_cp))
                return 0;
            if (in_room < 1)
                return NO_ROOM;
            out_p[0] = byte;
            return 1;
        }
    };

    // Convert subtracts these positions as unsigned sizes, so a pair out of order would wrap to a
    // huge count and let it run past the storage.
    void CheckBuffers(BUF const* in_source, BUF const* in_target)
    {
        if (!(in_source->get <= in_source->put && in_source->put <= in_source->size))
            kadro_tool_fail("kdconv", __LINE__, "source->get <= source->put <= source->size");
        if (!(in_target->put <= in_target->size))
            kadro_tool_fail("kdconv", __LINE__, "target->put <= target->size");
    }

    const size_t ASCII_BLOCK = 16;

    // The length of the leading ASCII run of the next 16 source bytes, when the target has
    // room for the whole block; 0 otherwise.
    template <class Encoder>
    size_t AsciiBlock(unsigned char const* in_p, size_t in_n, size_t in_room)
    {
        // Room is asked for the full block even if the run proves shorter; a UTF-16 target needs
        // 32 free bytes. A refusal only sends the text down the slower path, one character at a
        // time.
        if (in_n < ASCII_BLOCK || in_room < ASCII_BLOCK * Encoder::ASCII_WIDTH)
            return 0;
        size_t run = 0;
        while (run < ASCII_BLOCK && in_p[run] < 0x80)
            ++run;
        return run;
    }

    // Converts the unread bytes of the source and appends to the target, which is never grown
    // here. It stops at the end of the source, at a character cut off or at a full target. The
    // source position then stands at the start of a character, so the call can be repeated after
    // adding input or making room.
    template <class Decoder, class Encoder>
    int Convert(BUF* io_source, BUF* io_target, int in_final)
    {
        CheckBuffers(io_source, io_target);
        // Only the KDCONV_FINAL bit counts; other bits of in_final have no effect.
        bool const final = (in_final & KDCONV_FINAL) != 0;
        unsigned char const* const src = io_source->data;
        unsigned char* const dst = io_target->data;
        size_t get = io_source->get;
        size_t const end = io_source->put;
        size_t put = io_target->put;
        size_t const limit = io_target->size;
        int result = KDCONV_OK;

        while (get < end)
        {
            if (Decoder::ASCII_BYTES)
            {
                size_t const block = AsciiBlock<Encoder>(src + get, end - get, limit - put);
                // Zero means too few bytes, too little room or a first byte above 0x7F; the
                // decoder then takes one character.
                if (0 != block)
                {
                    for (size_t i = 0; i < block; ++i)
                        Encoder::PutAscii(src[get + i], dst + put + i * Encoder::ASCII_WIDTH);
                    get += block;
                    put += block * Encoder::ASCII_WIDTH;
                    continue;
                }
            }
            uint32_t cp;
            size_t used;
            if (Decoder::Decode(src + get, end - get, final, cp, used) == KDCONV_INCOMPLETE)
            {
                result = KDCONV_INCOMPLETE;
                break;
            }
            long const written = Encoder::Encode(cp, dst + put, limit - put);
            if (NO_ROOM == written)
            {
                result = KDCONV_TARGET_FULL;
                break;
            }
            // Both positions move only once the character has been dealt with, so a full target
            // leaves it unread for the next call.
            get += used;
            put += static_cast<size_t>(written);
        }
        // Also reached after an early stop, so the characters finished before it are recorded.
        io_source->get = get;
        io_target->put = put;
        return result;
    }
}

extern "C"
{
// Gives each template instance a plain C function with the common signature, so that it can be
// stored in s_procMap below.
#define KDCONV_PAIR(name, decoder, encoder)                                                                            \
    int name(BUF* io_source, BUF* io_target, int in_final)                                                             \
    {                                                                                                                  \
        return Convert<decoder, encoder>(io_source, io_target, in_final);                                              \
    }

    KDCONV_PAIR(utf8_utf16, Utf8Decoder, Utf16Encoder<false>)
    KDCONV_PAIR(utf8_utf16be, Utf8Decoder, Utf16Encoder<true>)
    KDCONV_PAIR(utf8_utf32, Utf8Decoder, Utf32Encoder<false>)
    KDCONV_PAIR(utf8_utf32be, Utf8Decoder, Utf32Encoder<true>)
    KDCONV_PAIR(utf8_latin1, Utf8Decoder, Latin1Encoder)
    KDCONV_PAIR(utf8_cp1252, Utf8Decoder, Cp1252Encoder)

    KDCONV_PAIR(utf16_utf8, Utf16Decoder<false>, Utf8Encoder)
    KDCONV_PAIR(utf16_latin1, Utf16Decoder<false>, Latin1Encoder)
    KDCONV_PAIR(utf16_cp1252, Utf16Decoder<false>, Cp1252Encoder)

    KDCONV_PAIR(utf16be_utf8, Utf16Decoder<true>, Utf8Encoder)
    KDCONV_PAIR(utf16be_latin1, Utf16Decoder<true>, Latin1Encoder)
    KDCONV_PAIR(utf16be_cp1252, Utf16Decoder<true>, Cp1252Encoder)

    KDCONV_PAIR(latin1_utf8, Latin1Decoder, Utf8Encoder)
    KDCONV_PAIR(latin1_utf16, Latin1Decoder, Utf16Encoder<false>)
    KDCONV_PAIR(latin1_utf16be, Latin1Decoder, Utf16Encoder<true>)
    KDCONV_PAIR(latin1_utf32, Latin1Decoder, Utf32Encoder<false>)
    KDCONV_PAIR(latin1_utf32be, Latin1Decoder, Utf32Encoder<true>)
    KDCONV_PAIR(latin1_cp1252, Latin1Decoder, Cp1252Encoder)

    KDCONV_PAIR(cp1252_utf8, Cp1252Decoder, Utf8Encoder)
    KDCONV_PAIR(cp1252_utf16, Cp1252Decoder, Utf16Encoder<false>)
    KDCONV_PAIR(cp1252_utf16be, Cp1252Decoder, Utf16Encoder<true>)
    KDCONV_PAIR(cp1252_latin1, Cp1252Decoder, Latin1Encoder)

#undef KDCONV_PAIR

    kdconv_fn kdconv_proc(unsigned int in_source, unsigned int in_target)
    {
        // Rows are the source and columns the target, in the order UTF-8, UTF-16, UTF-16BE,
        // UTF-32, UTF-32BE, Latin-1, Windows-1252; s_sizeMap must keep the same order. A null
        // entry means there is no direct converter, as on the diagonal and for a UTF-32 source.
        static const kdconv_fn s_procMap[7][7] = {
            {nullptr, utf8_utf16, utf8_utf16be, utf8_utf32, utf8_utf32be, utf8_latin1, utf8_cp1252},
            {utf16_utf8, nullptr, nullptr, nullptr, nullptr, utf16_latin1, utf16_cp1252},
            {utf16be_utf8, nullptr, nullptr, nullptr, nullptr, utf16be_latin1, utf16be_cp1252},
            {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
            {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
            {latin1_utf8, latin1_utf16, latin1_utf16be, latin1_utf32, latin1_utf32be, nullptr, latin1_cp1252},
            {cp1252_utf8, cp1252_utf16, cp1252_utf16be, nullptr, nullptr, cp1252_latin1, nullptr},
        };
        // The indexes are unsigned, so an upper bound is enough. Callers have to test the result
        // for null, which stands for a bad index as well as an unsupported pair.
        if (in_source > KDCONV_MAX_INDEX || in_target > KDCONV_MAX_INDEX)
            return nullptr;
        return s_procMap[in_source][in_target];
    }

    // Gives the output bytes to reserve for in_byteCount input bytes, or -1 for a bad index. A
    // size does not show that a converter exists: UTF-16 to UTF-32 has a factor but a null entry
    // in s_procMap.
    int kdconv_size(unsigned int in_source, unsigned int in_target, int in_byteCount)
    {
        if (in_source > KDCONV_MAX_INDEX || in_target > KDCONV_MAX_INDEX)
            return -1;
        // Adding 3 rounds up to whole bytes: 5 bytes from UTF-16 to UTF-8 at factor 6 make 30
        // quarters, and 33 / 4 gives 8.
        return (in_byteCount * s_sizeMap[in_source][in_target] + 3) / 4;
    }
}
