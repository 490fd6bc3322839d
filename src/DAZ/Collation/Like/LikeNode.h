#ifndef KADRO_DAZ_COLLATION_LIKE_LIKENODE_H
#define KADRO_DAZ_COLLATION_LIKE_LIKENODE_H

#include <cstdint>
#include <utility>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        /// One step of a compiled LIKE pattern.
        struct LikeNode
        {
            enum Kind : int32_t
            {
                LITERAL_NODE = 0, ///< the literal must start at the position
                SEARCH_NODE = 1,  ///< the literal is searched for from the position ("%" before it)
                SKIP_NODE = 2     ///< skip count code units ("_" each)
            };

            int32_t m_kind;
            /// Into the matcher's pattern bytes; null for an empty literal.
            unsigned char const* m_literal;
            uint32_t m_literalLength;
            int32_t m_skipCount;
            /// Literal and skip nodes: the search node matching resumes at when this one fails
            /// (-1: none, the match fails). Search nodes: -1.
            int32_t m_restartIndex;
        };

        enum LikeWildCardTypes : int32_t
        {
            LIKE_WILDCARD_MULTIPLE = 0, ///< "%"
            LIKE_WILDCARD_SINGLE = 1,   ///< "_"
            LIKE_WILDCARD_MERGED = 3    ///< a "%" merged into the "%" after it
        };

        /// A wildcard (its byte position) before the run pass, a run record after it:
        /// single record {run start, last wildcard, next run start or -1 (-2 when the run also
        /// holds a "%"), number of "_"}; multiple record {run start, last wildcard, next run start
        /// or -1, run start}.
        typedef std::pair<std::vector<int32_t>, LikeWildCardTypes> LikeMetaChar;
        typedef std::vector<LikeMetaChar> LikeMetaCharList;
    }
}

#endif
