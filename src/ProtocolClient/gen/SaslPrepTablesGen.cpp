// Build-time generator of the SASLprep and NFKC tables of the protocol client.
//
// The stringprep tables (unassigned code points, mappings, prohibited output,
// bidirectional classes) and the Unicode decomposition and composition data
// are taken from ICU, so that nothing is typed by hand:
// - mappings, prohibited and unassigned code points: by running ICU's own
//   SASLprep profile on each code point alone;
// - bidirectional classes: ICU's character properties, for the code points
//   that were assigned in Unicode 3.2;
// - decompositions, combining classes and composition exclusions: ICU's
//   normalisation data.
// Besides the tables it writes a file of comparison cases (input and ICU's
// SASLprep result) for the unit tests.
//
// Usage: SaslPrepTablesGen <tables.cpp> <cases.txt>

#include "SaslPrepTables.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uclean.h>
#include <unicode/unistr.h>
#include <unicode/usprep.h>
#include <unicode/uversion.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{
    const UChar32 s_maxCodePoint = 0x10FFFF;

    struct Range
    {
        UChar32 first;
        UChar32 last;
    };

    void AddToRanges(std::vector<Range>& io_ranges, UChar32 in_c)
    {
        if (!io_ranges.empty() && io_ranges.back().last + 1 == in_c)
        {
            io_ranges.back().last = in_c;
        }
        else
        {
            io_ranges.push_back(Range{in_c, in_c});
        }
    }

    bool IsSurrogate(UChar32 in_c)
    {
        return in_c >= 0xD800 && in_c <= 0xDFFF;
    }

    bool IsHangulSyllable(UChar32 in_c)
    {
        return in_c >= 0xAC00 && in_c <= 0xD7A3;
    }

    void Fail(const char* in_what, UErrorCode in_code)
    {
        std::fprintf(stderr, "SaslPrepTablesGen: %s: %s\n", in_what, u_errorName(in_code));
        std::exit(1);
    }

    std::vector<UChar32> CodePoints(const icu::UnicodeString& in_text)
    {
        std::vector<UChar32> out;
        for (int32_t i = 0; i < in_text.length();)
        {
            UChar32 c = in_text.char32At(i);
            out.push_back(c);
            i += U16_LENGTH(c);
        }
        return out;
    }

    std::string ToUtf8Hex(const icu::UnicodeString& in_text)
    {
        std::string utf8;
        in_text.toUTF8String(utf8);
        std::string hex;
        char buf[3];
        for (unsigned char b : utf8)
        {
            std::snprintf(buf, sizeof(buf), "%02x", b);
            hex += buf;
        }
        return hex;
    }

    /// The outcome of ICU's SASLprep profile for one text.
    struct Prepared
    {
        UErrorCode code = U_ZERO_ERROR;
        icu::UnicodeString text;
    };

    Prepared Prepare(UStringPrepProfile* in_profile, const icu::UnicodeString& in_text)
    {
        Prepared out;
        UChar dest[256];
        int32_t len = usprep_prepare(in_profile, in_text.getBuffer(), in_text.length(), dest, 256, USPREP_DEFAULT,
                                     nullptr, &out.code);
        if (U_SUCCESS(out.code))
        {
            out.text = icu::UnicodeString(dest, len);
        }
        return out;
    }

    void WriteRanges(FILE* in_out, const char* in_name, const std::vector<Range>& in_ranges)
    {
        std::fprintf(in_out, "const pg_unicode_range %s[] = {\n", in_name);
        for (const Range& r : in_ranges)
        {
            std::fprintf(in_out, "    {0x%04X, 0x%04X},\n", static_cast<unsigned>(r.first),
                         static_cast<unsigned>(r.last));
        }
        std::fprintf(in_out, "};\nconst int %s_size = %zu;\n\n", in_name, in_ranges.size());
    }
}

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: SaslPrepTablesGen <tables.cpp> <cases.txt>\n");
        return 2;
    }
    UErrorCode err = U_ZERO_ERROR;
    UStringPrepProfile* profile = usprep_openByType(USPREP_RFC4013_SASLPREP, &err);
    if (U_FAILURE(err))
    {
        Fail("usprep_openByType", err);
    }
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(err);
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(err);
    if (U_FAILURE(err))
    {
        Fail("Normalizer2", err);
    }

    // Stringprep tables, from ICU's profile and properties.
    std::vector<Range> unassigned, mapToNothing, mapToSpace, prohibited, randAl, leftToRight;
    std::vector<bool> assigned32(s_maxCodePoint + 1, false);
    std::vector<bool> mappedToNothing(s_maxCodePoint + 1, false);
    std::vector<bool> mappedToSpace(s_maxCodePoint + 1, false);
    std::vector<bool> isRandAl(s_maxCodePoint + 1, false);
    std::vector<bool> isLeftToRight(s_maxCodePoint + 1, false);
    for (UChar32 c = 0; c <= s_maxCodePoint; ++c)
    {
        if (IsSurrogate(c))
        {
            // Never reach the tables: such text is not valid UTF-8.
            AddToRanges(prohibited, c);
            continue;
        }
        Prepared p = Prepare(profile, icu::UnicodeString(c));
        if (p.code == U_STRINGPREP_UNASSIGNED_ERROR)
        {
            AddToRanges(unassigned, c);
            continue;
        }
        assigned32[c] = true;
        if (p.code == U_STRINGPREP_PROHIBITED_ERROR)
        {
            AddToRanges(prohibited, c);
        }
        else if (p.code == U_STRINGPREP_CHECK_BIDI_ERROR)
        {
            // Its normalised form mixes directions; the code point itself is
            // neither mapped nor prohibited.
        }
        else if (U_FAILURE(p.code))
        {
            Fail("usprep_prepare", p.code);
        }
        else if (p.text.isEmpty())
        {
            AddToRanges(mapToNothing, c);
            mappedToNothing[c] = true;
        }
        else if (c != 0x20 && p.text == icu::UnicodeString(static_cast<UChar32>(0x20)))
        {
            AddToRanges(mapToSpace, c);
            mappedToSpace[c] = true;
        }
        UCharDirection dir = u_charDirection(c);
        if (dir == U_RIGHT_TO_LEFT || dir == U_RIGHT_TO_LEFT_ARABIC)
        {
            AddToRanges(randAl, c);
            isRandAl[c] = true;
        }
        else if (dir == U_LEFT_TO_RIGHT)
        {
            AddToRanges(leftToRight, c);
            isLeftToRight[c] = true;
        }
    }

    // Decomposition table: every code point with a decomposition mapping or a
    // non-zero combining class (Hangul syllables are done arithmetically).
    struct Entry
    {
        UChar32 code;
        int combiningClass;
        bool compat;
        bool noCompose;
        std::vector<UChar32> decomposition;
    };
    std::vector<Entry> entries;
    std::vector<std::pair<std::pair<UChar32, UChar32>, UChar32>> compositions;
    for (UChar32 c = 0; c <= s_maxCodePoint; ++c)
    {
        if (IsSurrogate(c) || IsHangulSyllable(c))
        {
            continue;
        }
        Entry e{c, u_getCombiningClass(c), false, false, {}};
        icu::UnicodeString raw;
        if (nfc->getRawDecomposition(c, raw))
        {
            e.decomposition = CodePoints(raw);
        }
        else if (nfkc->getRawDecomposition(c, raw))
        {
            e.decomposition = CodePoints(raw);
            e.compat = true;
        }
        if (e.combiningClass == 0 && e.decomposition.empty())
        {
            continue;
        }
        e.noCompose = u_hasBinaryProperty(c, UCHAR_FULL_COMPOSITION_EXCLUSION);
        if (!e.compat && !e.noCompose && e.decomposition.size() == 2)
        {
            compositions.push_back({{e.decomposition[0], e.decomposition[1]}, c});
        }
        entries.push_back(e);
    }
    std::sort(compositions.begin(), compositions.end());

    FILE* out = std::fopen(argv[1], "w");
    if (!out)
    {
        std::perror(argv[1]);
        return 1;
    }
    UVersionInfo version;
    u_getUnicodeVersion(version);
    std::fprintf(out, "// Generated by SaslPrepTablesGen from ICU %s (Unicode %d.%d.%d). Do not edit.\n\n",
                 U_ICU_VERSION, version[0], version[1], version[2]);
    std::fprintf(out, "#include \"SaslPrepTables.h\"\n\n");
    WriteRanges(out, "saslprep_unassigned", unassigned);
    WriteRanges(out, "saslprep_map_to_nothing", mapToNothing);
    WriteRanges(out, "saslprep_non_ascii_space", mapToSpace);
    WriteRanges(out, "saslprep_prohibited", prohibited);
    WriteRanges(out, "saslprep_rand_al_cat", randAl);
    WriteRanges(out, "saslprep_l_cat", leftToRight);

    std::fprintf(out, "const uint32_t unicode_decomp_chars[] = {\n");
    size_t index = 0;
    for (const Entry& e : entries)
    {
        if (e.decomposition.empty())
        {
            continue;
        }
        std::fprintf(out, "   ");
        for (UChar32 d : e.decomposition)
        {
            std::fprintf(out, " 0x%04X,", static_cast<unsigned>(d));
        }
        std::fprintf(out, " // %04X\n", static_cast<unsigned>(e.code));
    }
    std::fprintf(out, "};\n\n");
    std::fprintf(out, "const pg_unicode_decomposition unicode_decomp_main[] = {\n");
    for (const Entry& e : entries)
    {
        unsigned flags = static_cast<unsigned>(e.decomposition.size());
        if (e.compat)
        {
            flags |= UNICODE_DECOMP_COMPAT;
        }
        if (e.noCompose)
        {
            flags |= UNICODE_DECOMP_NO_COMPOSE;
        }
        std::fprintf(out, "    {0x%04X, %d, 0x%02X, %zu},\n", static_cast<unsigned>(e.code), e.combiningClass, flags,
                     e.decomposition.empty() ? 0 : index);
        index += e.decomposition.size();
    }
    std::fprintf(out, "};\nconst int unicode_decomp_main_size = %zu;\n\n", entries.size());
    std::fprintf(out, "const pg_unicode_composition unicode_compositions[] = {\n");
    for (const auto& comp : compositions)
    {
        std::fprintf(out, "    {0x%04X, 0x%04X, 0x%04X},\n", static_cast<unsigned>(comp.first.first),
                     static_cast<unsigned>(comp.first.second), static_cast<unsigned>(comp.second));
    }
    std::fprintf(out, "};\nconst int unicode_compositions_size = %zu;\n", compositions.size());
    if (std::fclose(out) != 0)
    {
        std::perror(argv[1]);
        return 1;
    }

    // Comparison cases: "<input utf-8 hex> <expected>", where expected is the
    // output as UTF-8 hex, "-" for an empty output, or "ERR" for a prohibited
    // or unassigned character or a text that breaks the bidirectional rule.
    // ASCII-only inputs are left out (they are passed through unchecked).
    // Characters whose normalisation in Unicode 3.2 (ICU's profile) differs
    // from the current one (our tables) are left out too.
    //
    // The bidirectional rule (RFC 3454 section 6) is checked on the mapped
    // text before normalisation, as the server does; ICU checks it after. So
    // where ICU refuses a text for its directions, the rule is applied here to
    // the mapped text: a text with a right-to-left character must hold no
    // left-to-right one and begin and end with right-to-left characters.
    FILE* cases = std::fopen(argv[2], "w");
    if (!cases)
    {
        std::perror(argv[2]);
        return 1;
    }
    auto mapText = [&](const icu::UnicodeString& in_input)
    {
        icu::UnicodeString mapped;
        for (UChar32 c : CodePoints(in_input))
        {
            if (mappedToSpace[c])
            {
                mapped.append(static_cast<UChar32>(0x20));
            }
            else if (!mappedToNothing[c])
            {
                mapped.append(c);
            }
        }
        return mapped;
    };
    auto passesBidiRule = [&](const icu::UnicodeString& in_mapped)
    {
        std::vector<UChar32> cps = CodePoints(in_mapped);
        bool anyRandAl = false;
        bool anyLeftToRight = false;
        for (UChar32 c : cps)
        {
            anyRandAl = anyRandAl || isRandAl[c];
            anyLeftToRight = anyLeftToRight || isLeftToRight[c];
        }
        if (!anyRandAl)
        {
            return true;
        }
        return !anyLeftToRight && isRandAl[cps.front()] && isRandAl[cps.back()];
    };
    auto writeCase = [&](const icu::UnicodeString& in_input)
    {
        Prepared p = Prepare(profile, in_input);
        if (U_SUCCESS(p.code))
        {
            UErrorCode nerr = U_ZERO_ERROR;
            icu::UnicodeString current = nfkc->normalize(mapText(in_input), nerr);
            if (U_FAILURE(nerr) || current != p.text)
            {
                return;
            }
        }
        std::string expected;
        if (U_SUCCESS(p.code))
        {
            expected = p.text.isEmpty() ? "-" : ToUtf8Hex(p.text);
        }
        else if (p.code == U_STRINGPREP_CHECK_BIDI_ERROR)
        {
            icu::UnicodeString mapped = mapText(in_input);
            UErrorCode nerr = U_ZERO_ERROR;
            icu::UnicodeString normalised = nfkc->normalize(mapped, nerr);
            if (U_FAILURE(nerr))
            {
                return;
            }
            expected = !passesBidiRule(mapped) ? "ERR" : normalised.isEmpty() ? "-" : ToUtf8Hex(normalised);
        }
        else
        {
            expected = "ERR";
        }
        std::fprintf(cases, "%s %s\n", ToUtf8Hex(in_input).c_str(), expected.c_str());
    };
    auto text = [](std::initializer_list<UChar32> in_cps)
    {
        icu::UnicodeString s;
        for (UChar32 c : in_cps)
        {
            s.append(c);
        }
        return s;
    };
    // Every assigned code point alone, except the bulk of the private-use planes
    // (prohibited by one table range each).
    for (UChar32 c = 0x80; c <= s_maxCodePoint; ++c)
    {
        if (!IsSurrogate(c) && assigned32[c] && (c < 0xF0000 || (c & 0xFFF) == 0))
        {
            writeCase(icu::UnicodeString(c));
        }
    }
    // Letters and marks in context: reordering and composition.
    for (UChar32 c = 0x00C0; c <= 0x024F; ++c)
    {
        writeCase(text({c, 0x0323, 0x0302}));
        writeCase(text({c, 0x0302, 0x0323}));
        writeCase(text({0x61, c, 0x0301}));
    }
    for (UChar32 mark = 0x0300; mark <= 0x036F; ++mark)
    {
        writeCase(text({0x41, mark}));
        writeCase(text({0x65, 0x0301, mark}));
        writeCase(text({0x65, mark, 0x0327}));
        writeCase(text({0xFF41, mark}));
    }
    // Hangul jamo sequences and syllables followed by jamo.
    for (UChar32 l = 0x1100; l <= 0x1112; l += 3)
    {
        for (UChar32 v = 0x1161; v <= 0x1175; v += 4)
        {
            writeCase(text({l, v}));
            writeCase(text({l, v, 0x11A8}));
            writeCase(text({l, v, 0x11C2, 0x0300}));
        }
    }
    writeCase(text({0xAC00, 0x11A8}));
    writeCase(text({0xAC01, 0x11A8}));
    writeCase(text({0xD7A3, 0x0041}));
    // Spaces and ignorable characters around letters.
    for (UChar32 c : {0x00A0, 0x1680, 0x2000, 0x2003, 0x200B, 0x202F, 0x205F, 0x3000, 0x00AD, 0x034F, 0x180B, 0x200D,
                      0x2060, 0xFE0F, 0xFEFF})
    {
        writeCase(text({0x61, c, 0x62}));
        writeCase(text({c}));
        writeCase(text({c, c}));
    }
    // Bidirectional rule.
    for (UChar32 first : {0x05D0, 0x0627, 0x0031, 0x0061, 0x0020})
    {
        for (UChar32 middle : {0x05D1, 0x0031, 0x0062, 0x0020, 0x0301, 0x0660})
        {
            for (UChar32 last : {0x05D2, 0x0628, 0x0032, 0x0063})
            {
                writeCase(text({first, middle, last}));
            }
        }
    }
    if (std::fclose(cases) != 0)
    {
        std::perror(argv[2]);
        return 1;
    }
    usprep_close(profile);
    u_cleanup();
    return 0;
}
