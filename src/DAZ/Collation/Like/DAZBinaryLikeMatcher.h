#ifndef KADRO_DAZ_COLLATION_LIKE_DAZBINARYLIKEMATCHER_H
#define KADRO_DAZ_COLLATION_LIKE_DAZBINARYLIKEMATCHER_H

#include "Collation/Like/DAZBinaryLikeHelper.h"
#include "Collation/Like/DAZLikeMatcher.h"

#include "Support/EncodingType.h"

namespace Kadro
{
    namespace DAZ
    {
        /// The binary LIKE matcher: the pattern compiled once into nodes whose literals point into
        /// the pattern bytes it owns.
        class DAZBinaryLikeMatcher : public DAZLikeMatcher<DAZBinaryLikeMatcher>, private DAZBinaryLikeHelper
        {
        public:
            DAZBinaryLikeMatcher(Support::EncodingType in_encoding, Bytes const& in_pattern,
                                 LikeMetaCharList const& in_runs, Bytes const& in_space, int32_t in_codeUnitSize);
            ~DAZBinaryLikeMatcher() override;

            std::vector<LikeNode> const& GetNodes() const { return m_nodes; }

        private:
            friend class DAZLikeMatcher<DAZBinaryLikeMatcher>;
            using DAZBinaryLikeHelper::EndsWith;
            using DAZBinaryLikeHelper::Search;
            using DAZBinaryLikeHelper::SkipN;
            using DAZBinaryLikeHelper::StartsWith;

            void InitializeLikeNodeTree(unsigned char const* in_pattern, uint32_t in_patternLength,
                                        LikeMetaCharList const& in_runs, int32_t in_codeUnitSize);

            // Never changed after construction: the nodes point into it.
            Bytes const m_pattern;
        };
    }
}

#endif
