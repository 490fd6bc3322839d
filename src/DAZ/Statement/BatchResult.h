/*
 * Declares the store for batch outcomes, which is filled first and then read through IBatchResult.
 */
#ifndef KADRO_DAZ_STATEMENT_BATCHRESULT_H
#define KADRO_DAZ_STATEMENT_BATCHRESULT_H

#include "DAZ/IBatchResult.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        /// The result of the default batch execution: filled while the batch runs, then read.
        class BatchResult : public IBatchResult
        {
        public:
            enum EntryKind : int32_t
            {
                KNOWN_ROWCOUNT = 0,
                UNKNOWN_ROWCOUNT = 1,
                ERRORS = 2
            };

            // ADDING permits additions, FINISHED means that no entry is current (before the first
            // or after the last), and RETURNING that one is.
            enum AddState : int32_t
            {
                ADDING = 0,
                FINISHED = 1,
                RETURNING = 2
            };

            explicit BatchResult(size_t in_expectedEntries);
            ~BatchResult() override;

            void AddRowCount(bool in_isKnown, uint64_t in_rowCount);
            void AddErrors(std::vector<Support::ErrorException> in_errors);
            /// Ends the filling; reading starts before the first entry.
            void Finish();

            MoveResult MoveNext() override;
            bool GetCurrentRowCount(uint64_t& out_rowCount) const override;
            std::vector<Support::ErrorException> const& GetCurrentErrors() const override;

            /// "KNOWN_ROWCOUNT", "UNKNOWN_ROWCOUNT" or "ERRORS".
            static char const* ResultToString(EntryKind in_kind);

        private:
            // Kind and count in batch order; the count has a meaning for KNOWN_ROWCOUNT only and
            // is 0 otherwise.
            std::vector<std::pair<EntryKind, uint64_t>> m_results;
            // One list for each ERRORS entry, in the same order.
            std::vector<std::vector<Support::ErrorException>> m_errors;
            size_t m_resultItr;
            // Number of ERRORS entries before the current one, and so the index of its list if it
            // is an ERRORS entry itself.
            size_t m_errorItr;
            AddState m_addState;
        };
    }
}

#endif
