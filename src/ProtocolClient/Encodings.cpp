// The server's character encodings: names, aliases, locale code sets, and the
// per-encoding character length and screen-width rules.

#include "Encodings.h"

#include "SupportFunctions.h"

#include <ctype.h>
#include <langinfo.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

namespace
{
    // Turns encoding names and the locale's code set into encoding numbers, and answers for each
    // number how many bytes a character takes and how many screen columns it fills. The encoding
    // number ties it all together: the alias and code set tables yield it, the name table is
    // indexed by it, and the length and width switches branch on it. Name lookups clean the input
    // first and then search a sorted table, while UTF-8 widths go through decoding to a code point
    // and a search of the zero-width ranges. The tables are constant and no state is kept between
    // calls. Lookups report failure as -1, because 0 is a real encoding.
    struct AliasEntry
    {
        // Must hold only lower-case letters and digits, the form clean_encoding_name produces, or
        // no lookup can match it.
        const char* name;
        int encoding;
    };

    // Pairs a code set name, as a platform's nl_langinfo may spell it, with an encoding number.
    // One encoding has several rows because platforms spell the same code set differently.
    struct CodesetEntry
    {
        int encoding;
        const char* codeset;
    };

    // A range of code points with both ends included, so a single character has first equal to
    // last.
    struct Interval
    {
        uint32_t first;
        uint32_t last;
    };

    // Must stay sorted in strcmp order, since pg_char_to_encoding does a binary search on it.
    // Digits sort before letters, which is why "win950" comes before "windows1250" and "iso885910"
    // before "iso88592". A new alias put in the wrong place can make itself or its neighbours
    // impossible to find.
    static const AliasEntry s_aliases[] = {
        {"abc", 19},          // WIN1258
        {"alt", 20},          // WIN866
        {"big5", 36},         // BIG5
        {"euccn", 2},         // EUC_CN
        {"eucjis2004", 5},    // EUC_JIS_2004
        {"eucjp", 1},         // EUC_JP
        {"euckr", 3},         // EUC_KR
        {"euctw", 4},         // EUC_TW
        {"gb18030", 39},      // GB18030
        {"gbk", 37},          // GBK
        {"iso88591", 8},      // LATIN1
        {"iso885910", 13},    // LATIN6
        {"iso885913", 14},    // LATIN7
        {"iso885914", 15},    // LATIN8
        {"iso885915", 16},    // LATIN9
        {"iso885916", 17},    // LATIN10
        {"iso88592", 9},      // LATIN2
        {"iso88593", 10},     // LATIN3
        {"iso88594", 11},     // LATIN4
        {"iso88595", 25},     // ISO_8859_5
        {"iso88596", 26},     // ISO_8859_6
        {"iso88597", 27},     // ISO_8859_7
        {"iso88598", 28},     // ISO_8859_8
        {"iso88599", 12},     // LATIN5
        {"johab", 40},        // JOHAB
        {"koi8", 22},         // KOI8R
        {"koi8r", 22},        // KOI8R
        {"koi8u", 34},        // KOI8U
        {"latin1", 8},        // LATIN1
        {"latin10", 17},      // LATIN10
        {"latin2", 9},        // LATIN2
        {"latin3", 10},       // LATIN3
        {"latin4", 11},       // LATIN4
        {"latin5", 12},       // LATIN5
        {"latin6", 13},       // LATIN6
        {"latin7", 14},       // LATIN7
        {"latin8", 15},       // LATIN8
        {"latin9", 16},       // LATIN9
        {"mskanji", 35},      // SJIS
        {"muleinternal", 7},  // MULE_INTERNAL
        {"shiftjis", 35},     // SJIS
        {"shiftjis2004", 41}, // SHIFT_JIS_2004
        {"sjis", 35},         // SJIS
        {"sqlascii", 0},      // SQL_ASCII
        {"tcvn", 19},         // WIN1258
        {"tcvn5712", 19},     // WIN1258
        {"uhc", 38},          // UHC
        {"unicode", 6},       // UTF8
        {"utf8", 6},          // UTF8
        {"vscii", 19},        // WIN1258
        {"win", 23},          // WIN1251
        {"win1250", 29},      // WIN1250
        {"win1251", 23},      // WIN1251
        {"win1252", 24},      // WIN1252
        {"win1253", 30},      // WIN1253
        {"win1254", 31},      // WIN1254
        {"win1255", 32},      // WIN1255
        {"win1256", 18},      // WIN1256
        {"win1257", 33},      // WIN1257
        {"win1258", 19},      // WIN1258
        {"win866", 20},       // WIN866
        {"win874", 21},       // WIN874
        {"win932", 35},       // SJIS
        {"win936", 37},       // GBK
        {"win949", 38},       // UHC
        {"win950", 36},       // BIG5
        {"windows1250", 29},  // WIN1250
        {"windows1251", 23},  // WIN1251
        {"windows1252", 24},  // WIN1252
        {"windows1253", 30},  // WIN1253
        {"windows1254", 31},  // WIN1254
        {"windows1255", 32},  // WIN1255
        {"windows1256", 18},  // WIN1256
        {"windows1257", 33},  // WIN1257
        {"windows1258", 19},  // WIN1258
        {"windows866", 20},   // WIN866
        {"windows874", 21},   // WIN874
        {"windows932", 35},   // SJIS
        {"windows936", 37},   // GBK
        {"windows949", 38},   // UHC
        {"windows950", 36},   // BIG5
    };
    // Searched from top to bottom without regard to case, so the order matters only if a name were
    // listed twice, when the first row would win. Encodings 5 and 7 have no row and so cannot
    // result from a locale.
    static const CodesetEntry s_codesets[] = {
        {1, "EUC-JP"},       {1, "eucJP"},       {1, "IBM-eucJP"},    {1, "sdeckanji"},    {1, "CP20932"},
        {2, "EUC-CN"},       {2, "eucCN"},       {2, "IBM-eucCN"},    {2, "GB2312"},       {2, "dechanzi"},
        {2, "CP20936"},      {3, "EUC-KR"},      {3, "eucKR"},        {3, "IBM-eucKR"},    {3, "deckorean"},
        {3, "5601"},         {3, "CP51949"},     {4, "EUC-TW"},       {4, "eucTW"},        {4, "IBM-eucTW"},
        {4, "cns11643"},     {6, "UTF-8"},       {6, "utf8"},         {6, "CP65001"},      {8, "ISO-8859-1"},
        {8, "ISO8859-1"},    {8, "iso88591"},    {8, "CP28591"},      {9, "ISO-8859-2"},   {9, "ISO8859-2"},
        {9, "iso88592"},     {9, "CP28592"},     {10, "ISO-8859-3"},  {10, "ISO8859-3"},   {10, "iso88593"},
        {10, "CP28593"},     {11, "ISO-8859-4"}, {11, "ISO8859-4"},   {11, "iso88594"},    {11, "CP28594"},
        {12, "ISO-8859-9"},  {12, "ISO8859-9"},  {12, "iso88599"},    {12, "CP28599"},     {13, "ISO-8859-10"},
        {13, "ISO8859-10"},  {13, "iso885910"},  {14, "ISO-8859-13"}, {14, "ISO8859-13"},  {14, "iso885913"},
        {15, "ISO-8859-14"}, {15, "ISO8859-14"}, {15, "iso885914"},   {16, "ISO-8859-15"}, {16, "ISO8859-15"},
        {16, "iso885915"},   {16, "CP28605"},    {17, "ISO-8859-16"}, {17, "ISO8859-16"},  {17, "iso885916"},
        {22, "KOI8-R"},      {22, "CP20866"},    {34, "KOI8-U"},      {34, "CP21866"},     {20, "CP866"},
        {21, "CP874"},       {29, "CP1250"},     {23, "CP1251"},      {23, "ansi-1251"},   {24, "CP1252"},
        {30, "CP1253"},      {31, "CP1254"},     {32, "CP1255"},      {18, "CP1256"},      {33, "CP1257"},
        {19, "CP1258"},      {25, "ISO-8859-5"}, {25, "ISO8859-5"},   {25, "iso88595"},    {25, "CP28595"},
        {26, "ISO-8859-6"},  {26, "ISO8859-6"},  {26, "iso88596"},    {26, "CP28596"},     {27, "ISO-8859-7"},
        {27, "ISO8859-7"},   {27, "iso88597"},   {27, "CP28597"},     {28, "ISO-8859-8"},  {28, "ISO8859-8"},
        {28, "iso88598"},    {28, "CP28598"},    {35, "SJIS"},        {35, "PCK"},         {35, "CP932"},
        {35, "SHIFT_JIS"},   {36, "BIG5"},       {36, "BIG5HKSCS"},   {36, "Big5-HKSCS"},  {36, "CP950"},
        {37, "GBK"},         {37, "CP936"},      {38, "UHC"},         {38, "CP949"},       {40, "JOHAB"},
        {40, "CP1361"},      {39, "GB18030"},    {39, "CP54936"},     {41, "SJIS_2004"},   {0, "US-ASCII"},
    };
    // Code points that take no column of their own, such as combining marks. The ranges must stay
    // in ascending order and must not overlap, because mbbisearch halves the table.
    static const Interval s_nonSpacing[] = {
        {0x0300, 0x034E}, {0x0360, 0x0362}, {0x0483, 0x0486}, {0x0488, 0x0489}, {0x0591, 0x05A1}, {0x05A3, 0x05B9},
        {0x05BB, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2}, {0x05C4, 0x05C4}, {0x064B, 0x0655}, {0x0670, 0x0670},
        {0x06D6, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x070F, 0x070F}, {0x0711, 0x0711}, {0x0730, 0x074A},
        {0x07A6, 0x07B0}, {0x0901, 0x0902}, {0x093C, 0x093C}, {0x0941, 0x0948}, {0x094D, 0x094D}, {0x0951, 0x0954},
        {0x0962, 0x0963}, {0x0981, 0x0981}, {0x09BC, 0x09BC}, {0x09C1, 0x09C4}, {0x09CD, 0x09CD}, {0x09E2, 0x09E3},
        {0x0A02, 0x0A02}, {0x0A3C, 0x0A3C}, {0x0A41, 0x0A42}, {0x0A47, 0x0A48}, {0x0A4B, 0x0A4D}, {0x0A70, 0x0A71},
        {0x0A81, 0x0A82}, {0x0ABC, 0x0ABC}, {0x0AC1, 0x0AC5}, {0x0AC7, 0x0AC8}, {0x0ACD, 0x0ACD}, {0x0B01, 0x0B01},
        {0x0B3C, 0x0B3C}, {0x0B3F, 0x0B3F}, {0x0B41, 0x0B43}, {0x0B4D, 0x0B4D}, {0x0B56, 0x0B56}, {0x0B82, 0x0B82},
        {0x0BC0, 0x0BC0}, {0x0BCD, 0x0BCD}, {0x0C3E, 0x0C40}, {0x0C46, 0x0C48}, {0x0C4A, 0x0C4D}, {0x0C55, 0x0C56},
        {0x0CBF, 0x0CBF}, {0x0CC6, 0x0CC6}, {0x0CCC, 0x0CCD}, {0x0D41, 0x0D43}, {0x0D4D, 0x0D4D}, {0x0DCA, 0x0DCA},
        {0x0DD2, 0x0DD4}, {0x0DD6, 0x0DD6}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x0EB1, 0x0EB1},
        {0x0EB4, 0x0EB9}, {0x0EBB, 0x0EBC}, {0x0EC8, 0x0ECD}, {0x0F18, 0x0F19}, {0x0F35, 0x0F35}, {0x0F37, 0x0F37},
        {0x0F39, 0x0F39}, {0x0F71, 0x0F7E}, {0x0F80, 0x0F84}, {0x0F86, 0x0F87}, {0x0F90, 0x0F97}, {0x0F99, 0x0FBC},
        {0x0FC6, 0x0FC6}, {0x102D, 0x1030}, {0x1032, 0x1032}, {0x1036, 0x1037}, {0x1039, 0x1039}, {0x1058, 0x1059},
        {0x1160, 0x11FF}, {0x17B7, 0x17BD}, {0x17C6, 0x17C6}, {0x17C9, 0x17D3}, {0x180B, 0x180E}, {0x18A9, 0x18A9},
        {0x200B, 0x200F}, {0x202A, 0x202E}, {0x206A, 0x206F}, {0x20D0, 0x20E3}, {0x302A, 0x302F}, {0x3099, 0x309A},
        {0xFB1E, 0xFB1E}, {0xFE20, 0xFE23}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB},
    };
    // Indexed directly by encoding number, so a name's position is its number: "UTF8" is at 6 and
    // "SJIS" at 35. Moving an entry would also require changing both lookup tables, the constants
    // below and PG_SQL_ASCII or PG_UTF8.
    static const char* const s_encodingNames[PG_ENCODING_COUNT] = {
        "SQL_ASCII",     "EUC_JP",  "EUC_CN",  "EUC_KR",  "EUC_TW",     "EUC_JIS_2004", "UTF8",
        "MULE_INTERNAL", "LATIN1",  "LATIN2",  "LATIN3",  "LATIN4",     "LATIN5",       "LATIN6",
        "LATIN7",        "LATIN8",  "LATIN9",  "LATIN10", "WIN1256",    "WIN1258",      "WIN866",
        "WIN874",        "KOI8R",   "WIN1251", "WIN1252", "ISO_8859_5", "ISO_8859_6",   "ISO_8859_7",
        "ISO_8859_8",    "WIN1250", "WIN1253", "WIN1254", "WIN1255",    "WIN1257",      "KOI8U",
        "SJIS",          "BIG5",    "GBK",     "UHC",     "GB18030",    "JOHAB",        "SHIFT_JIS_2004",
    };

    // Names only the encodings that need their own length or width rule. Numbers that appear
    // neither here nor as PG_UTF8 take the default branches and count as one byte per character.
    enum
    {
        ENC_EUC_JP = 1,
        ENC_EUC_CN = 2,
        ENC_EUC_KR = 3,
        ENC_EUC_TW = 4,
        ENC_EUC_JIS_2004 = 5,
        ENC_MULE = 7,
        ENC_SJIS = 35,
        ENC_BIG5 = 36,
        ENC_GBK = 37,
        ENC_UHC = 38,
        ENC_GB18030 = 39,
        ENC_JOHAB = 40,
        ENC_SJIS_2004 = 41
    };

    // Column rule for a single byte: 0 for the zero byte, -1 for control characters and 1 for the
    // rest. Bytes from 0x80 up also give 1, which the single-byte encodings rely on.
    int asciiWidth(unsigned char in_b)
    {
        if (in_b == 0)
        {
            return 0;
        }
        if (in_b < 0x20 || in_b == 0x7F)
        {
            return -1;
        }
        return 1;
    }

    // Tells whether a code point lies in one of the sorted ranges. in_max is the index of the last
    // entry, not the number of entries, so callers pass the count minus one.
    int mbbisearch(uint32_t in_ucs, const Interval* in_table, int in_max)
    {
        int min = 0;
        // Most ordinary text lies below the first range, so this check answers for it without a
        // search; 'A' (0x41) is below 0x0300 and returns here.
        if (in_ucs < in_table[0].first || in_ucs > in_table[in_max].last)
        {
            return 0;
        }
        while (in_max >= min)
        {
            int mid = (min + in_max) / 2;
            if (in_ucs > in_table[mid].last)
            {
                min = mid + 1;
            }
            else if (in_ucs < in_table[mid].first)
            {
                in_max = mid - 1;
            }
            else
            {
                return 1;
            }
        }
        return 0;
    }
}

// Gives 0, 1 or 2 columns, or -1 for control characters and values beyond Unicode. The value
// 0xffffffff, which utf8_to_unicode returns for a bad lead byte, therefore ends up as -1.
int ucs_wcwidth(uint32_t ucs)
{
    if (ucs == 0)
    {
        return 0;
    }
    if (ucs < 0x20 || (ucs >= 0x7f && ucs < 0xa0) || ucs > 0x0010ffff)
    {
        return -1;
    }
    // Has to come before the wide test, because some combining marks lie inside the wide blocks.
    // 0x3099 is within 0x2e80 to 0xa4cf and would otherwise count as two columns instead of none.
    if (mbbisearch(ucs, s_nonSpacing, sizeof(s_nonSpacing) / sizeof(s_nonSpacing[0]) - 1))
    {
        return 0;
    }
    // East Asian wide and full-width blocks. The five code points excluded from the second range
    // fall through to a width of one.
    if ((ucs >= 0x1100 && ucs <= 0x115f) ||
        (ucs >= 0x2e80 && ucs <= 0xa4cf && ucs != 0x300a && ucs != 0x300b && ucs != 0x301a && ucs != 0x301b &&
         ucs != 0x303f) ||
        (ucs >= 0xac00 && ucs <= 0xd7a3) || (ucs >= 0xf900 && ucs <= 0xfaff) || (ucs >= 0xfe30 && ucs <= 0xfe6f) ||
        (ucs >= 0xff00 && ucs <= 0xff5f) || (ucs >= 0xffe0 && ucs <= 0xffe6) || (ucs >= 0x20000 && ucs <= 0x2ffff))
    {
        return 2;
    }
    return 1;
}

// Reads the length from the high bits of the lead byte alone: 0xE2 is 1110 0010, so 3. The
// following bytes are not looked at, so the caller must check that they exist and, with
// pg_utf8_islegal, that they are valid.
int pg_utf_mblen(const unsigned char* s)
{
    if ((*s & 0x80) == 0)
    {
        return 1;
    }
    if ((*s & 0xe0) == 0xc0)
    {
        return 2;
    }
    if ((*s & 0xf0) == 0xe0)
    {
        return 3;
    }
    if ((*s & 0xf8) == 0xf0)
    {
        return 4;
    }
    // A stray continuation byte or a lead byte from 0xF8 up counts as one byte, so a scanning loop
    // still moves forward.
    return 1;
}

// Joins the payload bits of one sequence. E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC. The caller
// must make sure the whole sequence is present, as up to three bytes after the lead are read
// without checking their form.
uint32_t utf8_to_unicode(const unsigned char* c)
{
    if ((*c & 0x80) == 0)
    {
        return c[0];
    }
    if ((*c & 0xe0) == 0xc0)
    {
        return ((c[0] & 0x1f) << 6) | (c[1] & 0x3f);
    }
    if ((*c & 0xf0) == 0xe0)
    {
        return ((c[0] & 0x0f) << 12) | ((c[1] & 0x3f) << 6) | (c[2] & 0x3f);
    }
    if ((*c & 0xf8) == 0xf0)
    {
        return ((c[0] & 0x07) << 18) | ((c[1] & 0x3f) << 12) | ((c[2] & 0x3f) << 6) | (c[3] & 0x3f);
    }
    return 0xffffffff;
}

// Writes one to four bytes, the reverse of utf8_to_unicode: 0x20AC becomes E2 82 AC. No zero byte
// is added, and the return value is the start of the buffer rather than its end, so the caller can
// get the length from pg_utf_mblen.
unsigned char* unicode_to_utf8(uint32_t c, unsigned char* utf8string)
{
    if (c <= 0x7F)
    {
        utf8string[0] = c;
    }
    else if (c <= 0x7FF)
    {
        utf8string[0] = 0xC0 | ((c >> 6) & 0x1F);
        utf8string[1] = 0x80 | (c & 0x3F);
    }
    else if (c <= 0xFFFF)
    {
        utf8string[0] = 0xE0 | ((c >> 12) & 0x0F);
        utf8string[1] = 0x80 | ((c >> 6) & 0x3F);
        utf8string[2] = 0x80 | (c & 0x3F);
    }
    else
    {
        utf8string[0] = 0xF0 | ((c >> 18) & 0x07);
        utf8string[1] = 0x80 | ((c >> 12) & 0x3F);
        utf8string[2] = 0x80 | ((c >> 6) & 0x3F);
        utf8string[3] = 0x80 | (c & 0x3F);
    }
    return utf8string;
}

// Checks one sequence from its last byte back to its first, each case falling into the next. The
// length should be what pg_utf_mblen gives for the lead byte, since agreement between the two is
// not tested here. Lengths outside 1 to 4 are refused.
bool pg_utf8_islegal(const unsigned char* source, int length)
{
    unsigned char a;
    switch (length)
    {
    default:
        return false;
    case 4:
        a = source[3];
        if (a < 0x80 || a > 0xBF)
        {
            return false;
        }
        /* fall through */
    case 3:
        a = source[2];
        if (a < 0x80 || a > 0xBF)
        {
            return false;
        }
        /* fall through */
    case 2:
        a = source[1];
        // The second byte's range depends on the lead byte. After E0 and F0 a low value would
        // encode a character that fits a shorter form. After ED, values from A0 up would give
        // surrogates (ED A0 80 is 0xD800). After F4, values from 90 up would pass 0x10FFFF.
        switch (*source)
        {
        case 0xE0:
            if (a < 0xA0 || a > 0xBF)
            {
                return false;
            }
            break;
        case 0xED:
            if (a < 0x80 || a > 0x9F)
            {
                return false;
            }
            break;
        case 0xF0:
            if (a < 0x90 || a > 0xBF)
            {
                return false;
            }
            break;
        case 0xF4:
            if (a < 0x80 || a > 0x8F)
            {
                return false;
            }
            break;
        default:
            if (a < 0x80 || a > 0xBF)
            {
                return false;
            }
            break;
        }
        /* fall through */
    case 1:
        a = *source;
        // Refuses continuation bytes used as a lead, and also C0 and C1, which could only encode
        // values below 0x80 that fit in one byte.
        if (a >= 0x80 && a < 0xC2)
        {
            return false;
        }
        // Lead bytes from F5 up would encode values above 0x10FFFF.
        if (a > 0xF4)
        {
            return false;
        }
        break;
    }
    return true;
}

// Byte length of the character at mbstr, judged from its lead byte, and for GB18030 from the
// second byte too. The result can exceed the bytes left in a cut-off string, so the caller has to
// bound it. The zero byte gives 1, so a loop must test for the end itself.
int pg_encoding_mblen(int encoding, const char* mbstr)
{
    const unsigned char b = (unsigned char)*mbstr;
    const bool high = b >= 0x80;
    switch (encoding)
    {
    case ENC_EUC_JP:
    case ENC_EUC_JIS_2004:
    case ENC_EUC_KR:
    case ENC_JOHAB:
        // 0x8E and 0x8F are the EUC single-shift bytes: they announce a character from another set
        // and count towards the length. EUC_TW below differs only in taking four bytes after 0x8E.
        return b == 0x8E ? 2 : b == 0x8F ? 3 : high ? 2 : 1;
    case ENC_EUC_CN:
    case ENC_BIG5:
    case ENC_GBK:
    case ENC_UHC:
        return high ? 2 : 1;
    case ENC_EUC_TW:
        return b == 0x8E ? 4 : b == 0x8F ? 3 : high ? 2 : 1;
    case PG_UTF8:
        return pg_utf_mblen((const unsigned char*)mbstr);
    case ENC_MULE:
        // The lead byte names the character set, and its range fixes the total length. Bytes
        // outside the listed ranges count as one.
        if (b >= 0x81 && b <= 0x8D)
        {
            return 2;
        }
        if (b >= 0x90 && b <= 0x9B)
        {
            return 3;
        }
        return (b == 0x9C || b == 0x9D) ? 4 : 1;
    case ENC_SJIS:
    case ENC_SJIS_2004:
        // 0xA1 to 0xDF are half-width katakana, which take a single byte although the high bit is
        // set.
        return (high && !(b >= 0xA1 && b <= 0xDF)) ? 2 : 1;
    case ENC_GB18030:
        if (!high)
        {
            return 1;
        }
        // The second byte tells the two long forms apart: 81 30 starts a four-byte character
        // because 0x30 is the digit '0', while 81 40 is a two-byte one. If the string ends after
        // the lead byte, the zero byte is read here and the answer is 2.
        return (mbstr[1] >= '0' && mbstr[1] <= '9') ? 4 : 2;
    default:
        return 1;
    }
}

// Screen columns of the character at mbstr, with -1 for control characters in the branches that
// use asciiWidth or ucs_wcwidth. For UTF-8 the whole sequence is decoded, so all its bytes must be
// present; the other encodings look at the first byte only.
int pg_encoding_dsplen(int encoding, const char* mbstr)
{
    const unsigned char b = (unsigned char)*mbstr;
    const bool high = b >= 0x80;
    switch (encoding)
    {
    case ENC_EUC_JP:
    case ENC_EUC_JIS_2004:
        // 0x8E introduces half-width katakana, which takes two bytes but just one column.
        return b == 0x8E ? 1 : high ? 2 : asciiWidth(b);
    case ENC_EUC_CN:
    case ENC_EUC_KR:
    case ENC_JOHAB:
    case ENC_EUC_TW:
    case ENC_BIG5:
    case ENC_GBK:
    case ENC_UHC:
    case ENC_GB18030:
        return high ? 2 : asciiWidth(b);
    case PG_UTF8:
        return ucs_wcwidth(utf8_to_unicode((const unsigned char*)mbstr));
    case ENC_MULE:
        // Works from the lead byte alone and does not call asciiWidth, so every byte outside these
        // ranges, control characters included, counts as one column.
        return ((b >= 0x90 && b <= 0x99) || b == 0x9C || b == 0x9D) ? 2 : 1;
    case ENC_SJIS:
    case ENC_SJIS_2004:
        if (b >= 0xA1 && b <= 0xDF)
        {
            return 1;
        }
        return high ? 2 : asciiWidth(b);
    default:
        return asciiWidth(b);
    }
}

// Upper bound of what pg_encoding_mblen can return for the encoding, useful for sizing buffers.
// The two switches must be kept in step: a longer form added there needs a larger value here.
int pg_encoding_max_length(int encoding)
{
    switch (encoding)
    {
    case ENC_EUC_JP:
    case ENC_EUC_JIS_2004:
    case ENC_EUC_KR:
    case ENC_JOHAB:
        return 3;
    case ENC_EUC_TW:
    case PG_UTF8:
    case ENC_MULE:
    case ENC_GB18030:
        return 4;
    case ENC_EUC_CN:
    case ENC_SJIS:
    case ENC_SJIS_2004:
    case ENC_BIG5:
    case ENC_GBK:
    case ENC_UHC:
        return 2;
    default:
        return 1;
    }
}

// Keeps ASCII letters and digits, lower-cases the letters and drops everything else, so
// "ISO-8859-1" and "iso_8859_1" both become "iso88591". The explicit ranges keep the result
// independent of the locale. newkey must have room for the length of key plus the zero byte, since
// the output is never longer than the input.
char* clean_encoding_name(const char* key, char* newkey)
{
    char* np = newkey;
    for (const char* p = key; *p; p++)
    {
        unsigned char c = (unsigned char)*p;
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        {
            *np++ = c;
        }
        else if (c >= 'A' && c <= 'Z')
        {
            *np++ = c + ('a' - 'A');
        }
    }
    *np = '\0';
    return newkey;
}

// Finds the encoding number for a name in any case or punctuation: "Latin-1" is cleaned to
// "latin1" and gives 8. Returns -1 for a null, empty, overlong or unknown name.
int pg_char_to_encoding(const char* name)
{
    if (name == nullptr || *name == '\0')
    {
        return -1;
    }
    // Measured on the raw name before cleaning. Up to 63 characters plus the zero byte fit the
    // 64-byte buffer below, and cleaning can only shorten them.
    if (strlen(name) >= 64)
    {
        fprintf(stderr, "encoding name too long\n");
        return -1;
    }
    char buff[64];
    const char* key = clean_encoding_name(name, buff);
    int lo = 0;
    // Signed on purpose of the search: for a key that sorts before the first alias, hi drops to -1
    // and ends the loop.
    int hi = (int)(sizeof(s_aliases) / sizeof(s_aliases[0])) - 1;
    while (lo <= hi)
    {
        int mid = (lo + hi) / 2;
        int cmp = strcmp(key, s_aliases[mid].name);
        if (cmp == 0)
        {
            return s_aliases[mid].encoding;
        }
        if (cmp < 0)
        {
            hi = mid - 1;
        }
        else
        {
            lo = mid + 1;
        }
    }
    return -1;
}

// Gives the main name for a number, so an alias does not survive a round trip: "win932" maps to
// 35, which comes back as "SJIS". An out-of-range number, including the -1 of a failed lookup,
// yields an empty string rather than null. The text is static and must not be freed.
const char* pg_encoding_to_char(int encoding)
{
    if (encoding < 0 || encoding >= PG_ENCODING_COUNT)
    {
        return "";
    }
    return s_encodingNames[encoding];
}

// Returns an encoding number, or -1 when none can be determined. Callers must test for a negative
// value, because 0 is the valid answer PG_SQL_ASCII.
int pg_get_encoding_from_locale(const char* ctype, bool write_message)
{
    const char* cur = ctype;
    if (cur == nullptr)
    {
        // With a null second argument setlocale only reports the current setting and changes
        // nothing.
        cur = setlocale(LC_CTYPE, nullptr);
        if (cur == nullptr)
        {
            return -1;
        }
    }
    // These two locales are settled by name, before any code set is looked up.
    if (pg_strcasecmp(cur, "C") == 0 || pg_strcasecmp(cur, "POSIX") == 0)
    {
        return PG_SQL_ASCII;
    }
    const char* info = nl_langinfo(CODESET);
    if (info == nullptr)
    {
        return -1;
    }
    // The text from nl_langinfo may be overwritten by later locale calls, so a private copy is
    // used. Each return after this point has to free it.
    char* sys = strdup(info);
    if (sys == nullptr)
    {
        return -1;
    }
    for (const CodesetEntry& e : s_codesets)
    {
        if (pg_strcasecmp(sys, e.codeset) == 0)
        {
            free(sys);
            return e.encoding;
        }
    }
    // An empty code set name matches no table row and is taken as UTF-8 instead of a failure.
    if (*sys == '\0')
    {
        free(sys);
        return PG_UTF8;
    }
    // Only an unrecognised code set is reported; the earlier failures return -1 silently. The
    // message must be printed before sys is freed.
    if (write_message)
    {
        fprintf(stderr, "could not determine encoding for locale \"%s\": codeset is \"%s\"\n", cur, sys);
    }
    free(sys);
    return -1;
}
