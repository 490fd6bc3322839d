/*
 * Records the outcomes of a batch in order, then replays them through a forward cursor.
 * AddRowCount and AddErrors fill it, Finish switches to reading, and each MoveNext selects the
 * entry that the GetCurrent methods describe. Error lists are kept apart from the entries, so two
 * positions advance side by side. The state field guards the order: nothing is added after Finish
 * and nothing is read before the first MoveNext.
 */
#include "BatchResult.h"

#include "Support/KadroAssert.h"

namespace Kadro
{
    namespace DAZ
    {
        using Support::ErrorException;

        BatchResult::BatchResult(size_t in_expectedEntries) : m_resultItr(0), m_errorItr(0), m_addState(ADDING)
        {
            // Only reserves space; a batch that stops early adds fewer entries.
            m_results.reserve(in_expectedEntries);
        }

        BatchResult::~BatchResult() {}

        void BatchResult::AddRowCount(bool in_isKnown, uint64_t in_rowCount)
        {
            KD_ASSERT(ADDING == m_addState);
            // An unknown count is stored as 0 whatever was passed, so the kind, not the number,
            // tells it from a real 0.
            m_results.push_back(in_isKnown ? std::make_pair(KNOWN_ROWCOUNT, in_rowCount)
                                           : std::make_pair(UNKNOWN_ROWCOUNT, uint64_t(0)));
        }

        void BatchResult::AddErrors(std::vector<ErrorException> in_errors)
        {
            KD_ASSERT(ADDING == m_addState);
            m_errors.push_back(std::move(in_errors));
            // The n-th ERRORS entry belongs to the n-th error list, so both vectors must grow
            // together here.
            m_results.push_back(std::make_pair(ERRORS, uint64_t(0)));
        }

        void BatchResult::Finish()
        {
            KD_ASSERT(ADDING == m_addState);
            m_resultItr = 0;
            m_errorItr = 0;
            m_addState = FINISHED;
        }

        // Finish leaves the cursor before entry 0, so the first call changes only the state and
        // later calls advance. With the entries known 5 and errors, the first call gives
        // BATCH_ROW_COUNT, the second BATCH_ERRORS with error list 0, and the third BATCH_END, as
        // do further calls.
        IBatchResult::MoveResult BatchResult::MoveNext()
        {
            KD_ASSERT(ADDING != m_addState);
            // Covers an empty batch and calls after the end, before m_results is indexed.
            if (m_results.size() == m_resultItr)
            {
                m_addState = FINISHED;
                return BATCH_END;
            }
            if (FINISHED == m_addState)
            {
                m_addState = RETURNING;
            }
            else
            {
                // Leaving an ERRORS entry uses up its error list. This must come before
                // m_resultItr moves, while the old entry can still be looked up.
                if (ERRORS == m_results[m_resultItr].first)
                {
                    KD_ASSERT(m_errorItr != m_errors.size());
                    ++m_errorItr;
                }
                ++m_resultItr;
                if (m_results.size() == m_resultItr)
                {
                    m_addState = FINISHED;
                    return BATCH_END;
                }
            }
            EntryKind const kind = m_results[m_resultItr].first;
            if (ERRORS == kind)
            {
                if (m_errorItr == m_errors.size())
                {
                    KD_ABORT("Assertion Failed: %s", "m_errorItr != m_errors.end()");
                }
                return BATCH_ERRORS;
            }
            if ((KNOWN_ROWCOUNT != kind) && (UNKNOWN_ROWCOUNT != kind))
            {
                KD_ABORT("Assertion Failed: %s",
                         "(KNOWN_ROWCOUNT == m_resultItr->first) || (UNKNOWN_ROWCOUNT == m_resultItr->first)");
            }
            return BATCH_ROW_COUNT;
        }

        // Returns false and leaves out_rowCount untouched for an unknown count. An ERRORS entry
        // aborts, so callers must go by what MoveNext returned.
        bool BatchResult::GetCurrentRowCount(uint64_t& out_rowCount) const
        {
            KD_ASSERT(RETURNING == m_addState);
            if (m_results.size() == m_resultItr)
            {
                KD_ABORT("Assertion Failed: %s", "m_results.end() != m_resultItr");
            }
            std::pair<EntryKind, uint64_t> const& entry = m_results[m_resultItr];
            if (UNKNOWN_ROWCOUNT == entry.first)
            {
                return false;
            }
            if (KNOWN_ROWCOUNT != entry.first)
            {
                KD_ABORT("Assertion Failed: %s", "UNKNOWN_ROWCOUNT == m_resultItr->first");
            }
            out_rowCount = entry.second;
            return true;
        }

        std::vector<ErrorException> const& BatchResult::GetCurrentErrors() const
        {
            // The errors of every row-count entry.
            static std::vector<ErrorException> const s_noErrors;
            KD_ASSERT(RETURNING == m_addState);
            if (m_results.size() == m_resultItr)
            {
                KD_ABORT("Assertion Failed: %s", "m_results.end() != m_resultItr");
            }
            if (ERRORS != m_results[m_resultItr].first)
            {
                return s_noErrors;
            }
            if (m_errorItr == m_errors.size())
            {
                KD_ABORT("Assertion Failed: %s", "m_errorItr != m_errors.end()");
            }
            return m_errors[m_errorItr];
        }

        char const* BatchResult::ResultToString(EntryKind in_kind)
        {
            switch (in_kind)
            {
            case KNOWN_ROWCOUNT:
                return "KNOWN_ROWCOUNT";
            case UNKNOWN_ROWCOUNT:
                return "UNKNOWN_ROWCOUNT";
            case ERRORS:
                return "ERRORS";
            }
            KD_ABORT("Invalid enum value %ld", static_cast<long>(in_kind));
        }
    }
}
