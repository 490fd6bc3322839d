/*
 * Compiles a LIKE pattern, already split into wildcard run records, into the flat list of nodes
 * that the walk in DAZLikeMatcher follows. The constructor copies the pattern first and then
 * builds the nodes, whose literals are pointers into that copy. A "%" becomes a search node, and
 * the nodes after it name it as the place to resume from.
 */
#include "Collation/Like/DAZBinaryLikeMatcher.h"

namespace Kadro
{
    namespace DAZ
    {
        namespace
        {
            // An empty literal gets a null pointer, since its address may lie one past the
            // pattern's end, as after a trailing "%".
            LikeNode MakeNode(int32_t in_kind, unsigned char const* in_literal, uint32_t in_length, int32_t in_skip,
                              int32_t in_restart)
            {
                LikeNode node;
                node.m_kind = in_kind;
                node.m_literal = (0 == in_length) ? nullptr : in_literal;
                node.m_literalLength = in_length;
                node.m_skipCount = in_skip;
                node.m_restartIndex = in_restart;
                return node;
            }
        }

        DAZBinaryLikeMatcher::DAZBinaryLikeMatcher(Support::EncodingType in_encoding, Bytes const& in_pattern,
                                                   LikeMetaCharList const& in_runs, Bytes const& in_space,
                                                   int32_t in_codeUnitSize) :
            DAZLikeMatcher<DAZBinaryLikeMatcher>(in_codeUnitSize),
            DAZBinaryLikeHelper(in_encoding, in_space, in_codeUnitSize), m_pattern(in_pattern)
        {
            // Must be given m_pattern, not in_pattern: the nodes keep these addresses for the
            // matcher's whole life.
            InitializeLikeNodeTree(m_pattern.data(), static_cast<uint32_t>(m_pattern.size()), in_runs, in_codeUnitSize);
        }

        DAZBinaryLikeMatcher::~DAZBinaryLikeMatcher() {}

        // Both bases declare an m_codeUnitSize, so the bare name would be ambiguous here. With
        // one-byte units "ab%c_d" gives literal "ab", search "c" (index 1), skip 1 and literal
        // "d", the last two with restart index 1.
        void DAZBinaryLikeMatcher::InitializeLikeNodeTree(unsigned char const* in_pattern, uint32_t in_patternLength,
                                                          LikeMetaCharList const& in_runs, int32_t in_codeUnitSize)
        {
            m_nodes.clear();
            if (in_runs.empty())
            {
                // The walk needs at least one node, so even an empty pattern gives one, a literal
                // of length zero.
                m_nodes.push_back(MakeNode(LikeNode::LITERAL_NODE, in_pattern, in_patternLength, 0, -1));
                return;
            }
            int32_t const firstStart = in_runs.front().first[0];
            if (firstStart > 0)
            {
                m_nodes.push_back(
                    MakeNode(LikeNode::LITERAL_NODE, in_pattern, static_cast<uint32_t>(firstStart), 0, -1));
            }
            int32_t restart = -1;
            for (LikeMetaChar const& run : in_runs)
            {
                std::vector<int32_t> const& fields = run.first;
                // The run's literal: from the run's end to the next run or the pattern's end.
                uint32_t const literalStart = static_cast<uint32_t>(fields[1] + in_codeUnitSize);
                uint32_t const literalEnd = (fields[2] >= 0) ? static_cast<uint32_t>(fields[2]) : in_patternLength;
                uint32_t const literalLength = (literalEnd > literalStart) ? literalEnd - literalStart : 0;
                unsigned char const* literal = in_pattern + literalStart;
                if (LIKE_WILDCARD_SINGLE == run.second)
                {
                    m_nodes.push_back(MakeNode(LikeNode::SKIP_NODE, nullptr, 0, fields[3], restart));
                    // A run such as "_%" gives this record with -2 and then a multiple record. The
                    // literal belongs to the search node of that second record; added here as
                    // well, it would have to match twice.
                    if (-2 != fields[2] && literalLength > 0)
                    {
                        m_nodes.push_back(MakeNode(LikeNode::LITERAL_NODE, literal, literalLength, 0, restart));
                    }
                }
                else
                {
                    m_nodes.push_back(MakeNode(LikeNode::SEARCH_NODE, literal, literalLength, 0, -1));
                    restart = static_cast<int32_t>(m_nodes.size()) - 1;
                }
            }
        }
    }
}
