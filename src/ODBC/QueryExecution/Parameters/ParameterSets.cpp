// Runs of non-ignored parameter rows and the mappings between the application's rows and the
// data store's set numbers.

#include "QueryExecution/Parameters/ParameterSets.h"

#include "Descriptor/AppDescriptor.h"
#include "Support/KadroAssert.h"
#include "Tools/KadroTrace.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>

namespace Kadro
{
    namespace ODBC
    {
        // Without parameters the APD's array size is not consulted: the total is 1 and
        // CreateChunks makes one run of one set. With parameters the total counts every row, while
        // m_numParameterSets counts only those left after the ignored ones.
        ParameterSets::ParameterSets(AppDescriptor& in_apd, bool in_hasParameters) :
            m_single{0, 0, 0}, m_numChunks(0),
            m_totalNumParameterSets(in_hasParameters ? in_apd.GetHeader().GetArraySize() : 1), m_numParameterSets(0),
            m_cachedChunk(0)
        {
            CreateChunks(in_apd, in_hasParameters);
            // The last run's DAZOffset plus its Count is the number of non-ignored rows. With rows
            // 2 and 3 of 7 ignored the runs are {0, 2, 0} and {4, 3, 2}, giving 2 + 3 = 5. When
            // there is no run, back() would have nothing to refer to, so the count stays 0.
            if (0 != m_numChunks)
            {
                m_numParameterSets = GetChunks().back().DAZOffset + GetChunks().back().Count;
            }
        }

        // Repeats the constructor's steps on the existing object. m_single needs no clearing,
        // because with m_numChunks at 0 the next AddChunk overwrites it.
        void ParameterSets::Rebuild(AppDescriptor& in_apd, bool in_hasParameters)
        {
            m_chunks.clear();
            m_numChunks = 0;
            m_totalNumParameterSets = in_hasParameters ? in_apd.GetHeader().GetArraySize() : 1;
            m_numParameterSets = 0;
            // The cached index may lie past the end of the new runs, and the lookups use it
            // without a range check.
            m_cachedChunk = 0;
            CreateChunks(in_apd, in_hasParameters);
            if (0 != m_numChunks)
            {
                m_numParameterSets = GetChunks().back().DAZOffset + GetChunks().back().Count;
            }
        }

        // The runs are copied by value and FirstChunk works out its address from this object, so
        // the copy never points into the original. The cache simply starts at the first run.
        ParameterSets::ParameterSets(ParameterSets const& in_other) :
            IParameterSetMapper(), m_single(in_other.m_single), m_chunks(in_other.m_chunks),
            m_numChunks(in_other.m_numChunks), m_totalNumParameterSets(in_other.m_totalNumParameterSets),
            m_numParameterSets(in_other.m_numParameterSets), m_cachedChunk(0)
        {
        }

        // The first run goes to m_single alone. The second moves it into m_chunks ahead of itself,
        // so that from two runs on the vector holds them all, contiguous and in order, as
        // FirstChunk and the binary searches expect.
        void ParameterSets::AddChunk(ParamSetChunk const& in_chunk)
        {
            if (0 == m_numChunks)
            {
                m_single = in_chunk;
            }
            else
            {
                if (1 == m_numChunks)
                {
                    m_chunks.push_back(m_single);
                }
                m_chunks.push_back(in_chunk);
            }
            ++m_numChunks;
        }

        void ParameterSets::CreateChunks(AppDescriptor& in_apd, bool in_hasParameters)
        {
            if (!in_hasParameters)
            {
                AddChunk(ParamSetChunk{0, 1, 0});
                return;
            }
            uint64_t const rows = in_apd.GetHeader().GetArraySize();
            // An array size of 0 leaves no run at all, so both the data store's count and the
            // total are 0.
            if (0 == rows)
            {
                return;
            }
            uint16_t const* operations = reinterpret_cast<uint16_t const*>(in_apd.GetHeader().GetArrayStatusPtr());
            // Without an operation array no row can be ignored, so all rows form one run.
            if (nullptr == operations)
            {
                AddChunk(ParamSetChunk{0, rows, 0});
                return;
            }
            // One pass over the operation array: start is where the open run began, and sum is the
            // number of non-ignored rows in the runs already closed, which becomes the next run's
            // DAZOffset.
            bool open = false;
            uint64_t start = 0;
            uint64_t sum = 0;
            for (uint64_t i = 0; i < rows; ++i)
            {
                if (SQL_PARAM_IGNORE == operations[i])
                {
                    if (open)
                    {
                        KD_ASSERT(i > start);
                        AddChunk(ParamSetChunk{start, i - start, sum});
                        sum += i - start;
                        open = false;
                    }
                }
                else if (!open)
                {
                    open = true;
                    start = i;
                }
            }
            // A run that reaches the last row meets no ignored row to close it, so it is closed
            // here.
            if (open)
            {
                AddChunk(ParamSetChunk{start, rows - start, sum});
            }
        }

        // Callers check the set number against m_numParameterSets first, so at least one run
        // exists and the index lies in one of them. Sets are mostly asked for in sequence, which
        // the cached run answers without a search.
        ParameterSets::ParamSetChunk const& ParameterSets::FindChunkForDAZIndex(uint64_t in_dazIndex) const
        {
            ParamSetChunk const* const chunks = FirstChunk();
            ParamSetChunk const& cached = chunks[m_cachedChunk];
            if ((cached.DAZOffset <= in_dazIndex) && (in_dazIndex < cached.DAZOffset + cached.Count))
            {
                return cached;
            }
            // Finds the first run that starts beyond the index; the one before it holds the index.
            // For index 3 and DAZOffsets 0 and 2 the search ends past the last run, and stepping
            // back gives the run with offset 2.
            ParamSetChunk const* found = std::upper_bound(chunks, chunks + m_numChunks, in_dazIndex,
                                                          [](uint64_t in_index, ParamSetChunk const& in_chunk)
                                                          { return in_index < in_chunk.DAZOffset; });
            KD_ASSERT(found != chunks);
            --found;
            m_cachedChunk = static_cast<size_t>(found - chunks);
            return *found;
        }

        int64_t ParameterSets::MapDAZIParameterSetToApplicationParameterSet(int64_t in_parameterSet) const
        {
            // Zero and negative numbers name no set, so they pass through as they came.
            if (in_parameterSet <= 0)
            {
                return in_parameterSet;
            }
            if (static_cast<uint64_t>(in_parameterSet) > m_numParameterSets)
            {
                KD_TRACE(1, "Invalid DAZI paramset %zd, only %zu non-ignored paramsets in total.",
                         static_cast<ssize_t>(in_parameterSet), static_cast<size_t>(m_numParameterSets));
                return SQL_ROW_NUMBER_UNKNOWN;
            }
            ParamSetChunk const& chunk = FindChunkForDAZIndex(static_cast<uint64_t>(in_parameterSet) - 1);
            // Both numbers count from 1, so only the run's shift is added: set 4 in the run {4, 3,
            // 2} is row 4 + 4 - 2 = 6.
            return static_cast<int64_t>(static_cast<uint64_t>(in_parameterSet) + chunk.StartOffset - chunk.DAZOffset);
        }

        uint64_t ParameterSets::MapDAZIParameterSetToApplicationParameterSetStrict(uint64_t in_parameterSet) const
        {
            if ((0 == in_parameterSet) || (in_parameterSet > m_numParameterSets))
            {
                KD_ABORT("Invalid row %zu passed in (must be in [1, %zu])", static_cast<size_t>(in_parameterSet),
                         static_cast<size_t>(m_numParameterSets));
            }
            ParamSetChunk const& chunk = FindChunkForDAZIndex(in_parameterSet - 1);
            return in_parameterSet + chunk.StartOffset - chunk.DAZOffset;
        }

        uint64_t ParameterSets::MapApplicationParameterSetToDAZIParameterSet(uint64_t in_physicalIndex) const
        {
            KD_ASSERT(in_physicalIndex < GetTotalNumParameterSets());
            ParamSetChunk const* chunk = nullptr;
            if (0 != m_numChunks)
            {
                ParamSetChunk const* const chunks = FirstChunk();
                ParamSetChunk const& cached = chunks[m_cachedChunk];
                if ((cached.StartOffset <= in_physicalIndex) && (in_physicalIndex < cached.StartOffset + cached.Count))
                {
                    chunk = &cached;
                }
                else
                {
                    ParamSetChunk const* found = std::upper_bound(chunks, chunks + m_numChunks, in_physicalIndex,
                                                                  [](uint64_t in_index, ParamSetChunk const& in_chunk)
                                                                  { return in_index < in_chunk.StartOffset; });
                    // No run starts at or before the row when the leading rows are ignored; chunk
                    // then stays null and the check below rejects the row.
                    if (found != chunks)
                    {
                        --found;
                        m_cachedChunk = static_cast<size_t>(found - chunks);
                        chunk = found;
                    }
                }
            }
            // The run found may end before the row, which then lies in a gap: row 2 finds {0, 2,
            // 0} but is not below 0 + 2.
            if ((nullptr == chunk) || (in_physicalIndex >= chunk->StartOffset + chunk->Count))
            {
                KD_ABORT("Ignored parameter set index %zu passed in.", static_cast<size_t>(in_physicalIndex));
            }
            // The inverse of the mapping above, with 1 added because rows come in from 0: row 5 in
            // {4, 3, 2} gives 5 - 4 + 2 + 1 = 4.
            return in_physicalIndex - chunk->StartOffset + chunk->DAZOffset + 1;
        }

        // Iterator

        ParameterSets::Iterator::Iterator(ParameterSets const& in_sets, bool in_takeFirst) :
            m_numParameterSets(in_sets.m_numParameterSets), m_end(in_sets.GetChunks().end()),
            m_current(in_sets.GetChunks().begin()), m_position(0)
        {
            if (in_takeFirst)
            {
                bool const taken = GetNextParameterSet();
                if (!taken)
                {
                    KD_ABORT("Assertion Failed: %s", "GetNextParameterSet(unused)");
                }
            }
        }

        bool ParameterSets::Iterator::GetNextParameterSet()
        {
            if (m_current == m_end)
            {
                return false;
            }
            // m_position counts the sets taken from the current run, so a used-up run is left only
            // when a further set is asked for. Until then GetCurrentRow still refers to the last
            // set taken.
            while (m_position >= m_current->Count)
            {
                ++m_current;
                m_position = 0;
                if (m_current == m_end)
                {
                    return false;
                }
            }
            ++m_position;
            return true;
        }

        // Valid only after a successful GetNextParameterSet. The position is already 1 for a run's
        // first set, which makes the result count from 1: the first set of a run starting at 4 is
        // row 5.
        uint64_t ParameterSets::Iterator::GetCurrentRow() const
        {
            return m_current->StartOffset + m_position;
        }
    }
}
