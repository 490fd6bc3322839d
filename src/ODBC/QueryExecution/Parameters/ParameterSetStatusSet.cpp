// The status of each parameter set as the data store reports it, kept in the application's
// status array (or an internal one) with the counts behind the return code and rows processed.

#include "QueryExecution/Parameters/ParameterSetStatusSet.h"

#include "Connection/Connection.h"
#include "DAZ/CallbackException.h"
#include "DAZ/ODBCSemantics.h"
#include "Descriptor/AppDescriptor.h"
#include "Descriptor/ImplParamDescriptor.h"
#include "QueryExecution/Parameters/ParameterSets.h"
#include "Statement/Statement.h"
#include "Support/DiagState.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>

namespace Kadro
{
    namespace ODBC
    {
        using Support::kadro_wstring;

        // The null internal array and zero size must be in place before Restart, whose call to
        // EnsureInternalArray tests them to decide whether an array already exists.
        ParameterSetStatusSet::ParameterSetStatusSet(Statement& in_statement, DAZ::IQueryExecutor& in_executor,
                                                     ParameterSets const& in_paramSets) :
            m_internalArraySize(0),
            m_internalArray(nullptr), m_singleStatus(SQL_PARAM_UNUSED), m_statusArray(nullptr),
            m_paramSets(in_paramSets), m_highestSetSet(0), m_numSuccessfulSets(0), m_numUnusedSets(0)
        {
            Restart(in_statement, in_executor);
        }

        // Prepares for an execution: resets the counts, picks the array that receives the
        // statuses, then marks its entries unused. The counts cover GetNumParameterSets, while the
        // array spans GetTotalNumParameterSets, since its entries are indexed by application row.
        void ParameterSetStatusSet::Restart(Statement& in_statement, DAZ::IQueryExecutor& in_executor)
        {
            m_highestSetSet = 0;
            m_numSuccessfulSets = 0;
            m_numUnusedSets = m_paramSets.GetNumParameterSets();
            uint16_t* applicationArray =
                reinterpret_cast<uint16_t*>(in_statement.GetIPD()->GetHeader().GetArrayStatusPtr());
            uint16_t* operations = reinterpret_cast<uint16_t*>(in_statement.GetAPD()->GetHeader().GetArrayStatusPtr());
            uint64_t const total = m_paramSets.GetTotalNumParameterSets();
            bool keepInternal = false;
            Connection* connection = in_statement.GetParentConnection();
            if (nullptr != connection)
            {
                // The connection's semantics see both application arrays before one is chosen, and
                // by returning true can keep the statuses internal even when the application bound
                // a status array.
                keepInternal = connection->GetSemantics().HandleParameterSetStatuses(in_executor, applicationArray,
                                                                                     operations, total);
            }
            if ((nullptr == applicationArray) || keepInternal)
            {
                EnsureInternalArray();
                m_statusArray = m_internalArray;
            }
            else
            {
                m_statusArray = applicationArray;
            }
            if (0 != total)
            {
                KD_ASSERT(nullptr != m_statusArray);
                // The application's array may hold anything beforehand. SetStatus aborts on a
                // value it does not know and adjusts the counts from the previous entry, so the
                // entries must start out as unused, matching m_numUnusedSets.
                std::fill(m_statusArray, m_statusArray + total, static_cast<uint16_t>(SQL_PARAM_UNUSED));
            }
        }

        ParameterSetStatusSet::~ParameterSetStatusSet() {}

        void ParameterSetStatusSet::EnsureInternalArray()
        {
            uint64_t const total = m_paramSets.GetTotalNumParameterSets();
            // The size alone is not enough: it starts at 0, which would match an empty execution
            // while the array is still null. An array that is reused keeps its old entries;
            // Restart overwrites them.
            if (m_internalArray && (m_internalArraySize == total))
            {
                return;
            }
            // At least one entry so that the array exists even for an empty execution; one set,
            // the common case, needs no allocation.
            if (total <= 1)
            {
                m_internalStorage.reset();
                m_internalArray = &m_singleStatus;
            }
            else
            {
                m_internalStorage.reset(new uint16_t[total]);
                m_internalArray = m_internalStorage.get();
            }
            // With a total of 0 the maximum still covers one entry, so m_singleStatus is reset as
            // well.
            std::fill(m_internalArray, m_internalArray + std::max<uint64_t>(total, 1),
                      static_cast<uint16_t>(SQL_PARAM_UNUSED));
            m_internalArraySize = total;
        }

        // Turns a one-based status index into a zero-based array index. If the mapping answers
        // application set 3, the entry is m_statusArray[2].
        uint64_t ParameterSetStatusSet::MapToRow(uint64_t in_statusIndex) const
        {
            KD_ASSERT(0 != in_statusIndex);
            return m_paramSets.MapDAZIParameterSetToApplicationParameterSetStrict(in_statusIndex) - 1;
        }

        DAZ::DAZParamSetStatus ParameterSetStatusSet::GetStatus(uint64_t in_statusIndex)
        {
            switch (m_statusArray[MapToRow(in_statusIndex)])
            {
            case SQL_PARAM_SUCCESS:
                return DAZ::DAZ_PARAMSET_SUCCESS;
            case SQL_PARAM_SUCCESS_WITH_INFO:
                return DAZ::DAZ_PARAMSET_SUCCESS_WITH_INFO;
            case SQL_PARAM_UNUSED:
                return DAZ::DAZ_PARAMSET_UNUSED;
            case SQL_PARAM_DIAG_UNAVAILABLE:
                return DAZ::DAZ_PARAMSET_DIAG_UNAVAILABLE;
            case SQL_PARAM_ERROR:
                return DAZ::DAZ_PARAMSET_ERROR;
            default:
                KDTHROW(DAZ::CallbackException(Support::ODBC_ERROR, kadro_wstring("InvalidExecStatusCode"), -1, -1));
            }
        }

        void ParameterSetStatusSet::SetStatus(uint64_t in_statusIndex, DAZ::DAZParamSetStatus in_status)
        {
            // Takes success and error as the two ends of the enum's range. The switch below has no
            // default, so a value outside it must be stopped here.
            if ((in_status < DAZ::DAZ_PARAMSET_SUCCESS) || (in_status > DAZ::DAZ_PARAMSET_ERROR))
            {
                KDTHROW(DAZ::CallbackException(Support::ODBC_ERROR, kadro_wstring("InvalidExecStatusCode"), -1, -1));
            }
            uint64_t const row = MapToRow(in_statusIndex);
            uint16_t const before = m_statusArray[row];
            // Unavailable diagnostics count as success, so AnyFailed does not report such a set as
            // failed.
            bool const wasSuccess = (SQL_PARAM_SUCCESS == before) || (SQL_PARAM_SUCCESS_WITH_INFO == before) ||
                                    (SQL_PARAM_DIAG_UNAVAILABLE == before);
            bool const wasUnused = (SQL_PARAM_UNUSED == before);
            if (!wasSuccess && !wasUnused && (SQL_PARAM_ERROR != before))
            {
                KD_ABORT("Should never happen.");
            }
            if (SQL_PARAM_ERROR == before)
            {
                // An error is final.
                return;
            }
            uint16_t after = before;
            switch (in_status)
            {
            case DAZ::DAZ_PARAMSET_SUCCESS:
                // Plain success never replaces success with info, so a warning already recorded
                // for the set is kept: after stays equal to before and the method returns early.
                if (SQL_PARAM_DIAG_UNAVAILABLE == before || wasUnused)
                {
                    after = SQL_PARAM_SUCCESS;
                }
                break;
            case DAZ::DAZ_PARAMSET_SUCCESS_WITH_INFO:
                if (SQL_PARAM_SUCCESS_WITH_INFO != before)
                {
                    after = SQL_PARAM_SUCCESS_WITH_INFO;
                }
                break;
            case DAZ::DAZ_PARAMSET_UNUSED:
                // A set that had succeeded can be taken back to unused; only an error cannot be
                // undone.
                after = SQL_PARAM_UNUSED;
                break;
            case DAZ::DAZ_PARAMSET_DIAG_UNAVAILABLE:
                after = SQL_PARAM_DIAG_UNAVAILABLE;
                break;
            case DAZ::DAZ_PARAMSET_ERROR:
                after = SQL_PARAM_ERROR;
                break;
            }
            if (after == before)
            {
                return;
            }
            bool const isSuccess = (SQL_PARAM_SUCCESS == after) || (SQL_PARAM_SUCCESS_WITH_INFO == after) ||
                                   (SQL_PARAM_DIAG_UNAVAILABLE == after);
            bool const isUnused = (SQL_PARAM_UNUSED == after);
            // The counts move by the difference between the old and new state. An error belongs to
            // neither count, so going from unused to error lowers m_numUnusedSets and raises
            // nothing, and that gap is what AnyFailed detects.
            if (wasSuccess && !isSuccess)
            {
                KD_ASSERT(0 != m_numSuccessfulSets);
                --m_numSuccessfulSets;
            }
            if (wasUnused && !isUnused)
            {
                KD_ASSERT(0 != m_numUnusedSets);
                --m_numUnusedSets;
            }
            if (!wasSuccess && isSuccess)
            {
                ++m_numSuccessfulSets;
            }
            if (!wasUnused && isUnused)
            {
                ++m_numUnusedSets;
            }
            KD_ASSERT(m_numUnusedSets + m_numSuccessfulSets <= m_paramSets.GetNumParameterSets());
            m_statusArray[row] = after;

            if (wasUnused)
            {
                // Only a set leaving the unused state can raise the mark; a change between used
                // states leaves the same row in use. The mark is a zero-based row, and 0 also
                // stands for no row set yet.
                m_highestSetSet = std::max(m_highestSetSet, row);
            }
            else if (isUnused)
            {
                uint64_t const paramSetIndexBaseZero = row;
                KD_ASSERT(paramSetIndexBaseZero <= m_highestSetSet);
                // Only giving up the highest row moves the mark, which then falls to the next used
                // row below. With rows 0, 2 and 5 in use, releasing 5 passes 4 and 3 and stops at
                // 2.
                if ((paramSetIndexBaseZero == m_highestSetSet) && (0 != paramSetIndexBaseZero))
                {
                    uint64_t j = paramSetIndexBaseZero - 1;
                    // Stopping at 0 keeps the unsigned index from wrapping; row 0 is accepted
                    // without looking at its status.
                    while ((0 != j) && (SQL_PARAM_UNUSED == m_statusArray[j]))
                    {
                        --j;
                    }
                    m_highestSetSet = j;
                }
            }
        }

        uint64_t ParameterSetStatusSet::GetStatusSetCount() const
        {
            return m_paramSets.GetNumParameterSets();
        }

        bool ParameterSetStatusSet::IsEmpty()
        {
            return 0 == m_paramSets.GetNumParameterSets();
        }

        bool ParameterSetStatusSet::AnyFailed() const
        {
            // Sets in neither count are errors. Of 3 sets with 2 successful, 0 unused and 1
            // failed, 2 + 0 < 3 gives true; sets not yet run count as unused and do not look like
            // failures.
            return m_numSuccessfulSets + m_numUnusedSets < m_paramSets.GetNumParameterSets();
        }

        // Counts rows from the start of the application's array, including those between chunks.
        // With 10 rows and a last chunk at offset 4 with count 3, last is 6: a highest row of 3
        // gives 4, an error in row 6 gives 7, and any other status there gives all 10.
        uint64_t ParameterSetStatusSet::GetParamsProcessed() const
        {
            ParameterSets::Chunks const chunks = m_paramSets.GetChunks();
            if (chunks.empty())
            {
                return m_paramSets.GetTotalNumParameterSets();
            }
            // Zero-based row of the final set to run. This relies on the last chunk having a count
            // of at least 1.
            uint64_t const last = chunks.back().StartOffset + chunks.back().Count - 1;
            if (m_highestSetSet != last)
            {
                return m_highestSetSet + 1;
            }
            if (SQL_PARAM_ERROR == m_statusArray[last])
            {
                // Execution ended on the failing row, so the rows after the last chunk are not
                // added.
                return last + 1;
            }
            return m_paramSets.GetTotalNumParameterSets();
        }

        // Follows a change of the status pointer in the descriptor. Only m_statusArray moves: no
        // entries are copied and the counts stay as they are, so later SetStatus calls read the
        // previous status from the newly chosen array.
        void ParameterSetStatusSet::UpdateStatusArrayPtr(ImplParamDescriptor& in_ipd)
        {
            uint16_t* applicationArray = reinterpret_cast<uint16_t*>(in_ipd.GetHeader().GetArrayStatusPtr());
            if (nullptr != applicationArray)
            {
                m_statusArray = applicationArray;
                return;
            }
            if (!m_internalArray)
            {
                // The internal array does not exist yet if the application's array has been used
                // so far; it is created with its entries unused.
                EnsureInternalArray();
            }
            m_statusArray = m_internalArray;
        }
    }
}
