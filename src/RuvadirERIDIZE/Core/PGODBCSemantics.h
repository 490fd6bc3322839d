#ifndef KADRO_RUVADIRERIDIZE_CORE_PGODBCSEMANTICS_H
#define KADRO_RUVADIRERIDIZE_CORE_PGODBCSEMANTICS_H

#include "DriverSupport/DSODBCSemantics.h"

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        /// The driver's ODBC behaviour: the common one, except that a null catalog argument of a
        /// catalog function filters nothing.
        class PGODBCSemantics : public DriverSupport::DSODBCSemantics
        {
        public:
            ~PGODBCSemantics() override;

            /// The null string for every catalog function: no catalog filter.
            Support::kadro_wstring GetFilterForNullCatalog(DAZ::DAZMetadataTableID in_table,
                                                           DAZ::IStatement& in_statement) override;
        };
    }
}

#endif
