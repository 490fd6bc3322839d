// The built-in converters against ICU on valid text: the same bytes, whole or piece by piece.
// ICU is opened at run time: the tools layer itself must not depend on it.

#include "Tools/KadroCharsetConverters.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unicode/ucnv.h>
#include <unicode/uvernum.h>

#include <random>
#include <string>
#include <vector>

// Two steps are needed because # does not expand its argument. KD_TEST_STR expands it first, so
// the ICU major version becomes its number, and ucnv_convert becomes the name that ICU's renaming
// macros give it, such as ucnv_convert_70 for version 70. With one step the lookup would ask for
// the plain name.
#define KD_TEST_STR2(x) #x
#define KD_TEST_STR(x) KD_TEST_STR2(x)

namespace
{
    typedef std::vector<unsigned char> ByteText;
    // decltype does not evaluate its operand, so the header supplies the signature without making
    // the test link against ICU.
    typedef decltype(&ucnv_convert) ConvertFn;

    // Indexed by the converters' encoding numbers, so the order must follow them: 0 is UTF-8 and 6
    // is windows-1252. The names with an explicit byte order matter too, as ICU's plain UTF-16 and
    // UTF-32 converters add a byte order mark to their output.
    char const* const s_icuNames[7] = {"UTF-8",    "UTF-16LE",   "UTF-16BE",    "UTF-32LE",
                                       "UTF-32BE", "ISO-8859-1", "windows-1252"};

    class Icu
    {
    public:
        Icu()
        {
            // The major version comes from the headers, so the library loaded matches the
            // signature compiled in. If the library or the symbol is not found, m_convert stays
            // null and Ready() returns false.
            m_library = dlopen("libicuuc.so." KD_TEST_STR(U_ICU_VERSION_MAJOR_NUM), RTLD_NOW | RTLD_LOCAL);
            if (m_library)
                m_convert = reinterpret_cast<ConvertFn>(dlsym(m_library, KD_TEST_STR(ucnv_convert)));
        }
        // Stays loaded: ICU keeps its converter cache for the life of the process.
        bool Ready() const { return nullptr != m_convert; }

        ByteText Convert(unsigned in_source, unsigned in_target, ByteText const& in_text) const
        {
            // The largest growth is one source byte to four UTF-32 bytes. The 16 extra bytes leave
            // room for ICU's terminator and keep the buffer non-empty for empty text.
            std::vector<char> out(in_text.size() * 4 + 16);
            UErrorCode status = U_ZERO_ERROR;
            int32_t const length =
                m_convert(s_icuNames[in_target], s_icuNames[in_source], out.data(), static_cast<int32_t>(out.size()),
                          reinterpret_cast<char const*>(in_text.data()), static_cast<int32_t>(in_text.size()), &status);
            // A non-fatal check, since the ASSERT macros cannot be used in a function that returns
            // a value. On failure the text comes back empty.
            EXPECT_TRUE(U_SUCCESS(status))
                << s_icuNames[in_source] << " -> " << s_icuNames[in_target] << ": " << status;
            return ByteText(out.begin(), out.begin() + (U_SUCCESS(status) ? length : 0));
        }

    private:
        void* m_library = nullptr;
        ConvertFn m_convert = nullptr;
    };

    Icu const& TheIcu()
    {
        // Built on first use and shared by the tests of this process, so the library is opened
        // once.
        static Icu const s_icu;
        return s_icu;
    }

    // Mixes ranges by weight: three cases in eight give ASCII, and each of the other five gives
    // one range or list. No case yields a surrogate, so the result can be encoded in every Unicode
    // form.
    uint32_t RandomCodePoint(std::mt19937& io_rng)
    {
        // Edges of the UTF-8 lengths (0080, 07FF, FFFF, 10FFFF) and of the surrogate gap (D7FF,
        // E000), the byte order mark, the replacement character, and characters such as 20AC that
        // windows-1252 keeps in bytes 80 to 9F.
        static const uint32_t specials[] = {0x20AC, 0x0152, 0x0178, 0x2122,   0x02DC, 0x0081, 0x009D, 0x00A4,
                                            0xFEFF, 0xFFFD, 0xFFFF, 0x10FFFF, 0xD7FF, 0xE000, 0x0080, 0x07FF};
        switch (io_rng() % 8)
        {
        case 0:
        case 1:
        case 2:
            return io_rng() % 0x80;
        case 3:
            return 0x80 + io_rng() % 0x780;
        case 4:
        {
            // Covers 0800 to FFFF. A value in the surrogate range moves down by 0x800, so D800
            // becomes D000 and DFFF becomes D7FF, both valid.
            uint32_t cp = 0x800 + io_rng() % (0x10000 - 0x800);
            return (cp >= 0xD800 && cp <= 0xDFFF) ? cp - 0x800 : cp;
        }
        case 5:
            return 0x10000 + io_rng() % 0x100000;
        case 6:
            return specials[io_rng() % (sizeof(specials) / sizeof(specials[0]))];
        default:
            return 0xA0 + io_rng() % 0x60;
        }
    }

    /// Valid text in the source encoding.
    ByteText RandomText(Icu const& in_icu, unsigned in_source, std::mt19937& io_rng, size_t in_characters)
    {
        // For the two single-byte encodings every byte value is accepted as a character, so random
        // bytes are already valid text.
        if (KDCONV_LATIN1 == in_source || KDCONV_CP1252 == in_source)
        {
            ByteText text;
            for (size_t i = 0; i < in_characters; ++i)
                text.push_back(static_cast<unsigned char>(io_rng() % 256));
            return text;
        }
        ByteText utf32;
        for (size_t i = 0; i < in_characters; ++i)
        {
            uint32_t const cp = RandomCodePoint(io_rng);
            // Writes the low byte first whatever the host's byte order: 20AC becomes AC 20 00 00.
            // ICU then encodes this as the source text, so the converters under test do not
            // produce their own input.
            for (int b = 0; b < 4; ++b)
                utf32.push_back(static_cast<unsigned char>(cp >> (8 * b)));
        }
        return in_icu.Convert(KDCONV_UTF32LE, in_source, utf32);
    }

    // Takes the text by value because the source BUF needs a pointer to writable bytes.
    ByteText Whole(kdconv_fn in_fn, unsigned in_source, unsigned in_target, ByteText in_text)
    {
        // The target is the size kdconv_size answers plus 4 bytes, so an answer short by more than
        // that shows up as a result other than KDCONV_OK.
        ByteText out(static_cast<size_t>(kdconv_size(in_source, in_target, static_cast<int>(in_text.size()))) + 4);
        // The source starts with all its bytes unread and the target with nothing written. After
        // the call, src.get counts the bytes read and dst.put the bytes written.
        BUF src = {in_text.data(), in_text.size(), BUF_MAPPED, 0, in_text.size()};
        BUF dst = {out.data(), out.size(), BUF_MAPPED, 0, 0};
        EXPECT_EQ(KDCONV_OK, in_fn(&src, &dst, KDCONV_FINAL));
        EXPECT_EQ(in_text.size(), src.get);
        out.resize(dst.put);
        return out;
    }

    /// Small source pieces and small targets: incomplete characters wait for the next piece,
    /// full targets are emptied and the conversion goes on.
    ByteText Piecewise(kdconv_fn in_fn, ByteText const& in_text, std::mt19937& io_rng)
    {
        ByteText out;
        ByteText pending;
        size_t pos = 0;
        int guard = 0;
        for (;;)
        {
            // Takes 1 to 7 bytes, limited to what is left, so a piece often ends inside a
            // character. With UTF-8 E2 82 AC cut after 82, the first two bytes stay in pending
            // until AC arrives.
            size_t const piece = std::min<size_t>(1 + io_rng() % 7, in_text.size() - pos);
            pending.insert(pending.end(), in_text.begin() + pos, in_text.begin() + pos + piece);
            pos += piece;
            bool const final = pos == in_text.size();
            for (;;)
            {
                // A target smaller than one character returns full without moving on, and the loop
                // then retries with another random size. The limit counts calls over the whole
                // text and turns an endless retry into a test failure.
                EXPECT_LT(++guard, 1000000) << "no progress";
                if (guard >= 1000000)
                    return out;
                unsigned char room[12];
                // 1 to 9 bytes, within the 12 of room: from too small for one UTF-32 character to
                // enough for two.
                size_t const size = 1 + io_rng() % 9;
                BUF src = {pending.data(), pending.size(), BUF_MAPPED, 0, pending.size()};
                BUF dst = {room, size, BUF_MAPPED, 0, 0};
                int const result = in_fn(&src, &dst, final ? KDCONV_FINAL : 0);
                out.insert(out.end(), room, room + dst.put);
                // Removes just the bytes that were read; an unfinished character stays at the
                // front for the next call.
                pending.erase(pending.begin(), pending.begin() + src.get);
                if (KDCONV_TARGET_FULL == result)
                    continue;
                // An incomplete character is acceptable while more text is to come. After the last
                // piece it would mean that valid text was left unread.
                EXPECT_TRUE(KDCONV_OK == result || (KDCONV_INCOMPLETE == result && !final)) << result;
                break;
            }
            if (final)
            {
                EXPECT_TRUE(pending.empty());
                return out;
            }
        }
    }

    // Returns an empty string for equal texts, so a failed check prints one short position instead
    // of two long byte arrays.
    std::string FirstDifference(ByteText const& in_expected, ByteText const& in_actual)
    {
        size_t i = 0;
        while (i < in_expected.size() && i < in_actual.size() && in_expected[i] == in_actual[i])
            ++i;
        if (i == in_expected.size() && i == in_actual.size())
            return "";
        char text[96];
        // A text that has ended shows 00 as its byte; the two lengths tell this apart from a real
        // zero.
        snprintf(text, sizeof(text), "differ at byte %zu (expected %02X, got %02X; lengths %zu and %zu)", i,
                 i < in_expected.size() ? in_expected[i] : 0, i < in_actual.size() ? in_actual[i] : 0,
                 in_expected.size(), in_actual.size());
        return text;
    }
}

TEST(CharsetConvertersIcu, EveryPairMatchesIcuOnValidText)
{
    Icu const& icu = TheIcu();
    ASSERT_TRUE(icu.Ready()) << dlerror();
    int pairs = 0;
    for (unsigned s = 0; s <= KDCONV_MAX_INDEX; ++s)
    {
        for (unsigned t = 0; t <= KDCONV_MAX_INDEX; ++t)
        {
            kdconv_fn const fn = kdconv_proc(s, t);
            if (!fn)
                continue;
            ++pairs;
            // A fixed seed for each pair, such as 1002 for 1 to 2, repeats the same texts on every
            // run and keeps one pair's texts independent of the others.
            std::mt19937 rng(1000 * s + t);
            for (int round = 0; round < 20; ++round)
            {
                ByteText const text = RandomText(icu, s, rng, 1 + rng() % 300);
                ByteText const expected = icu.Convert(s, t, text);
                EXPECT_EQ("", FirstDifference(expected, Whole(fn, s, t, text)))
                    << s_icuNames[s] << " -> " << s_icuNames[t] << ", whole, round " << round;
                // The same generator goes on after making the text, so piece and target sizes
                // differ from round to round.
                EXPECT_EQ("", FirstDifference(expected, Piecewise(fn, text, rng)))
                    << s_icuNames[s] << " -> " << s_icuNames[t] << ", piecewise, round " << round;
            }
        }
    }
    // Pairs without a function are skipped above, so this count is what notices a pair that has
    // gone missing.
    EXPECT_EQ(22, pairs);
}

TEST(CharsetConvertersIcu, AllSingleBytesMatchIcu)
{
    Icu const& icu = TheIcu();
    ASSERT_TRUE(icu.Ready()) << dlerror();
    ByteText all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<unsigned char>(b));
    // Just the single-byte encodings can be sources here: the 256 bytes in a row are not valid
    // text in the Unicode forms.
    for (unsigned s : {KDCONV_LATIN1, KDCONV_CP1252})
    {
        for (unsigned t = 0; t <= KDCONV_MAX_INDEX; ++t)
        {
            if (kdconv_fn const fn = kdconv_proc(s, t))
            {
                EXPECT_EQ("", FirstDifference(icu.Convert(s, t, all), Whole(fn, s, t, all)))
                    << s_icuNames[s] << " -> " << s_icuNames[t];
            }
        }
    }
}

TEST(CharsetConvertersIcu, AllBmpCharactersMatchIcu)
{
    // Every BMP character (surrogates excepted) from UTF-16LE and UTF-8 into every target.
    Icu const& icu = TheIcu();
    ASSERT_TRUE(icu.Ready()) << dlerror();
    ByteText utf16;
    for (uint32_t cp = 0; cp < 0x10000; ++cp)
    {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        // Low byte first, as UTF-16LE needs. Leaving out the 2048 surrogates gives 63488
        // characters in 126976 bytes.
        utf16.push_back(static_cast<unsigned char>(cp));
        utf16.push_back(static_cast<unsigned char>(cp >> 8));
    }
    // ICU makes the UTF-8 text, so an error in the built-in UTF-16 converter cannot hide one in
    // the UTF-8 converters.
    ByteText const utf8 = icu.Convert(KDCONV_UTF16LE, KDCONV_UTF8, utf16);
    for (unsigned t = 0; t <= KDCONV_MAX_INDEX; ++t)
    {
        if (kdconv_fn const fn = kdconv_proc(KDCONV_UTF16LE, t))
        {
            EXPECT_EQ("", FirstDifference(icu.Convert(KDCONV_UTF16LE, t, utf16), Whole(fn, KDCONV_UTF16LE, t, utf16)))
                << "UTF-16LE -> " << s_icuNames[t];
        }
        if (kdconv_fn const fn = kdconv_proc(KDCONV_UTF8, t))
        {
            EXPECT_EQ("", FirstDifference(icu.Convert(KDCONV_UTF8, t, utf8), Whole(fn, KDCONV_UTF8, t, utf8)))
                << "UTF-8 -> " << s_icuNames[t];
        }
    }
}
