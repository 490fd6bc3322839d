/*
 * Provides the parameter data for a query without parameters: one empty parameter set and one
 * status slot for it. An executor can thus run its usual loop over parameter sets exactly once. An
 * iterator cannot be rewound, so inputs and outputs each need their own.
 */
#include "EmptyParameterSets.h"

#include "Support/KadroAssert.h"

namespace Kadro
{
    namespace DAZ
    {
        void EmptyParameterSet::GetParamSources(std::vector<IParameterSource*>& out_sources)
        {
            // Drops whatever the caller's vector held, so old pointers are not taken for sources
            // of this set.
            out_sources.clear();
        }

        uint16_t EmptyParameterSet::GetTotalNumParams()
        {
            return 0;
        }

        EmptyParamSetIter::EmptyParamSetIter() : m_done(false) {}

        bool EmptyParamSetIter::Next()
        {
            if (m_done)
            {
                return false;
            }
            m_done = true;
            return true;
        }

        IParameterSet* EmptyParamSetIter::GetParameterSet()
        {
            // The iterator is itself the parameter set, so the pointer is valid only as long as
            // the iterator and must not be deleted.
            return this;
        }

        uint64_t EmptyParamSetIter::GetParameterSetIndex()
        {
            return 1;
        }

        uint64_t EmptyParamSetIter::GetParameterSetCount()
        {
            return 1;
        }

        bool EmptyParamSetIter::IsEmpty()
        {
            // The one set counts although it has no parameters.
            return false;
        }

        EmptyParamSetStatusSet::EmptyParamSetStatusSet() : m_status(DAZ_PARAMSET_UNUSED) {}

        DAZParamSetStatus EmptyParamSetStatusSet::GetStatus(uint64_t in_statusIndex)
        {
            KD_ASSERT(in_statusIndex == 1);
            return m_status;
        }

        void EmptyParamSetStatusSet::SetStatus(uint64_t in_statusIndex, DAZParamSetStatus in_status)
        {
            KD_ASSERT(in_statusIndex == 1);
            m_status = in_status;
        }

        uint64_t EmptyParamSetStatusSet::GetStatusSetCount() const
        {
            return 1;
        }

        bool EmptyParamSetStatusSet::IsEmpty()
        {
            return false;
        }
    }
}
