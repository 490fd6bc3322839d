#ifndef KADRO_ODBC_QUERYEXECUTION_PARAMETERS_PARAMETERSETS_H
#define KADRO_ODBC_QUERYEXECUTION_PARAMETERS_PARAMETERSETS_H

// The application's parameter rows cut into runs of rows that are not SQL_PARAM_IGNORE. The data
// store numbers only those rows, from 1 without gaps; this maps between the two numberings.

#include "Diagnostics/IParameterSetMapper.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Kadro
{
    namespace ODBC
    {
        class AppDescriptor;

        class ParameterSets : public IParameterSetMapper
        {
        public:
            /// One run of consecutive non-ignored rows.
            struct ParamSetChunk
            {
                /// Application row of the first row, from 0.
                uint64_t StartOffset;
                uint64_t Count;
                /// Non-ignored rows before the run.
                uint64_t DAZOffset;
            };

            /// Walks the non-ignored rows in order.
            class Iterator
            {
            public:
                /// With in_takeFirst the first set is taken at once (there must be one).
                Iterator(ParameterSets const& in_sets, bool in_takeFirst);

                /// Takes the next set; false when there is none.
                bool GetNextParameterSet();
                /// The application row (from 1) of the set taken last.
                uint64_t GetCurrentRow() const;
                uint64_t GetNumParameterSets() const { return m_numParameterSets; }

            private:
                uint64_t m_numParameterSets;
                ParamSetChunk const* m_end;
                ParamSetChunk const* m_current;
                uint64_t m_position;
            };

            /// in_hasParameters false: a single set, whatever the APD says.
            ParameterSets(AppDescriptor& in_apd, bool in_hasParameters);
            ParameterSets(ParameterSets const& in_other);
            ParameterSets& operator=(ParameterSets const&) = delete;

            /// Cut anew from the APD for a later execution, in place: whoever holds a reference
            /// keeps it, and iterators over the old runs are to be made again.
            void Rebuild(AppDescriptor& in_apd, bool in_hasParameters);

            /// Every row, ignored ones included.
            uint64_t GetTotalNumParameterSets() const { return m_totalNumParameterSets; }
            /// The rows the data store sees.
            uint64_t GetNumParameterSets() const { return m_numParameterSets; }
            /// The runs in order.
            struct Chunks
            {
                ParamSetChunk const* first;
                ParamSetChunk const* last;

                ParamSetChunk const* begin() const { return first; }
                ParamSetChunk const* end() const { return last; }
                bool empty() const { return first == last; }
                ParamSetChunk const& back() const { return *(last - 1); }
            };
            Chunks GetChunks() const { return Chunks{FirstChunk(), FirstChunk() + m_numChunks}; }

            /// Data-store set number to application row (from 1); 0 or less unchanged, beyond the
            /// sets -2.
            int64_t MapDAZIParameterSetToApplicationParameterSet(int64_t in_parameterSet) const override;
            /// The same for a number that must be a data-store set.
            uint64_t MapDAZIParameterSetToApplicationParameterSetStrict(uint64_t in_parameterSet) const;
            /// Application row (from 0, not ignored) to data-store set number (from 1).
            uint64_t MapApplicationParameterSetToDAZIParameterSet(uint64_t in_physicalIndex) const;

        private:
            void CreateChunks(AppDescriptor& in_apd, bool in_hasParameters);
            void AddChunk(ParamSetChunk const& in_chunk);
            ParamSetChunk const* FirstChunk() const { return (1 == m_numChunks) ? &m_single : m_chunks.data(); }
            /// The chunk whose data-store range holds the 0-based set in_dazIndex.
            ParamSetChunk const& FindChunkForDAZIndex(uint64_t in_dazIndex) const;

            /// The only run, the common case, held without an allocation.
            ParamSetChunk m_single;
            /// Every run when there are several.
            std::vector<ParamSetChunk> m_chunks;
            size_t m_numChunks;
            uint64_t m_totalNumParameterSets;
            uint64_t m_numParameterSets;
            mutable size_t m_cachedChunk;
        };
    }
}

#endif
