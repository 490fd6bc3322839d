#ifndef KADRO_DAZ_STATEMENT_EMPTYPARAMETERSETS_H
#define KADRO_DAZ_STATEMENT_EMPTYPARAMETERSETS_H

#include "DAZ/IParameterSet.h"
#include "DAZ/IParameterSetStatusSet.h"

namespace Kadro
{
    namespace DAZ
    {
        /// A parameter set without parameters.
        class EmptyParameterSet : public IParameterSet
        {
        public:
            void GetParamSources(std::vector<IParameterSource*>& out_sources) override;
            uint16_t GetTotalNumParams() override;
        };

        /// One parameter set (number 1) without parameters.
        class EmptyParamSetIter : public EmptyParameterSet, public IParameterSetIter
        {
        public:
            EmptyParamSetIter();

            /// True the first time, false afterwards.
            bool Next() override;
            IParameterSet* GetParameterSet() override;
            uint64_t GetParameterSetIndex() override;
            uint64_t GetParameterSetCount() override;
            bool IsEmpty() override;

        private:
            bool m_done;
        };

        /// The status of the one parameter set, DAZ_PARAMSET_UNUSED until set. Only index 1 exists.
        class EmptyParamSetStatusSet : public IParameterSetStatusSet
        {
        public:
            EmptyParamSetStatusSet();

            DAZParamSetStatus GetStatus(uint64_t in_statusIndex) override;
            void SetStatus(uint64_t in_statusIndex, DAZParamSetStatus in_status) override;
            uint64_t GetStatusSetCount() const override;
            bool IsEmpty() override;

        private:
            DAZParamSetStatus m_status;
        };
    }
}

#endif
