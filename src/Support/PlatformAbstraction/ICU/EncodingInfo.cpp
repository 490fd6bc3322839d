/*
 * Answers size and compatibility questions about encodings, so that callers can size buffers and
 * find the end of terminated text. Code unit widths come from a switch, while the longest code
 * point and the ASCII flag come from a constant table indexed by the encoding value. The byte
 * counts are built from these two sources, and the worst-case conversion size is built from the
 * byte counts in turn. Values outside the table get fixed fallback answers instead of an array
 * access. Nothing here changes state, so the calls need no order.
 */
#include "Support/EncodingInfo.h"

#include "Support/ICUUtils.h"

#include <cmath>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            struct EncodingFacts
            {
                // Counted in code units, not bytes: UTF-16LE has 2 here, which makes 4 bytes. A
                // value too small would make the buffer bounds derived from it too small as well.
                uint8_t m_maxCodeUnitsInCodePoint;
                bool m_isAsciiCompatible;
            };

            // The encoding value is the index, so the rows must stay in the order of the numbers
            // beside them. If ENC_MAX grows without a new row, the last entry is zero-filled, and
            // conversion bounds computed for that encoding as a target come out as 0 bytes.
            const EncodingFacts s_facts[ENC_MAX + 1] = {
                {4, true},  // 0 "UTF-8"
                {2, false}, // 1 "UTF-16LE"
                {2, false}, // 2 "UTF-16BE"
                {1, false}, // 3 "UTF-32LE"
                {1, false}, // 4 "UTF-32BE"
                {1, true},  // 5 "latin1"
                {1, true},  // 6 "cp1252"
                {1, true},  // 7 "US-ASCII"
                {1, true},  // 8 "ISO-8859-2"
                {1, true},  // 9 "ISO-8859-3"
                {1, true},  // 10 "ISO-8859-4"
                {1, true},  // 11 "ISO-8859-5"
                {1, true},  // 12 "ISO-8859-6"
                {1, true},  // 13 "ISO-8859-7"
                {1, true},  // 14 "ISO-8859-8"
                {1, true},  // 15 "ISO-8859-9"
                {2, true},  // 16 "ISO-8859-10"
                {6, false}, // 17 "ISO_2022,locale=ja,version=1"
                {2, false}, // 18 "SJIS"
                {3, false}, // 19 "EUC-JP"
                {2, true},  // 20 "ISO_646.irv:1991"
                {2, false}, // 21 "KS-C-5601"
                {8, false}, // 22 "ISO_2022,locale=ko,version=0"
                {2, false}, // 23 "EUC-KR"
                {6, false}, // 24 "ISO_2022,locale=ja,version=0"
                {6, false}, // 25 "ISO_2022,locale=ja,version=2"
                {2, false}, // 26 "GB-2312"
                {8, false}, // 27 "ISO-2022-CN"
                {8, false}, // 28 "ISO-2022-CN-EXT"
                {1, true},  // 29 "ISO-8859-13"
                {1, true},  // 30 "ISO-8859-14"
                {1, true},  // 31 "ISO-8859-15"
                {2, false}, // 32 "GBK"
                {2, true},  // 33 "HP-ROMAN8"
                {1, true},  // 34 "CP850"
                {2, true},  // 35 "IBM852"
                {1, true},  // 36 "IBM437"
                {2, false}, // 37 "Windows-31J"
                {2, false}, // 38 "GB2312"
                {2, false}, // 39 "BIG5"
                {1, true},  // 40 "macintosh"
                {1, false}, // 41 "IBM037"
                {1, false}, // 42 "IBM273"
                {1, false}, // 43 "IBM277"
                {1, false}, // 44 "IBM278"
                {2, false}, // 45 "IBM280"
                {1, false}, // 46 "IBM284"
                {1, false}, // 47 "IBM285"
                {1, false}, // 48 "IBM290"
                {1, false}, // 49 "IBM297"
                {1, false}, // 50 "IBM420"
                {2, false}, // 51 "IBM424"
                {1, false}, // 52 "IBM500"
                {2, false}, // 53 "IBM851"
                {2, true},  // 54 "IBM855"
                {2, true},  // 55 "IBM857"
                {2, true},  // 56 "IBM860"
                {2, true},  // 57 "IBM861"
                {2, true},  // 58 "IBM863"
                {2, true},  // 59 "IBM864"
                {2, true},  // 60 "IBM865"
                {2, true},  // 61 "IBM869"
                {1, false}, // 62 "IBM870"
                {2, false}, // 63 "IBM871"
                {2, false}, // 64 "IBM918"
                {2, false}, // 65 "IBM1026"
                {1, false}, // 66 "KOI8-R"
                {4, false}, // 67 "HZ-GB-2312"
                {1, true},  // 68 "IBM866"
                {1, true},  // 69 "IBM775"
                {2, true},  // 70 "IBM00858"
                {2, false}, // 71 "IBM01140"
                {2, false}, // 72 "IBM01141"
                {2, false}, // 73 "IBM01142"
                {2, false}, // 74 "IBM01143"
                {2, false}, // 75 "IBM01144"
                {2, false}, // 76 "IBM01145"
                {2, false}, // 77 "IBM01146"
                {2, false}, // 78 "IBM01147"
                {2, false}, // 79 "IBM01148"
                {2, false}, // 80 "IBM01149"
                {2, false}, // 81 "IBM1047"
                {1, true},  // 82 "cp1250"
                {1, true},  // 83 "cp1251"
                {1, false}, // 84 "cp1253"
                {1, true},  // 85 "cp1254"
                {1, true},  // 86 "cp1255"
                {1, true},  // 87 "cp1256"
                {1, true},  // 88 "cp1257"
                {2, true},  // 89 "cp1258"
                {2, false}, // 90 "windows-874"
                {1, true},  // 91 "ibm-1250"
                {1, true},  // 92 "ibm-5346"
                {1, true},  // 93 "ibm-1251"
                {1, true},  // 94 "ibm-5347"
                {1, true},  // 95 "ibm-1252"
                {1, true},  // 96 "ibm-5348"
                {1, true},  // 97 "ibm-1253"
                {1, true},  // 98 "ibm-5349"
                {1, true},  // 99 "ibm-1254"
                {1, true},  // 100 "ibm-5350"
                {1, true},  // 101 "ibm-9447"
                {1, true},  // 102 "ibm-5351"
                {1, true},  // 103 "ibm-9448"
                {1, true},  // 104 "ibm-5352"
                {1, true},  // 105 "ibm-9449"
                {1, true},  // 106 "ibm-5353"
                {1, true},  // 107 "ibm-1258"
                {1, true},  // 108 "ibm-5354"
                {2, false}, // 109 "MS874"
                {2, false}, // 110 "ibm-874"
                {2, false}, // 111 "windows-949-2000"
                {2, false}, // 112 "ibm-1363_P11B-1998"
                {2, false}, // 113 "windows-936-2000"
                {2, false}, // 114 "ibm-1386"
                {2, false}, // 115 "windows-950-2000"
                {2, false}, // 116 "ibm-1373"
                {2, false}, // 117 "IBM862"
                {2, false}, // 118 "IBM868"
                {3, false}, // 119 "td_kanjieuc_0u"
                {2, false}, // 120 "td_kanjisjis_0s"
                {2, false}, // 121 "td_ebcdic"
                {2, false}, // 122 "td_ebcdic037_0e"
                {2, false}, // 123 "td_ebcdic273_0e"
                {2, false}, // 124 "td_ebcdic277_0e"
                {3, false}, // 125 "td_hangulebcdic933_1ii"
                {2, false}, // 126 "td_hangulksc5601_2r4"
                {3, false}, // 127 "td_kanjiebcdic5026_0i"
                {3, false}, // 128 "td_kanjiebcdic5035_0i"
                {3, false}, // 129 "td_katakanaebcdic"
                {2, false}, // 130 "td_latin1252_0a"
                {2, false}, // 131 "td_latin1_0a"
                {2, false}, // 132 "td_latin9_0a"
                {3, false}, // 133 "td_schebcdic935_2ij"
                {2, false}, // 134 "td_schgb2312_1t0"
                {2, false}, // 135 "td_tchbig5_1r0"
                {3, false}, // 136 "td_tchebcdic937_3ib"
                {2, false}, // 137 "td_hangul949_7r0"
                {2, false}, // 138 "td_schinese936_6r0"
                {2, false}, // 139 "td_tchinese950_8r0"
                {6, true},  // 140 "CESU-8"
            };

            // Must hold before s_facts is indexed. Both ends are checked, since a negative value
            // would read in front of the table.
            bool IsTableEncoding(EncodingType in_encoding)
            {
                return (0 <= static_cast<int32_t>(in_encoding)) && (ENC_MAX >= in_encoding);
            }
        }

        char const* EncodingInfo::GetEncodingName(EncodingType in_encoding)
        {
            // The converters open ICU with this same name, so it is an ICU converter name and not
            // a display text.
            return ICUUtils::GetEncoding(in_encoding);
        }

        uint8_t EncodingInfo::GetNumBytesInCodeUnit(EncodingType in_encoding)
        {
            switch (in_encoding)
            {
            case ENC_UTF_16LE:
            case ENC_UTF_16BE:
                return 2;
            case ENC_UTF_32LE:
            case ENC_UTF_32BE:
                return 4;
            // Multi-byte encodings such as SJIS and EUC-JP land here too: their unit is the byte,
            // and the length of a character shows only in the table. Values outside the table also
            // get 1.
            default:
                return 1;
            }
        }

        uint8_t EncodingInfo::GetMaxCodeUnitsInCodePoint(EncodingType in_encoding)
        {
            // An encoding outside the table is taken to need up to 2 units. With the 1-byte unit
            // it gets above, that makes 2 bytes per code point.
            return IsTableEncoding(in_encoding) ? s_facts[in_encoding].m_maxCodeUnitsInCodePoint : 2;
        }

        uint8_t EncodingInfo::GetMaxBytesInCodePoint(EncodingType in_encoding)
        {
            // UTF-8 gives 4 * 1, UTF-16LE 2 * 2 and UTF-32LE 1 * 4, so 4 bytes each. The largest
            // product in the table is 8, so the narrowing cast loses nothing.
            return static_cast<uint8_t>(GetMaxCodeUnitsInCodePoint(in_encoding) * GetNumBytesInCodeUnit(in_encoding));
        }

        // Gives an upper bound for the converted text, not its exact size, and adds no room for a
        // terminator. From UTF-8 to UTF-16LE the ratio is 4 / 1, so 10 bytes give 40; from
        // UTF-16LE to UTF-8 it is 4 / 2, so 10 bytes give 20.
        uint64_t EncodingInfo::GetMaxBytesAfterConversion(uint64_t in_numBytes, EncodingType in_sourceEncoding,
                                                          EncodingType in_targetEncoding)
        {
            // Equal encodings mean the bytes stay as they are, so the worst-case ratio would only
            // overstate the size.
            if (in_sourceEncoding == in_targetEncoding)
            {
                return in_numBytes;
            }
            // Every code unit of the source becomes at most one code point of the target.
            double ratio = static_cast<double>(GetMaxBytesInCodePoint(in_targetEncoding)) /
                           static_cast<double>(GetNumBytesInCodeUnit(in_sourceEncoding));
            // The constant is 2 to the power 64. Dividing it by the ratio tests for overflow
            // before multiplying, and a result too large for 64 bits becomes UINT64_MAX.
            if (static_cast<double>(in_numBytes) > 18446744073709551616.0 / ratio)
            {
                return UINT64_MAX;
            }
            // The ratio can be below 1, so the bound is rounded up: 10 bytes of UTF-32LE to latin1
            // give 10 * 0.25 = 2.5, hence 3.
            double bound = std::ceil(static_cast<double>(in_numBytes) * ratio);
            // Catches what the first test lets through: UINT64_MAX bytes at ratio 1 round to
            // exactly 2 to the power 64 as a double, which is not greater than the limit. Casting
            // that value to uint64_t would be undefined.
            if (bound >= 18446744073709551616.0)
            {
                return UINT64_MAX;
            }
            return static_cast<uint64_t>(bound);
        }

        bool EncodingInfo::IsAsciiCompatible(EncodingType in_encoding)
        {
            // The range test comes first so that an unknown encoding answers false without
            // touching the table.
            return IsTableEncoding(in_encoding) && s_facts[in_encoding].m_isAsciiCompatible;
        }

        // Returns bytes, not code units, and leaves the terminator out. The text must not be null
        // and must end in a whole zero code unit, since nothing else stops the scan.
        int64_t EncodingInfo::GetNullTerminatedStringLength(void const* in_text, EncodingType in_encoding)
        {
            switch (GetNumBytesInCodeUnit(in_encoding))
            {
            case 2:
            {
                // Reading single bytes lets the text start at any address and makes the byte order
                // irrelevant, so one loop serves both UTF-16 forms.
                uint8_t const* p = static_cast<uint8_t const*>(in_text);
                int64_t units = 0;
                // Only a pair of zero bytes ends the text, because ASCII letters carry one zero
                // byte each. The bytes 41 00 42 00 00 00 stop at unit 2 and give 4.
                while ((p[2 * units] != 0) || (p[2 * units + 1] != 0))
                {
                    ++units;
                }
                return 2 * units;
            }
            case 4:
            {
                uint8_t const* p = static_cast<uint8_t const*>(in_text);
                int64_t units = 0;
                // The OR is zero only when all four bytes are. The bytes 41 00 00 00 followed by
                // four zeros give one unit, so 4 bytes.
                while ((p[4 * units] | p[4 * units + 1] | p[4 * units + 2] | p[4 * units + 3]) != 0)
                {
                    ++units;
                }
                return 4 * units;
            }
            default:
            {
                // Counts bytes even where a character takes several: a two-byte UTF-8 character
                // adds 2.
                char const* p = static_cast<char const*>(in_text);
                int64_t bytes = 0;
                while (p[bytes] != 0)
                {
                    ++bytes;
                }
                return bytes;
            }
            }
        }
    }
}
