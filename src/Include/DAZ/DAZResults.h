#ifndef KADRO_DAZ_DAZRESULTS_H
#define KADRO_DAZ_DAZRESULTS_H

#include "DAZ/IResults.h"

#include <cstdint>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        /// The owning list of results. It starts empty at position 0, so the first result added
        /// is the current one; Next walks to one place past the last, where it stays until Reset
        /// or Clear.
        class DAZResults : public IResults
        {
        public:
            /// One result and the number of the parameter set it came from (0: none); owns the result.
            class Record
            {
            public:
                /// in_result must not be null (internal check).
                Record(IResult* in_result, uint64_t in_parameterSet);
                ~Record();

                Record(Record const&) = delete;
                Record& operator=(Record const&) = delete;

                IResult* GetResult() const { return m_result; }
                uint64_t GetParameterSet() const { return m_parameterSet; }

            private:
                IResult* m_result;
                uint64_t m_parameterSet;
            };

            DAZResults();
            ~DAZResults() override;

            DAZResults(DAZResults const&) = delete;
            DAZResults& operator=(DAZResults const&) = delete;

            IResult* GetCurrentResult() override;
            bool GetSourceParameterSet(uint64_t& out_index) const override;
            uint64_t GetResultsCount() override;
            bool Next() override;
            void Reset() override;

            /// Appends and takes ownership (parameter set 0); a result that cannot be appended is
            /// deleted and the failure propagates. in_result must not be null (internal check).
            void AddResult(IResult* in_result);

            /// Deletes every result and returns to position 0.
            void Clear();
            /// Takes the result of a list of one out, undeleted, for the caller to own, and returns to
            /// position 0; null, and nothing changed, when the list holds another number of results.
            IResult* TakeOnlyResult();

        private:
            struct Entry
            {
                IResult* result;
                uint64_t parameterSet;
            };

            Entry const& At(uint64_t in_index) const { return (0 == in_index) ? m_first : m_more[in_index - 1]; }

            // Most statements have one result: it is kept here, the rest in m_more.
            Entry m_first;
            std::vector<Entry> m_more;
            uint64_t m_count;
            uint64_t m_current;
        };
    }
}

#endif
