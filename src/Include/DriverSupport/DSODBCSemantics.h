#ifndef KADRO_DRIVERSUPPORT_DSODBCSEMANTICS_H
#define KADRO_DRIVERSUPPORT_DSODBCSEMANTICS_H

#include "Support/kadro_wstring.h"

namespace Kadro
{
    namespace DriverSupport
    {
        /// The common driver support's ODBC behaviour. So far only the driver-wide case rule;
        /// the behaviour hooks join it with the data store interface's semantics base.
        class DSODBCSemantics
        {
        public:
            /// The Turkish rules for i when the process locale's language is "tr" or "az", the
            /// ordinary case-insensitive rules otherwise.
            static Support::kadro_wstring::CaseInsensitiveBehaviour GetCaseInsensitiveBehaviourForDriver();
        };
    }
}

#endif
