/*
 * Translates between encoding enum values and ICU converter names in both directions, and sets
 * ICU's default converter to UTF-8. An array indexed by the enum value answers enum to name. The
 * reverse goes through a map built from that same array plus a short list of extra names, so both
 * directions agree as long as the array order matches the enum. A name the map lacks is retried
 * through ICU's alias table before the lookup gives up and throws. The default and the map are set
 * up during static initialisation; after that the code here only reads them.
 */
#include "Support/ICUUtils.h"

#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/NarrowStringUtilities.h"
#include "Tools/KadroTools.h"
#include "Tools/KadroTrace.h"

#include <unicode/ucnv.h>

namespace Kadro
{
    namespace Support
    {
        // Position carries the meaning: the entry at index i names the converter for the
        // EncodingType with value i, and both GetEncoding and InitializeEncodingMap rely on it.
        // "UTF-8" is at 0, "latin1" at 5, "SJIS" at 18, "windows-874" at 90. Inserting, removing
        // or reordering an entry shifts the later ones away from their enum values and from the
        // literal numbers in s_extraKeys, so change all three together. Too few strings for
        // s_numEncodings would still compile and leave null pointers at the end, which
        // InitializeEncodingMap cannot turn into a std::string.
        char const* const ICUUtils::s_encodings[ICUUtils::s_numEncodings] = {"UTF-8",
                                                                             "UTF-16LE",
                                                                             "UTF-16BE",
                                                                             "UTF-32LE",
                                                                             "UTF-32BE",
                                                                             "latin1",
                                                                             "cp1252",
                                                                             "US-ASCII",
                                                                             "ISO-8859-2",
                                                                             "ISO-8859-3",
                                                                             "ISO-8859-4",
                                                                             "ISO-8859-5",
                                                                             "ISO-8859-6",
                                                                             "ISO-8859-7",
                                                                             "ISO-8859-8",
                                                                             "ISO-8859-9",
                                                                             "ISO-8859-10",
                                                                             "ISO_2022,locale=ja,version=1",
                                                                             "SJIS",
                                                                             "EUC-JP",
                                                                             "ISO_646.irv:1991",
                                                                             "KS-C-5601",
                                                                             "ISO_2022,locale=ko,version=0",
                                                                             "EUC-KR",
                                                                             "ISO_2022,locale=ja,version=0",
                                                                             "ISO_2022,locale=ja,version=2",
                                                                             "GB-2312",
                                                                             "ISO-2022-CN",
                                                                             "ISO-2022-CN-EXT",
                                                                             "ISO-8859-13",
                                                                             "ISO-8859-14",
                                                                             "ISO-8859-15",
                                                                             "GBK",
                                                                             "HP-ROMAN8",
                                                                             "CP850",
                                                                             "IBM852",
                                                                             "IBM437",
                                                                             "Windows-31J",
                                                                             "GB2312",
                                                                             "BIG5",
                                                                             "macintosh",
                                                                             "IBM037",
                                                                             "IBM273",
                                                                             "IBM277",
                                                                             "IBM278",
                                                                             "IBM280",
                                                                             "IBM284",
                                                                             "IBM285",
                                                                             "IBM290",
                                                                             "IBM297",
                                                                             "IBM420",
                                                                             "IBM424",
                                                                             "IBM500",
                                                                             "IBM851",
                                                                             "IBM855",
                                                                             "IBM857",
                                                                             "IBM860",
                                                                             "IBM861",
                                                                             "IBM863",
                                                                             "IBM864",
                                                                             "IBM865",
                                                                             "IBM869",
                                                                             "IBM870",
                                                                             "IBM871",
                                                                             "IBM918",
                                                                             "IBM1026",
                                                                             "KOI8-R",
                                                                             "HZ-GB-2312",
                                                                             "IBM866",
                                                                             "IBM775",
                                                                             "IBM00858",
                                                                             "IBM01140",
                                                                             "IBM01141",
                                                                             "IBM01142",
                                                                             "IBM01143",
                                                                             "IBM01144",
                                                                             "IBM01145",
                                                                             "IBM01146",
                                                                             "IBM01147",
                                                                             "IBM01148",
                                                                             "IBM01149",
                                                                             "IBM1047",
                                                                             "cp1250",
                                                                             "cp1251",
                                                                             "cp1253",
                                                                             "cp1254",
                                                                             "cp1255",
                                                                             "cp1256",
                                                                             "cp1257",
                                                                             "cp1258",
                                                                             "windows-874",
                                                                             "ibm-1250",
                                                                             "ibm-5346",
                                                                             "ibm-1251",
                                                                             "ibm-5347",
                                                                             "ibm-1252",
                                                                             "ibm-5348",
                                                                             "ibm-1253",
                                                                             "ibm-5349",
                                                                             "ibm-1254",
                                                                             "ibm-5350",
                                                                             "ibm-9447",
                                                                             "ibm-5351",
                                                                             "ibm-9448",
                                                                             "ibm-5352",
                                                                             "ibm-9449",
                                                                             "ibm-5353",
                                                                             "ibm-1258",
                                                                             "ibm-5354",
                                                                             "MS874",
                                                                             "ibm-874",
                                                                             "windows-949-2000",
                                                                             "ibm-1363_P11B-1998",
                                                                             "windows-936-2000",
                                                                             "ibm-1386",
                                                                             "windows-950-2000",
                                                                             "ibm-1373",
                                                                             "IBM862",
                                                                             "IBM868",
                                                                             "td_kanjieuc_0u",
                                                                             "td_kanjisjis_0s",
                                                                             "td_ebcdic",
                                                                             "td_ebcdic037_0e",
                                                                             "td_ebcdic273_0e",
                                                                             "td_ebcdic277_0e",
                                                                             "td_hangulebcdic933_1ii",
                                                                             "td_hangulksc5601_2r4",
                                                                             "td_kanjiebcdic5026_0i",
                                                                             "td_kanjiebcdic5035_0i",
                                                                             "td_katakanaebcdic",
                                                                             "td_latin1252_0a",
                                                                             "td_latin1_0a",
                                                                             "td_latin9_0a",
                                                                             "td_schebcdic935_2ij",
                                                                             "td_schgb2312_1t0",
                                                                             "td_tchbig5_1r0",
                                                                             "td_tchebcdic937_3ib",
                                                                             "td_hangul949_7r0",
                                                                             "td_schinese936_6r0",
                                                                             "td_tchinese950_8r0",
                                                                             "CESU-8"};

        namespace
        {
            // Further names that find an encoding besides its upper-cased converter name.
            struct ExtraKey
            {
                // Has to be written in upper case: it goes into the map as it stands, while
                // lookups search for an upper-cased key, so a lower-case letter would make the
                // entry unreachable.
                char const* m_name;
                // Selects a slot of s_encodings, so a name need not survive a round trip:
                // "SHIFT-JIS" gives 18, and GetEncoding for 18 returns "SJIS".
                EncodingType m_encoding;
            };

            // The numbers are indexes into s_encodings: "ISO-2022-JP" leads to slot 24,
            // "ISO_2022,locale=ja,version=0", and "WINDOWS-949" to slot 111, "windows-949-2000".
            // Several names may share a slot, as the first two do with 17. A name listed here is
            // found without asking ICU for aliases. The array holds only literals and constants,
            // so it is filled before dynamic initialisers run, and an early call to GetNameMap can
            // already read it.
            const ExtraKey s_extraKeys[] = {
                {"ISO-2022-JP-1", static_cast<EncodingType>(17)}, {"JIS_ENCODING", static_cast<EncodingType>(17)},
                {"SHIFT-JIS", static_cast<EncodingType>(18)},     {"ISO-646-IRV", static_cast<EncodingType>(20)},
                {"ISO-2022-KR", static_cast<EncodingType>(22)},   {"ISO-2022-JP", static_cast<EncodingType>(24)},
                {"ISO-2022-JP-2", static_cast<EncodingType>(25)}, {"TIS-620", static_cast<EncodingType>(90)},
                {"WINDOWS-949", static_cast<EncodingType>(111)},  {"IBM-1363", static_cast<EncodingType>(112)},
                {"WINDOWS-936", static_cast<EncodingType>(113)},  {"WINDOWS-950", static_cast<EncodingType>(115)},
            };

            // The map is a function-local static, built on the first call wherever that comes
            // from. A static initialiser in another source file can therefore look up an encoding
            // before this file's own statics are set up and still get a complete map. The language
            // guarantees a single construction even when the first calls are concurrent.
            std::map<std::string, EncodingType> const& GetNameMap()
            {
                // Being const and unchanged after construction, the map can be searched from
                // several threads without a lock.
                static const std::map<std::string, EncodingType> s_map = ICUUtils::InitializeEncodingMap();
                return s_map;
            }

            // ICU would otherwise derive its default converter from the locale the application
            // sets; the system's narrow text default is UTF-8 whatever the locale.
            struct DefaultConverterPin
            {
                // This is a process-wide ICU setting: other code that opens the default converter
                // gets UTF-8 as well, and GetDefaultAnsiEncoding reads the same name back.
                DefaultConverterPin() { ucnv_setDefaultName("UTF-8"); }
            };
            // Exists only for the side effect of its constructor. Nothing reads the object, yet
            // removing it would bring back the locale-dependent default.
            const DefaultConverterPin s_defaultConverterPin;
        }

        // Another name for the map inside GetNameMap, not a copy. The reference is bound only when
        // this file's dynamic initialisation runs, so code that may be called earlier has to use
        // GetNameMap, as GetEncodingEnum_Internal does.
        std::map<std::string, EncodingType> const& ICUUtils::s_encodingNameToEnumMap = GetNameMap();

        // Fills the map in two passes, converter names first and extra names second. Since insert
        // does not overwrite, the earlier entry stays on a duplicate key: a converter name wins
        // over an extra name, and a lower index over a higher one. Each direct call builds a new
        // map; GetNameMap keeps the shared one.
        std::map<std::string, EncodingType> ICUUtils::InitializeEncodingMap()
        {
            std::map<std::string, EncodingType> result;
            for (int i = 0; i < s_numEncodings; ++i)
            {
                std::string key(s_encodings[i]);
                // Stored keys and queries must go through the same upper-casing or they stop
                // matching: "cp1252" is stored as "CP1252", and a query for "Cp1252" turns into
                // that key too. Punctuation is left to count, so "GB-2312" (26) and "GB2312" (38)
                // are separate entries.
                StrToUpper(key);
                result.insert(std::make_pair(key, static_cast<EncodingType>(i)));
            }
            for (ExtraKey const& extra : s_extraKeys)
            {
                result.insert(std::make_pair(std::string(extra.m_name), extra.m_encoding));
            }
            return result;
        }

        // The enum value is the array index without any translation, so it must lie inside the
        // table. The result points to a string literal: it stays valid for the whole run, must not
        // be freed, and has the table's spelling, for example "latin1" in lower case for 5.
        char const* ICUUtils::GetEncoding(EncodingType in_encType)
        {
            // The bound is inclusive: ENC_MAX is treated as a valid value, not as a count.
            KD_ASSERT(ENC_MAX >= in_encType);
            // The cast lets a negative value show as negative even where the compiler gives the
            // enum an unsigned underlying type; comparing the enum itself with 0 would then hold
            // for every value.
            KD_ASSERT(0 <= static_cast<kadro_int32>(in_encType));
            return s_encodings[in_encType];
        }

        // Consults the map alone and reports a miss as ENC_INVALID instead of throwing, which lets
        // GetEncodingEnum try one alias after another. "utf-8" becomes "UTF-8" and gives 0, while
        // "ISO-8859-1" is not a key and gives ENC_INVALID.
        EncodingType ICUUtils::GetEncodingEnum_Internal(std::string const& in_name)
        {
            // StrToUpper changes its argument in place, so it works on a copy; the trace below
            // still shows the name as the caller spelled it.
            std::string key(in_name);
            StrToUpper(key);
            std::map<std::string, EncodingType> const& names = GetNameMap();
            std::map<std::string, EncodingType>::const_iterator it = names.find(key);
            if (it != names.end())
            {
                return it->second;
            }
            // This trace does not mean the whole lookup failed. GetEncodingEnum comes through here
            // for the given name and again for each alias it tries, so a successful search can
            // leave several of these messages.
            KD_TRACE(1, "Invalid converter name: %s", in_name.c_str());
            return ENC_INVALID;
        }

        // Resolves a name in two stages and either returns a valid enum value or throws;
        // ENC_INVALID does not reach the caller. For "ISO-8859-1" the direct lookup misses because
        // the table calls that charset "latin1". ICU lists "latin1" among the aliases of the same
        // converter, its upper-cased form is a key, and the result is 5.
        EncodingType ICUUtils::GetEncodingEnum(std::string const& in_name)
        {
            // The direct lookup has to come first. ICU can hold several table names as aliases of
            // one converter, and the alias search alone would return whichever of them it met
            // first instead of the one asked for.
            EncodingType result = GetEncodingEnum_Internal(in_name);
            if (ENC_INVALID != result)
            {
                return result;
            }

            UErrorCode status = U_ZERO_ERROR;
            // ICU accepts any alias here, not just the canonical converter name. For a name it
            // does not know there is nothing to loop over, and control falls through to the throw.
            uint16_t count = ucnv_countAliases(in_name.c_str(), &status);
            // U_FAILURE is false for ICU warnings, so a warning about an ambiguous alias does not
            // discard the count.
            if (U_FAILURE(status))
            {
                count = 0;
            }
            for (uint16_t i = 0; i < count; ++i)
            {
                // ICU functions return at once when handed a status that already holds an error.
                // Without this reset, one failed alias would make the remaining ones fail too.
                status = U_ZERO_ERROR;
                char const* alias = ucnv_getAlias(in_name.c_str(), i, &status);
                // A failure costs only this one alias. The null check protects the conversion to
                // std::string below, which needs a real string.
                if (U_FAILURE(status) || (nullptr == alias))
                {
                    continue;
                }
                // The first alias in ICU's order that is also a key decides the result, so where
                // several would match, the outcome depends on the alias data of the ICU in use.
                result = GetEncodingEnum_Internal(alias);
                if (ENC_INVALID != result)
                {
                    // Indexing the table directly is fine here, because values in the map are
                    // table indexes and ENC_INVALID has just been ruled out.
                    KD_TRACE(1, "Found alias \"%s\"/%s", alias, s_encodings[result]);
                    return result;
                }
            }

            // Reached once the name itself and its aliases have all missed. The exception has no
            // parameter for the rejected name; that appears in the trace of
            // GetEncodingEnum_Internal.
            KDTHROW(ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, kadro_wstring("EncodingNotRecog")));
        }

        // Asks ICU on each call instead of caching, so the result follows a later change of the
        // default name. With "UTF-8" in force the direct lookup succeeds and gives 0; a default
        // that cannot be resolved throws as in GetEncodingEnum.
        EncodingType ICUUtils::GetDefaultAnsiEncoding()
        {
            return GetEncodingEnum(ucnv_getDefaultName());
        }
    }
}
