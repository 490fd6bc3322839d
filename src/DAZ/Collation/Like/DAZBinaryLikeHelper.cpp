/*
 * Prepares LIKE patterns for byte-wise matching and supplies the tests that a matcher runs on a
 * value. The static half encodes the wildcards, strips escape characters from the pattern and
 * groups adjacent wildcards into runs; IntializeEncoding comes first, as its results feed
 * ParsePatternAndEscapeStrings. The other half tests one LikeNode at a given byte position, and
 * its literal comparison and end tests let trailing blanks pass. Positions and lengths are in
 * bytes throughout, while wildcards are found and skipped in whole code units.
 */
#include "Collation/Like/DAZBinaryLikeHelper.h"

#include "Support/EncodingInfo.h"
#include "Support/ErrorException.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/Platform.h"
#include "Support/WideStringConverter.h"

#include <cstring>

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        namespace
        {
            typedef DAZBinaryLikeHelper::Bytes Bytes;

            // Writes one ASCII character as a single code unit of the encoding. The buffer gets
            // its full size first because the converter writes straight into it: "%" takes 1 byte
            // in UTF-8 and 2 bytes in UTF-16.
            void EncodeAscii(IWStringConverter& in_converter, char in_character, EncodingType in_encoding,
                             int32_t in_codeUnitSize, Bytes& out_unit)
            {
                out_unit.assign(static_cast<size_t>(in_codeUnitSize), 0);
                bool const converted = in_converter.ConvertFromASCIIString(&in_character, 1, out_unit.data(),
                                                                           in_codeUnitSize, in_encoding, false);
                KD_ASSERT(converted);
            }

            // Answers false when fewer bytes are left than the unit needs. Callers may therefore
            // look one unit past the current one without testing for the end of the text.
            bool UnitAt(Bytes const& in_text, size_t in_position, Bytes const& in_unit)
            {
                return in_position + in_unit.size() <= in_text.size() &&
                       0 == memcmp(in_text.data() + in_position, in_unit.data(), in_unit.size());
            }

            // Builds the text shown in the error for a bad escape. It must cope with bytes that
            // cannot be decoded, or a conversion error would take the place of the error being
            // reported. A lone byte 0xFF, if it cannot be decoded, is shown as "0xFF".
            kadro_wstring EscapeAsText(Bytes const& in_escape, EncodingType in_encoding)
            {
                try
                {
                    return kadro_wstring(in_escape.data(), static_cast<int>(in_escape.size()), in_encoding);
                }
                catch (...)
                {
                    // Bytes that are no text in the encoding are shown as hex digits.
                    static char const digits[] = "0123456789ABCDEF";
                    std::string hex("0x");
                    for (unsigned char const byte : in_escape)
                    {
                        hex += digits[byte >> 4];
                        hex += digits[byte & 0x0F];
                    }
                    return kadro_wstring(hex);
                }
            }
        }

        // Fills in the code unit size first, because each of the three characters is encoded into
        // a buffer of just that size. Later comparisons rely on all three being one unit long.
        void DAZBinaryLikeHelper::IntializeEncoding(EncodingType in_encoding, Bytes& out_multipleWildcard,
                                                    Bytes& out_singleWildcard, Bytes& out_space,
                                                    int32_t& out_codeUnitSize)
        {
            out_codeUnitSize = EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
            KD_ASSERT(out_codeUnitSize > 0);
            WideStringConverter* platformConverter =
                (nullptr == Platform::s_platform) ? nullptr : Platform::s_platform->GetWStringConverter();
            if (nullptr != platformConverter)
            {
                EncodeAscii(*platformConverter, '%', in_encoding, out_codeUnitSize, out_multipleWildcard);
                EncodeAscii(*platformConverter, '_', in_encoding, out_codeUnitSize, out_singleWildcard);
                EncodeAscii(*platformConverter, ' ', in_encoding, out_codeUnitSize, out_space);
                return;
            }
            // Before start-up (or after tear-down) a converter of our own does the same.
            WideStringConverter converter;
            EncodeAscii(converter, '%', in_encoding, out_codeUnitSize, out_multipleWildcard);
            EncodeAscii(converter, '_', in_encoding, out_codeUnitSize, out_singleWildcard);
            EncodeAscii(converter, ' ', in_encoding, out_codeUnitSize, out_space);
        }

        void DAZBinaryLikeHelper::ParsePatternAndEscapeStrings(
            unsigned char const* in_pattern, uint32_t in_patternLength, unsigned char const* in_escape,
            uint32_t in_escapeLength, LikeMetaCharList& out_runs, Bytes& out_pattern, Bytes const& in_multipleWildcard,
            Bytes const& in_singleWildcard, int32_t in_codeUnitSize, EncodingType in_encoding)
        {
            // A null pattern counts as empty whatever its length says: the end pointer is then
            // moved by 0 bytes.
            out_pattern.assign(in_pattern, in_pattern + ((nullptr == in_pattern) ? 0 : in_patternLength));
            Bytes escape;
            // A null or zero-length escape means that there is none, so each "%" and "_" in the
            // pattern is a wildcard.
            if (in_escapeLength > 0 && nullptr != in_escape)
            {
                escape.assign(in_escape, in_escape + in_escapeLength);
            }
            LikeMetaCharList wildcards;
            FindIndexesInString(out_pattern, escape, wildcards, in_multipleWildcard, in_singleWildcard, in_codeUnitSize,
                                in_encoding);
            out_runs = BuildRuns(wildcards, in_codeUnitSize);
        }

        // Works in two passes. The first finds and checks the escape pairs and has them removed
        // from io_pattern, the second lists the wildcards left. With the escape "\" and one-byte
        // units, "a\%b%" becomes "a%b%"; offset 1 is noted as a literal, so only the "%" at 3 is
        // listed.
        void DAZBinaryLikeHelper::FindIndexesInString(Bytes& io_pattern, Bytes const& in_escape,
                                                      LikeMetaCharList& out_wildcards, Bytes const& in_multipleWildcard,
                                                      Bytes const& in_singleWildcard, int32_t in_codeUnitSize,
                                                      EncodingType in_encoding)
        {
            size_t const unit = static_cast<size_t>(in_codeUnitSize);
            std::set<int32_t> literals;
            if (!in_escape.empty())
            {
                // The escape must be exactly one code unit and must not be a wildcard itself,
                // since it could then not be told from a "%" or "_" in the pattern.
                if (in_escape.size() != unit || in_escape == in_multipleWildcard || in_escape == in_singleWildcard)
                {
                    KDTHROW(ErrorException(DIAG_INVALID_ESC_CHAR, DAZ_ERROR, kadro_wstring("InvalidEscapeChar"),
                                           std::vector<kadro_wstring>{EscapeAsText(in_escape, in_encoding)}));
                }
                std::vector<int32_t> pairs;
                for (size_t position = 0; position + unit <= io_pattern.size(); position += unit)
                {
                    if (!UnitAt(io_pattern, position, in_escape))
                    {
                        continue;
                    }
                    size_t const next = position + unit;
                    // Only the escape itself, "%" and "_" may follow an escape. A pattern that
                    // ends in an escape fails here too, as UnitAt answers false three times past
                    // the end.
                    if (!UnitAt(io_pattern, next, in_escape) && !UnitAt(io_pattern, next, in_multipleWildcard) &&
                        !UnitAt(io_pattern, next, in_singleWildcard))
                    {
                        KDTHROW(
                            ErrorException(DIAG_INVALID_ESC_SQNCE, DAZ_ERROR, kadro_wstring("InvalidEscapeSequence")));
                    }
                    pairs.push_back(static_cast<int32_t>(position));
                    // The escaped character never starts a pair of its own.
                    position = next;
                }
                // Runs only after all pairs have passed the check, so a bad sequence throws with
                // io_pattern still unchanged.
                RemoveEscapeCharsFromString(io_pattern, pairs, in_codeUnitSize, literals);
            }

            out_wildcards.clear();
            for (size_t position = 0; position + unit <= io_pattern.size(); position += unit)
            {
                int32_t const at = static_cast<int32_t>(position);
                // An escaped "%" or "_" looks like a wildcard once its escape is gone; only this
                // set of offsets tells that it stands for itself.
                if (0 != literals.count(at))
                {
                    continue;
                }
                if (UnitAt(io_pattern, position, in_multipleWildcard))
                {
                    out_wildcards.push_back(LikeMetaChar(std::vector<int32_t>{at}, LIKE_WILDCARD_MULTIPLE));
                }
                else if (UnitAt(io_pattern, position, in_singleWildcard))
                {
                    out_wildcards.push_back(LikeMetaChar(std::vector<int32_t>{at}, LIKE_WILDCARD_SINGLE));
                }
            }
        }

        // Copies the stretches between the escapes into a new pattern and swaps it in. The
        // positions must be ascending and refer to the old pattern, while out_literals receives
        // offsets in the new one.
        void DAZBinaryLikeHelper::RemoveEscapeCharsFromString(Bytes& io_pattern,
                                                              std::vector<int32_t> const& in_escapePositions,
                                                              int32_t in_codeUnitSize, std::set<int32_t>& out_literals)
        {
            if (in_escapePositions.empty())
            {
                return;
            }
            size_t const unit = static_cast<size_t>(in_codeUnitSize);
            Bytes result;
            result.reserve(io_pattern.size() - unit * in_escapePositions.size());
            size_t copied = 0;
            for (size_t i = 0; i < in_escapePositions.size(); ++i)
            {
                size_t const escape = static_cast<size_t>(in_escapePositions[i]);
                result.insert(result.end(), io_pattern.begin() + static_cast<std::ptrdiff_t>(copied),
                              io_pattern.begin() + static_cast<std::ptrdiff_t>(escape));
                copied = escape + unit;
                // Each earlier removal moves the text left by one unit. In "\%\_" with one-byte
                // units the escapes are at 0 and 2, and the literals end up at 0 and 2 - 1 = 1.
                out_literals.insert(static_cast<int32_t>(escape - unit * i));
            }
            result.insert(result.end(), io_pattern.begin() + static_cast<std::ptrdiff_t>(copied), io_pattern.end());
            io_pattern.swap(result);
        }

        // Past either end this returns an entry with position -1 and a kind that matches none of
        // the wildcard kinds. BuildRuns can thus look beyond the last wildcard: no real position
        // plus a code unit equals -1, so the entry never counts as a neighbour.
        LikeMetaChar DAZBinaryLikeHelper::GetMetaCharPair(int64_t in_index, LikeMetaCharList const& in_wildcards)
        {
            if (in_index < 0 || in_index >= static_cast<int64_t>(in_wildcards.size()))
            {
                return LikeMetaChar(std::vector<int32_t>{-1}, static_cast<LikeWildCardTypes>(-1));
            }
            return in_wildcards[static_cast<size_t>(in_index)];
        }

        // Turns single wildcards into one or two entries per run of adjacent ones. The list is
        // taken by value because the kinds are rewritten on the way. For "%_%" with one-byte units
        // the kinds become single, merged, multiple, and the result is a single entry {0, 2, -2,
        // 1} followed by a multiple entry {0, 2, -1, 0}.
        LikeMetaCharList DAZBinaryLikeHelper::BuildRuns(LikeMetaCharList in_wildcards, int32_t in_codeUnitSize)
        {
            // Within a run a "%" moves to the run's end: it swaps kinds with a following "_", and
            // merges into a following "%".
            for (size_t i = 0; i < in_wildcards.size(); ++i)
            {
                LikeMetaChar const next = GetMetaCharPair(static_cast<int64_t>(i) + 1, in_wildcards);
                LikeMetaChar& current = in_wildcards[i];
                // Only a "%" whose neighbour starts exactly one code unit later is moved. In "%a%"
                // the second "%" is two units on, so both stay as they are.
                if (LIKE_WILDCARD_MULTIPLE != current.second || next.first[0] != current.first[0] + in_codeUnitSize)
                {
                    continue;
                }
                if (LIKE_WILDCARD_SINGLE == next.second)
                {
                    current.second = LIKE_WILDCARD_SINGLE;
                    // The "%" now sits at i + 1, where the next turn of the loop picks it up
                    // again. That is how one forward pass carries it to the end of the run.
                    in_wildcards[i + 1].second = LIKE_WILDCARD_MULTIPLE;
                }
                else if (LIKE_WILDCARD_MULTIPLE == next.second)
                {
                    current.second = LIKE_WILDCARD_MERGED;
                }
            }

            LikeMetaCharList runs;
            size_t first = 0;
            while (first < in_wildcards.size())
            {
                size_t last = first;
                // Extends the run as long as the next wildcard directly follows. A literal in
                // between, or the -1 entry after the last wildcard, ends it.
                while (GetMetaCharPair(static_cast<int64_t>(last) + 1, in_wildcards).first[0] ==
                       in_wildcards[last].first[0] + in_codeUnitSize)
                {
                    ++last;
                }
                int32_t singles = 0;
                bool multiple = false;
                for (size_t i = first; i <= last; ++i)
                {
                    // Merged entries count neither as single nor as multiple, so "%%" gives one
                    // multiple entry and no singles.
                    singles += (LIKE_WILDCARD_SINGLE == in_wildcards[i].second) ? 1 : 0;
                    multiple = multiple || (LIKE_WILDCARD_MULTIPLE == in_wildcards[i].second);
                }
                int32_t const start = in_wildcards[first].first[0];
                int32_t const end = in_wildcards[last].first[0];
                // Offset of the first wildcard after this run, or -1 if there is none.
                int32_t const nextStart = GetMetaCharPair(static_cast<int64_t>(last) + 1, in_wildcards).first[0];
                if (singles > 0)
                {
                    // The third number is -2 when a multiple entry for the same run comes next,
                    // and otherwise the start of the next run. The fourth is the count of "_". For
                    // "a_%b_" the first run gives {1, 2, -2, 1} and the last one {4, 4, -1, 1}.
                    runs.push_back(LikeMetaChar(std::vector<int32_t>{start, end, multiple ? -2 : nextStart, singles},
                                                LIKE_WILDCARD_SINGLE));
                }
                if (multiple)
                {
                    // Pushed after the single entry, so that the fixed number of units comes
                    // before the open-ended part. For "a_%b_" this is {1, 2, 4, 1}.
                    runs.push_back(
                        LikeMetaChar(std::vector<int32_t>{start, end, nextStart, start}, LIKE_WILDCARD_MULTIPLE));
                }
                first = last + 1;
            }
            return runs;
        }

        // in_space must hold at least in_codeUnitSize bytes, because HasBlankTail compares that
        // many from it. The encoding goes to the base class, whose trimmers Compare uses.
        DAZBinaryLikeHelper::DAZBinaryLikeHelper(EncodingType in_encoding, Bytes const& in_space,
                                                 int32_t in_codeUnitSize) :
            DAZBinaryCollator(in_encoding),
            m_space(in_space), m_codeUnitSize(in_codeUnitSize)
        {
        }

        DAZBinaryLikeHelper::~DAZBinaryLikeHelper() {}

        // Tells whether only spaces are left from in_position on. A position at the end of the
        // value leaves nothing to test and gives true.
        bool DAZBinaryLikeHelper::HasBlankTail(unsigned char const* in_value, uint64_t in_length,
                                               uint64_t in_position) const
        {
            uint64_t const unit = static_cast<uint64_t>(m_codeUnitSize);
            for (uint64_t position = in_position; position + unit <= in_length; position += unit)
            {
                if (0 != memcmp(in_value + position, m_space.data(), static_cast<size_t>(unit)))
                {
                    return false;
                }
            }
            return true;
        }

        bool DAZBinaryLikeHelper::LiteralEquals(LikeNode const& in_node, unsigned char const* in_value,
                                                uint64_t in_length, uint64_t in_position)
        {
            // Testing the position first keeps the unsigned subtraction from going below zero.
            // Without this check Compare could read past the end of the value.
            if (in_position > in_length || in_node.m_literalLength > in_length - in_position)
            {
                return false;
            }
            // Compare trims both sides, so a literal "a " also equals the two bytes "a" and tab in
            // the value.
            return 0 ==
                   Compare(in_value + in_position, in_node.m_literalLength, in_node.m_literal, in_node.m_literalLength);
        }

        // The start meant here is in_position, not the first byte of the value.
        bool DAZBinaryLikeHelper::StartsWith(LikeNode const& in_node, unsigned char const* in_value, uint64_t in_length,
                                             uint64_t in_position)
        {
            return LiteralEquals(in_node, in_value, in_length, in_position);
        }

        // Finds the first occurrence at or after in_start by exact bytes, without the blank
        // trimming of LiteralEquals. out_found is set only when the answer is true. Looking for
        // "ab" in "xxab" from 0 gives 2.
        bool DAZBinaryLikeHelper::Search(LikeNode const& in_node, unsigned char const* in_value, uint64_t in_length,
                                         uint64_t in_start, uint64_t& out_found)
        {
            uint64_t const literalLength = in_node.m_literalLength;
            if (in_start > in_length || literalLength > in_length - in_start)
            {
                return false;
            }
            // An empty literal is found right where the search starts, so the position does not
            // move.
            if (0 == literalLength)
            {
                out_found = in_start;
                return true;
            }
            for (uint64_t offset = in_start; offset + literalLength <= in_length; ++offset)
            {
                if (0 == memcmp(in_value + offset, in_node.m_literal, static_cast<size_t>(literalLength)))
                {
                    out_found = offset;
                    return true;
                }
            }
            return false;
        }

        // Steps over the units that a group of "_" stands for. io_position changes only on
        // success: 3 units of 2 bytes from position 4 need 10 bytes, so a length of 8 gives false
        // and leaves the position at 4.
        bool DAZBinaryLikeHelper::SkipN(LikeNode const& in_node, uint64_t in_length, uint64_t& io_position)
        {
            uint64_t const skip = static_cast<uint64_t>(in_node.m_skipCount) * static_cast<uint64_t>(m_codeUnitSize);
            if (io_position + skip > in_length)
            {
                return false;
            }
            io_position += skip;
            return true;
        }

        // Tests whether the value ends with this node, apart from trailing spaces. What has to
        // precede the blank tail depends on the node's kind: a number of skipped units, a literal
        // found anywhere from in_position on, or a literal exactly at in_position.
        bool DAZBinaryLikeHelper::EndsWith(LikeNode const& in_node, unsigned char const* in_value, uint64_t in_length,
                                           uint64_t in_position)
        {
            uint64_t const literalLength = in_node.m_literalLength;
            switch (in_node.m_kind)
            {
            case LikeNode::SKIP_NODE:
            {
                // SkipN moves this local copy on, so that the blank tail is tested from behind the
                // skipped units.
                uint64_t position = in_position;
                return SkipN(in_node, in_length, position) && HasBlankTail(in_value, in_length, position);
            }
            case LikeNode::SEARCH_NODE:
                // Nothing has to follow the open-ended part, so the rest of the value may be
                // anything.
                if (0 == literalLength)
                {
                    return true;
                }
                if (in_position > in_length || literalLength > in_length - in_position)
                {
                    return false;
                }
                // Only the rightmost occurrence can leave a blank tail.
                for (uint64_t offset = in_length - literalLength;; --offset)
                {
                    // Searching backwards for "b" in "abcb  " starts at 5 and finds it at 3; the
                    // two bytes from 4 on are spaces, so the value matches. In "abc" the "b" at 1
                    // leaves "c" behind it, which gives false.
                    if (0 == memcmp(in_value + offset, in_node.m_literal, static_cast<size_t>(literalLength)))
                    {
                        return HasBlankTail(in_value, in_length, offset + literalLength);
                    }
                    // Tested before offset goes down, so the unsigned counter never drops below
                    // in_position, nor wraps round when that is 0.
                    if (offset == in_position)
                    {
                        return false;
                    }
                }
            default:
                // An empty literal skips the comparison, as Compare insists on a set pointer even
                // for a length of 0. Only the blank tail is then tested.
                if (0 != literalLength && !LiteralEquals(in_node, in_value, in_length, in_position))
                {
                    return false;
                }
                return HasBlankTail(in_value, in_length, in_position + literalLength);
            }
        }
    }
}
