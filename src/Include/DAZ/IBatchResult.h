#ifndef KADRO_DAZ_IBATCHRESULT_H
#define KADRO_DAZ_IBATCHRESULT_H

#include "Support/ErrorException.h"

#include <cstdint>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        /// What each statement of a batch gave: a row count, or the errors it posted. Read by
        /// calling MoveNext until it answers BATCH_END.
        class IBatchResult
        {
        public:
            enum MoveResult : int32_t
            {
                /// The current entry has a row count (which may be unknown).
                BATCH_ROW_COUNT = 0,
                /// The current entry has errors.
                BATCH_ERRORS = 1,
                /// No further entry.
                BATCH_END = 2
            };

            virtual ~IBatchResult() {}

            virtual MoveResult MoveNext() = 0;

            /// True with the count after BATCH_ROW_COUNT; false when the count is unknown.
            virtual bool GetCurrentRowCount(uint64_t& out_rowCount) const = 0;

            /// The errors after BATCH_ERRORS, in the order they were posted; empty for a row count.
            virtual std::vector<Support::ErrorException> const& GetCurrentErrors() const = 0;
        };
    }
}

#endif
