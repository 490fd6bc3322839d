#ifndef KADRO_ODBC_QUERYEXECUTION_PARAMETERS_PARAMETERSETSTATUSSET_H
#define KADRO_ODBC_QUERYEXECUTION_PARAMETERS_PARAMETERSETSTATUSSET_H

// The outcome of each parameter set, written into the application's status array (or an
// internal one), with the counts that decide the execution's return code and rows processed.

#include "DAZ/IParameterSetStatusSet.h"

#include <cstdint>
#include <memory>

namespace Kadro
{
    namespace DAZ
    {
        class IQueryExecutor;
    }

    namespace ODBC
    {
        class ImplParamDescriptor;
        class ParameterSets;
        class Statement;

        class ParameterSetStatusSet : public DAZ::IParameterSetStatusSet
        {
        public:
            ParameterSetStatusSet(Statement& in_statement, DAZ::IQueryExecutor& in_executor,
                                  ParameterSets const& in_paramSets);
            ~ParameterSetStatusSet() override;

            /// The internal array may point into the object.
            ParameterSetStatusSet(ParameterSetStatusSet const&) = delete;
            ParameterSetStatusSet& operator=(ParameterSetStatusSet const&) = delete;

            /// Starts over for a later execution over the same parameter sets (rebuilt in place):
            /// the status array is looked up and filled anew, the counts cleared.
            void Restart(Statement& in_statement, DAZ::IQueryExecutor& in_executor);

            /// By data-store set number, from 1.
            DAZ::DAZParamSetStatus GetStatus(uint64_t in_statusIndex) override;
            void SetStatus(uint64_t in_statusIndex, DAZ::DAZParamSetStatus in_status) override;
            uint64_t GetStatusSetCount() const override;
            bool IsEmpty() override;

            /// The value for SQL_ATTR_PARAMS_PROCESSED_PTR.
            uint64_t GetParamsProcessed() const;
            bool AnySucceeded() const { return 0 != m_numSuccessfulSets; }
            bool AnyFailed() const;
            /// Follows the IPD's status array pointer; the internal array when it is null.
            void UpdateStatusArrayPtr(ImplParamDescriptor& in_ipd);

            ParameterSets const& GetParameterSets() const { return m_paramSets; }
            /// The array in use: the application's or the internal one.
            uint16_t const* GetStatusArray() const { return m_statusArray; }

        private:
            void EnsureInternalArray();
            uint64_t MapToRow(uint64_t in_statusIndex) const;

            uint64_t m_internalArraySize;
            /// The internal array: m_singleStatus for one set (or none), else m_internalStorage.
            uint16_t* m_internalArray;
            std::unique_ptr<uint16_t[]> m_internalStorage;
            uint16_t m_singleStatus;
            uint16_t* m_statusArray;
            ParameterSets const& m_paramSets;
            uint64_t m_highestSetSet;
            uint64_t m_numSuccessfulSets;
            uint64_t m_numUnusedSets;
        };
    }
}

#endif
