#ifndef KADRO_DAZ_IPARAMETERSETSTATUSSET_H
#define KADRO_DAZ_IPARAMETERSETSTATUSSET_H

#include <cstdint>

namespace Kadro
{
    namespace DAZ
    {
        /// What became of one parameter set.
        enum DAZParamSetStatus : int32_t
        {
            DAZ_PARAMSET_SUCCESS = 0,
            DAZ_PARAMSET_SUCCESS_WITH_INFO = 1,
            DAZ_PARAMSET_UNUSED = 2,
            DAZ_PARAMSET_DIAG_UNAVAILABLE = 3,
            DAZ_PARAMSET_ERROR = 4
        };

        /// The statuses of the parameter sets of one execution, by set number from 1; implemented
        /// by the ODBC layer.
        class IParameterSetStatusSet
        {
        public:
            virtual ~IParameterSetStatusSet() {}

            virtual DAZParamSetStatus GetStatus(uint64_t in_statusIndex) = 0;
            virtual void SetStatus(uint64_t in_statusIndex, DAZParamSetStatus in_status) = 0;
            virtual uint64_t GetStatusSetCount() const = 0;
            virtual bool IsEmpty() = 0;
        };
    }
}

#endif
