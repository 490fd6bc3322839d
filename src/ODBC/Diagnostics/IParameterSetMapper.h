#ifndef KADRO_ODBC_DIAGNOSTICS_IPARAMETERSETMAPPER_H
#define KADRO_ODBC_DIAGNOSTICS_IPARAMETERSETMAPPER_H

#include <cstdint>

namespace Kadro
{
    namespace ODBC
    {
        /// Turns the data store's parameter-set numbers into the application's row numbers while a
        /// statement's diagnostics are posted during an execution (the statement's parameter sets
        /// implement it; ignored rows are skipped by the data store's numbering).
        class IParameterSetMapper
        {
        public:
            virtual ~IParameterSetMapper() {}

            /// Numbers of 0 or less unchanged; a number beyond the non-ignored sets gives -2.
            virtual int64_t MapDAZIParameterSetToApplicationParameterSet(int64_t in_parameterSet) const = 0;
        };
    }
}

#endif
