#ifndef KADRO_DAZ_IRESULTS_H
#define KADRO_DAZ_IRESULTS_H

#include <cstdint>

namespace Kadro
{
    namespace DAZ
    {
        class IResult;

        /// The ordered results of one execution with a current position. Owns its results.
        class IResults
        {
        public:
            virtual ~IResults() {}

            /// The result at the current position; null past the last.
            virtual IResult* GetCurrentResult() = 0;

            /// True, with its number, when the current result belongs to a known parameter set.
            virtual bool GetSourceParameterSet(uint64_t& out_index) const;

            /// The number of results, whole (never cut to 16 bits).
            virtual uint64_t GetResultsCount() = 0;

            /// Moves to the following result; true when one stands there.
            virtual bool Next() = 0;

            /// Back to the first result.
            virtual void Reset() = 0;
        };
    }
}

#endif
