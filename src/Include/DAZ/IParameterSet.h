#ifndef KADRO_DAZ_IPARAMETERSET_H
#define KADRO_DAZ_IPARAMETERSET_H

#include <cstdint>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        /// One parameter as the data store sees it; its operations come with the ODBC layer's
        /// parameter sources.
        class IParameterSource;

        /// The parameters of one parameter set; implemented by the ODBC layer.
        class IParameterSet
        {
        public:
            virtual ~IParameterSet() {}

            /// Replaces the contents of the vector with the set's sources, in parameter order; the
            /// sources stay owned by the set.
            virtual void GetParamSources(std::vector<IParameterSource*>& out_sources) = 0;
            virtual uint16_t GetTotalNumParams() = 0;
        };

        /// Walks the parameter sets of one execution; implemented by the ODBC layer.
        class IParameterSetIter
        {
        public:
            virtual ~IParameterSetIter() {}

            /// Moves to the next set; false at the end.
            virtual bool Next() = 0;
            /// The current set, not owned.
            virtual IParameterSet* GetParameterSet() = 0;
            /// The current set's number, from 1.
            virtual uint64_t GetParameterSetIndex() = 0;
            virtual uint64_t GetParameterSetCount() = 0;
            virtual bool IsEmpty() = 0;
        };
    }
}

#endif
