/*
 * Walks a compiled list of LIKE nodes over one value and reports whether the whole value matches.
 * The walk moves through the nodes with a byte position; when a literal fails, it goes back to the
 * latest search node and tries that one from a later start. Earlier searches are not tried again,
 * since a later hit for them would only leave less of the value for the rest. The derived class
 * must fill m_nodes before the first match.
 */
#ifndef KADRO_DAZ_COLLATION_LIKE_DAZLIKEMATCHER_H
#define KADRO_DAZ_COLLATION_LIKE_DAZLIKEMATCHER_H

#include "Collation/Like/LikeNode.h"

#include "DAZ/ILikeMatcher.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        /// The node walk shared by LIKE matchers; TMatcher supplies the steps StartsWith, Search,
        /// SkipN (nodes before the last) and EndsWith (the last node). Every resume starts the
        /// search one code unit later than before, so matching always ends.
        template <class TMatcher>
        class DAZLikeMatcher : public ILikeMatcher
        {
        public:
            bool Match(unsigned char const* in_value, uint32_t in_length) override
            {
                return MatchImpl(in_value, in_length);
            }

        protected:
            explicit DAZLikeMatcher(int32_t in_codeUnitSize) : m_codeUnitSize(in_codeUnitSize) {}

            bool MatchImpl(unsigned char const* in_value, uint32_t in_length)
            {
                // Valid only when TMatcher is the class that derives from this one; the steps are
                // then looked up in it at compile time.
                TMatcher& steps = static_cast<TMatcher&>(*this);
                uint64_t const length = in_length;
                uint64_t position = 0;
                uint64_t resumePoint = 0;
                bool resuming = false;
                // With an empty list this would wrap round, so at least one node is a
                // precondition.
                size_t const last = m_nodes.size() - 1;
                size_t index = 0;
                for (;;)
                {
                    LikeNode const& node = m_nodes[index];
                    if (last == index)
                    {
                        if (steps.EndsWith(node, in_value, length, position))
                        {
                            return true;
                        }
                        // A failed last search has no later start that could succeed. A last skip
                        // may have one: "%a_" on "aab" first takes the "a" at 0 and leaves "b"
                        // over, then resumes at 1 and matches.
                        if (LikeNode::SEARCH_NODE == node.m_kind || node.m_restartIndex < 0)
                        {
                            return false;
                        }
                        index = static_cast<size_t>(node.m_restartIndex);
                        resuming = true;
                        continue;
                    }
                    switch (node.m_kind)
                    {
                    case LikeNode::SKIP_NODE:
                        if (!steps.SkipN(node, length, position))
                        {
                            // Final even after a search: SkipN is given lengths only, and a later
                            // hit would leave fewer code units.
                            return false;
                        }
                        ++index;
                        break;
                    case LikeNode::SEARCH_NODE:
                    {
                        // After a failure the position still stands where the failed attempt left
                        // it, so a resumed search cannot use it.
                        uint64_t const start = resuming ? resumePoint : position;
                        resuming = false;
                        uint64_t found = 0;
                        if (!steps.Search(node, in_value, length, start, found))
                        {
                            return false;
                        }
                        // Counted from the start, not from the hit: a search from 0 that hits at
                        // byte 3 resumes at 1 with one-byte units, and may find the same hit
                        // again.
                        resumePoint = start + static_cast<uint64_t>(m_codeUnitSize);
                        position = found + node.m_literalLength;
                        ++index;
                        break;
                    }
                    default:
                        if (steps.StartsWith(node, in_value, length, position))
                        {
                            position += node.m_literalLength;
                            ++index;
                        }
                        else if (node.m_restartIndex < 0)
                        {
                            return false;
                        }
                        else
                        {
                            index = static_cast<size_t>(node.m_restartIndex);
                            resuming = true;
                        }
                        break;
                    }
                }
            }

            std::vector<LikeNode> m_nodes;
            // In bytes. Must be above zero, or a resumed search would start at the same place for
            // ever.
            int32_t m_codeUnitSize;
        };
    }
}

#endif
