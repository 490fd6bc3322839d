// SASLprep (RFC 4013 over the stringprep tables of RFC 3454) and Unicode NFKC
// normalisation, on tables generated from ICU at build time.

#include "SaslPrep.h"

#include "SaslPrepTables.h"

#include <stdlib.h>
#include <string.h>

namespace
{
    // Hangul syllables are composed and decomposed arithmetically.
    const uint32_t s_hangulSBase = 0xAC00;
    // Syllables run in blocks from s_hangulSBase: one block per leading consonant (L), inside it
    // one row per vowel (V), inside that one slot per trailing consonant (T). Decompose and
    // Compose both rest on this layout, so the bases and counts must stay in step with each other.
    const uint32_t s_hangulLBase = 0x1100;
    const uint32_t s_hangulVBase = 0x1161;
    // One below the first real trailing consonant, so that index 0 can mean that a syllable has
    // none. This is why s_hangulTCount is 28 for 27 consonants.
    const uint32_t s_hangulTBase = 0x11A7;
    const uint32_t s_hangulLCount = 19;
    const uint32_t s_hangulVCount = 21;
    const uint32_t s_hangulTCount = 28;
    // 21 * 28 = 588 syllables per leading consonant, which makes 19 * 588 = 11172 syllables in
    // all, U+AC00 to U+D7A3.
    const uint32_t s_hangulNCount = s_hangulVCount * s_hangulTCount;
    const uint32_t s_hangulSCount = s_hangulLCount * s_hangulNCount;

    // Binary search over closed ranges. It relies on the table being sorted and free of overlaps;
    // an unsorted table would give wrong answers without any error.
    bool IsCodeInTable(uint32_t in_code, const pg_unicode_range* in_table, int in_size)
    {
        // The size test comes first because the two bounds tests read the first and last entries,
        // which an empty table does not have. Codes outside the table's whole span are answered
        // here without a search.
        if (in_size <= 0 || in_code < in_table[0].first || in_code > in_table[in_size - 1].last)
        {
            return false;
        }
        int low = 0;
        int high = in_size - 1;
        while (low <= high)
        {
            int mid = low + (high - low) / 2;
            if (in_code < in_table[mid].first)
            {
                high = mid - 1;
            }
            else if (in_code > in_table[mid].last)
            {
                low = mid + 1;
            }
            else
            {
                return true;
            }
        }
        return false;
    }

    // Binary search by code point. A null answer means that the character has neither a
    // decomposition nor a combining class, which callers treat as "stands for itself, class 0".
    // The entry belongs to the static table.
    const pg_unicode_decomposition* GetCodeEntry(uint32_t in_code)
    {
        int low = 0;
        int high = unicode_decomp_main_size - 1;
        while (low <= high)
        {
            int mid = low + (high - low) / 2;
            uint32_t here = unicode_decomp_main[mid].codepoint;
            if (in_code < here)
            {
                high = mid - 1;
            }
            else if (in_code > here)
            {
                low = mid + 1;
            }
            else
            {
                return &unicode_decomp_main[mid];
            }
        }
        return nullptr;
    }

    // Class 0 marks a starter, a character that marks attach to and are never reordered across.
    // Characters missing from the table count as starters too.
    int CombiningClass(uint32_t in_code)
    {
        const pg_unicode_decomposition* entry = GetCodeEntry(in_code);
        return entry ? entry->comb_class : 0;
    }

    bool IsHangulSyllable(uint32_t in_code)
    {
        return in_code >= s_hangulSBase && in_code < s_hangulSBase + s_hangulSCount;
    }

    /// Appends the full decomposition of in_code to out_result (when not null)
    /// and answers its length.
    size_t Decompose(uint32_t in_code, uint32_t* out_result, int in_depth = 0)
    {
        // Syllables are answered before the table is consulted, by arithmetic alone.
        if (IsHangulSyllable(in_code))
        {
            // U+D55C has index 10588: 10588 / 588 = 18 gives L U+1112, the remainder 4 / 28 = 0
            // gives V U+1161, and 10588 % 28 = 4 gives T U+11AB.
            uint32_t index = in_code - s_hangulSBase;
            uint32_t t = index % s_hangulTCount;
            if (out_result)
            {
                out_result[0] = s_hangulLBase + index / s_hangulNCount;
                out_result[1] = s_hangulVBase + (index % s_hangulNCount) / s_hangulTCount;
                if (t != 0)
                {
                    out_result[2] = s_hangulTBase + t;
                }
            }
            return t != 0 ? 3 : 2;
        }
        const pg_unicode_decomposition* entry = GetCodeEntry(in_code);
        // The flag bits above the length are masked off, and the compatibility flag is not looked
        // at: canonical and compatibility decompositions are both applied, which is what the K in
        // NFKC asks for.
        int size = entry ? (entry->dec_size_flags & UNICODE_DECOMP_SIZE_MASK) : 0;
        // Unicode decompositions are shallow; the depth limit only guards
        // against a damaged table.
        if (size == 0 || in_depth > 32)
        {
            if (out_result)
            {
                out_result[0] = in_code;
            }
            return 1;
        }
        size_t total = 0;
        for (int i = 0; i < size; ++i)
        {
            // Each part is decomposed in turn, as it may have a decomposition of its own. The
            // running total is also the write offset, so a counting call with a null out_result
            // and a writing call agree on the length.
            total += Decompose(unicode_decomp_chars[entry->dec_index + i], out_result ? out_result + total : nullptr,
                               in_depth + 1);
        }
        return total;
    }

    // Finds the single character that a pair composes into. False means that the pair stays as it
    // is, and *out_composite is then not written.
    bool Compose(uint32_t in_first, uint32_t in_second, uint32_t* out_composite)
    {
        // Hangul: L + V, and LV + T.
        if (in_first >= s_hangulLBase && in_first < s_hangulLBase + s_hangulLCount && in_second >= s_hangulVBase &&
            in_second < s_hangulVBase + s_hangulVCount)
        {
            *out_composite =
                s_hangulSBase +
                ((in_first - s_hangulLBase) * s_hangulVCount + (in_second - s_hangulVBase)) * s_hangulTCount;
            return true;
        }
        // Only a syllable without a trailing consonant can take one, hence the remainder test. The
        // comparison with s_hangulTBase is strict because that value is not a consonant. U+D558 +
        // U+11AB gives U+D558 + 4 = U+D55C.
        if (IsHangulSyllable(in_first) && (in_first - s_hangulSBase) % s_hangulTCount == 0 &&
            in_second > s_hangulTBase && in_second < s_hangulTBase + s_hangulTCount)
        {
            *out_composite = in_first + (in_second - s_hangulTBase);
            return true;
        }
        int low = 0;
        int high = unicode_compositions_size - 1;
        while (low <= high)
        {
            int mid = low + (high - low) / 2;
            const pg_unicode_composition& here = unicode_compositions[mid];
            // The table is ordered by first and then by second, so the second members decide only
            // when the first ones are equal.
            if (in_first < here.first || (in_first == here.first && in_second < here.second))
            {
                high = mid - 1;
            }
            else if (in_first > here.first || in_second > here.second)
            {
                low = mid + 1;
            }
            else
            {
                *out_composite = here.composite;
                return true;
            }
        }
        return false;
    }

    /// Decodes strict UTF-8 (no overlong forms, surrogates or values above
    /// U+10FFFF). Answers the number of code points, or -1 when invalid;
    /// out_codes (when not null) receives them.
    long DecodeUtf8(const unsigned char* in_text, size_t in_len, uint32_t* out_codes)
    {
        long count = 0;
        size_t i = 0;
        while (i < in_len)
        {
            unsigned char b = in_text[i];
            uint32_t code;
            size_t extra;
            uint32_t minimum;
            if (b < 0x80)
            {
                code = b;
                extra = 0;
                minimum = 0;
            }
            else if (b >= 0xC2 && b <= 0xDF)
            {
                // Lead bytes 0xC0 and 0xC1 are left out of this range, since they could only start
                // overlong forms of ASCII.
                code = b & 0x1F;
                extra = 1;
                minimum = 0x80;
            }
            else if (b >= 0xE0 && b <= 0xEF)
            {
                code = b & 0x0F;
                extra = 2;
                minimum = 0x800;
            }
            else if (b >= 0xF0 && b <= 0xF4)
            {
                code = b & 0x07;
                extra = 3;
                minimum = 0x10000;
            }
            else
            {
                return -1;
            }
            // The sequence needs extra + 1 bytes. With one byte left and extra = 1, the test 1 <=
            // 1 rejects the cut-off character before the loop below reads past the end.
            if (in_len - i <= extra)
            {
                return -1;
            }
            for (size_t k = 1; k <= extra; ++k)
            {
                unsigned char c = in_text[i + k];
                if ((c & 0xC0) != 0x80)
                {
                    return -1;
                }
                // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
                code = (code << 6) | (c & 0x3F);
            }
            // The lead byte alone cannot rule out every bad form: E0 80 80 falls below its
            // minimum, ED A0 80 gives the surrogate U+D800, and F4 90 80 80 gives 0x110000.
            if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            {
                return -1;
            }
            if (out_codes)
            {
                out_codes[count] = code;
            }
            ++count;
            i += extra + 1;
        }
        return count;
    }

    // The inverse of DecodeUtf8 for one code point: writes one to four bytes, without a
    // terminator, and answers how many. out_bytes must have room for four. The range is not
    // checked here.
    size_t EncodeUtf8(uint32_t in_code, unsigned char* out_bytes)
    {
        if (in_code < 0x80)
        {
            out_bytes[0] = static_cast<unsigned char>(in_code);
            return 1;
        }
        if (in_code < 0x800)
        {
            out_bytes[0] = static_cast<unsigned char>(0xC0 | (in_code >> 6));
            out_bytes[1] = static_cast<unsigned char>(0x80 | (in_code & 0x3F));
            return 2;
        }
        if (in_code < 0x10000)
        {
            out_bytes[0] = static_cast<unsigned char>(0xE0 | (in_code >> 12));
            out_bytes[1] = static_cast<unsigned char>(0x80 | ((in_code >> 6) & 0x3F));
            out_bytes[2] = static_cast<unsigned char>(0x80 | (in_code & 0x3F));
            return 3;
        }
        out_bytes[0] = static_cast<unsigned char>(0xF0 | (in_code >> 18));
        out_bytes[1] = static_cast<unsigned char>(0x80 | ((in_code >> 12) & 0x3F));
        out_bytes[2] = static_cast<unsigned char>(0x80 | ((in_code >> 6) & 0x3F));
        out_bytes[3] = static_cast<unsigned char>(0x80 | (in_code & 0x3F));
        return 4;
    }
}

// Works in three passes over one buffer: full decomposition, canonical ordering of the marks, then
// recomposition. The input is left alone, and since zero ends it, U+0000 cannot be part of the
// text.
uint32_t* unicode_normalize_kc(const uint32_t* in_input)
{
    // A first pass only counts, so that the buffer can be allocated once at its exact size. The
    // later passes never lengthen the text.
    size_t decompSize = 0;
    for (const uint32_t* p = in_input; *p; ++p)
    {
        decompSize += Decompose(*p, nullptr);
    }
    uint32_t* decomp = static_cast<uint32_t*>(malloc((decompSize + 1) * sizeof(uint32_t)));
    if (!decomp)
    {
        return nullptr;
    }
    size_t pos = 0;
    for (const uint32_t* p = in_input; *p; ++p)
    {
        pos += Decompose(*p, decomp + pos);
    }
    decomp[decompSize] = 0;

    // Canonical order: a mark moves before a preceding mark of a higher class.
    for (size_t i = 1; i < decompSize; ++i)
    {
        // Only two neighbouring marks may change places. Starters are never crossed, and marks of
        // equal class keep their order, because that order is significant.
        int prevClass = CombiningClass(decomp[i - 1]);
        int nextClass = CombiningClass(decomp[i]);
        if (prevClass == 0 || nextClass == 0 || prevClass <= nextClass)
        {
            continue;
        }
        uint32_t tmp = decomp[i - 1];
        decomp[i - 1] = decomp[i];
        decomp[i] = tmp;
        if (i > 1)
        {
            i -= 2; // the loop's increment steps back to the swapped pair
        }
    }

    // Recomposition, in place: a character combines with the last starter
    // unless something between them blocks it.
    if (decompSize == 0)
    {
        return decomp;
    }
    size_t starterPos = 0;
    // lastClass is the class of the character written last, not of the one read last: a mark
    // absorbed into the starter leaves it unchanged and so blocks nothing.
    int lastClass = CombiningClass(decomp[0]);
    if (lastClass != 0)
    {
        lastClass = 256; // no starter yet: nothing may combine
    }
    size_t writePos = 1;
    for (size_t readPos = 1; readPos < decompSize; ++readPos)
    {
        uint32_t ch = decomp[readPos];
        int chClass = CombiningClass(ch);
        uint32_t composite;
        // A mark may combine when the last character kept is the starter itself or has a lower
        // class. After a kept mark of class 230, another mark of class 230 is blocked, and so is a
        // following starter. The value 256 fails both tests, since classes fit in a byte.
        if ((lastClass < chClass || lastClass == 0) && Compose(decomp[starterPos], ch, &composite))
        {
            decomp[starterPos] = composite;
            continue;
        }
        if (chClass == 0)
        {
            starterPos = writePos;
        }
        lastClass = chClass;
        // writePos never passes readPos, because each character read writes at most one, so unread
        // characters are not overwritten.
        decomp[writePos++] = ch;
    }
    decomp[writePos] = 0;
    return decomp;
}

pg_saslprep_rc pg_saslprep(const char* in_input, char** out_output)
{
    *out_output = nullptr;
    // Exactly SASLPREP_MAX_INPUT bytes are still accepted. The limit also keeps the counts and
    // allocation sizes below small.
    size_t inputLen = strlen(in_input);
    if (inputLen > SASLPREP_MAX_INPUT)
    {
        return SASLPREP_OOM;
    }
    bool asciiOnly = true;
    for (size_t i = 0; i < inputLen; ++i)
    {
        if (static_cast<unsigned char>(in_input[i]) >= 0x80)
        {
            asciiOnly = false;
            break;
        }
    }
    // The steps below run only for text with at least one byte of 0x80 or more; other text, the
    // empty one included, is handed back as a copy. The caller owns the result either way.
    if (asciiOnly)
    {
        *out_output = strdup(in_input);
        return *out_output ? SASLPREP_SUCCESS : SASLPREP_OOM;
    }

    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(in_input);
    // The first decoding validates and counts, the second one fills the array. The second cannot
    // fail, as it reads the same bytes.
    long count = DecodeUtf8(bytes, inputLen, nullptr);
    if (count < 0)
    {
        return SASLPREP_INVALID_UTF8;
    }
    uint32_t* codes = static_cast<uint32_t*>(malloc((count + 1) * sizeof(uint32_t)));
    if (!codes)
    {
        return SASLPREP_OOM;
    }
    DecodeUtf8(bytes, inputLen, codes);

    // Mapping: non-ASCII spaces become a space, some characters vanish.
    long mapped = 0;
    // Filtering in place is possible because mapped never exceeds i. The space table is asked
    // first, so a code point found in both tables becomes a space.
    for (long i = 0; i < count; ++i)
    {
        uint32_t code = codes[i];
        if (IsCodeInTable(code, saslprep_non_ascii_space, saslprep_non_ascii_space_size))
        {
            codes[mapped++] = 0x20;
        }
        else if (!IsCodeInTable(code, saslprep_map_to_nothing, saslprep_map_to_nothing_size))
        {
            codes[mapped++] = code;
        }
    }
    codes[mapped] = 0;
    // Non-empty input can vanish altogether, for instance a lone U+00AD soft hyphen. Stopping here
    // also guarantees that codes[0] and codes[mapped - 1] exist for the bidirectional test.
    if (mapped == 0)
    {
        free(codes);
        return SASLPREP_PROHIBITED;
    }

    // Prohibited and unassigned characters, and the bidirectional rule, on
    // the mapped text.
    bool hasRandAl = false;
    bool hasL = false;
    for (long i = 0; i < mapped; ++i)
    {
        uint32_t code = codes[i];
        if (IsCodeInTable(code, saslprep_prohibited, saslprep_prohibited_size) ||
            IsCodeInTable(code, saslprep_unassigned, saslprep_unassigned_size))
        {
            free(codes);
            return SASLPREP_PROHIBITED;
        }
        if (IsCodeInTable(code, saslprep_rand_al_cat, saslprep_rand_al_cat_size))
        {
            hasRandAl = true;
        }
        if (IsCodeInTable(code, saslprep_l_cat, saslprep_l_cat_size))
        {
            hasL = true;
        }
    }
    // Text with any right-to-left character must hold no left-to-right one, and must both begin
    // and end with a right-to-left character. A Hebrew word followed by a digit therefore fails,
    // since a digit is in neither class.
    if (hasRandAl && (hasL || !IsCodeInTable(codes[0], saslprep_rand_al_cat, saslprep_rand_al_cat_size) ||
                      !IsCodeInTable(codes[mapped - 1], saslprep_rand_al_cat, saslprep_rand_al_cat_size)))
    {
        free(codes);
        return SASLPREP_PROHIBITED;
    }

    uint32_t* normalized = unicode_normalize_kc(codes);
    free(codes);
    if (!normalized)
    {
        return SASLPREP_OOM;
    }
    // Encodes into a scratch buffer just to learn the length, then a second time into the
    // allocation of that size.
    size_t outLen = 0;
    for (const uint32_t* p = normalized; *p; ++p)
    {
        unsigned char tmp[4];
        outLen += EncodeUtf8(*p, tmp);
    }
    unsigned char* result = static_cast<unsigned char*>(malloc(outLen + 1));
    if (!result)
    {
        free(normalized);
        return SASLPREP_OOM;
    }
    size_t pos = 0;
    for (const uint32_t* p = normalized; *p; ++p)
    {
        pos += EncodeUtf8(*p, result + pos);
    }
    result[pos] = 0;
    free(normalized);
    *out_output = reinterpret_cast<char*>(result);
    return SASLPREP_SUCCESS;
}
