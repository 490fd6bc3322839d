#ifndef KADRO_DAZ_COLLATION_LIKE_DAZBINARYLIKEHELPER_H
#define KADRO_DAZ_COLLATION_LIKE_DAZBINARYLIKEHELPER_H

#include "Collation/DAZBinaryCollator.h"
#include "Collation/Like/LikeNode.h"

#include "Support/EncodingType.h"

#include <cstdint>
#include <set>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        /// Parsing of LIKE patterns and the binary steps of the node walk. Works on code units of
        /// the encoding: "_" stands for one code unit. Literals compare under the binary collation
        /// (trailing spaces and tabs ignored); searches compare exact bytes.
        class DAZBinaryLikeHelper : private DAZBinaryCollator
        {
        public:
            typedef std::vector<unsigned char> Bytes;

            /// "%", "_" and " " as one code unit each of the encoding, and the code unit's size.
            static void IntializeEncoding(Support::EncodingType in_encoding, Bytes& out_multipleWildcard,
                                          Bytes& out_singleWildcard, Bytes& out_space, int32_t& out_codeUnitSize);

            /// The pattern without its escapes, and the run records of its wildcards. An empty
            /// escape turns escaping off. Throws 22019 "InvalidEscapeChar" for an escape that is not
            /// one code unit or is a wildcard, 22025 "InvalidEscapeSequence" for an escape not
            /// followed by itself, "%" or "_".
            static void ParsePatternAndEscapeStrings(unsigned char const* in_pattern, uint32_t in_patternLength,
                                                     unsigned char const* in_escape, uint32_t in_escapeLength,
                                                     LikeMetaCharList& out_runs, Bytes& out_pattern,
                                                     Bytes const& in_multipleWildcard, Bytes const& in_singleWildcard,
                                                     int32_t in_codeUnitSize, Support::EncodingType in_encoding);

            /// Checks and removes the escapes, and lists the unescaped wildcards (position, kind).
            static void FindIndexesInString(Bytes& io_pattern, Bytes const& in_escape, LikeMetaCharList& out_wildcards,
                                            Bytes const& in_multipleWildcard, Bytes const& in_singleWildcard,
                                            int32_t in_codeUnitSize, Support::EncodingType in_encoding);

            /// Removes the escape of each pair; out_literals gets the new position of each escaped
            /// character.
            static void RemoveEscapeCharsFromString(Bytes& io_pattern, std::vector<int32_t> const& in_escapePositions,
                                                    int32_t in_codeUnitSize, std::set<int32_t>& out_literals);

            /// The entry at the index, or (position -1, kind -1) outside the list.
            static LikeMetaChar GetMetaCharPair(int64_t in_index, LikeMetaCharList const& in_wildcards);

            /// The run pass: adjacent wildcards form a run that behaves as its "_"s followed, when it
            /// holds a "%", by one "%".
            static LikeMetaCharList BuildRuns(LikeMetaCharList in_wildcards, int32_t in_codeUnitSize);

        protected:
            DAZBinaryLikeHelper(Support::EncodingType in_encoding, Bytes const& in_space, int32_t in_codeUnitSize);
            ~DAZBinaryLikeHelper() override;

            bool StartsWith(LikeNode const& in_node, unsigned char const* in_value, uint64_t in_length,
                            uint64_t in_position);
            bool Search(LikeNode const& in_node, unsigned char const* in_value, uint64_t in_length, uint64_t in_start,
                        uint64_t& out_found);
            bool SkipN(LikeNode const& in_node, uint64_t in_length, uint64_t& io_position);
            bool EndsWith(LikeNode const& in_node, unsigned char const* in_value, uint64_t in_length,
                          uint64_t in_position);

        private:
            /// Nothing, or only whole encoded spaces, from the position to the end.
            bool HasBlankTail(unsigned char const* in_value, uint64_t in_length, uint64_t in_position) const;

            bool LiteralEquals(LikeNode const& in_node, unsigned char const* in_value, uint64_t in_length,
                               uint64_t in_position);

            Bytes m_space;
            int32_t m_codeUnitSize;
        };
    }
}

#endif
