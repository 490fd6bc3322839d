#ifndef KADRO_DRIVERSUPPORT_DSODBCSEMANTICS_H
#define KADRO_DRIVERSUPPORT_DSODBCSEMANTICS_H

#include "DAZ/ODBCSemantics.h"
#include "Support/kadro_wstring.h"

namespace Kadro
{
    namespace DriverSupport
    {
        /// The common driver support's ODBC behaviour: the driver-wide case rule for connection
        /// settings and fake transactions while a connection ignores transactions. Keeps no state.
        class DSODBCSemantics : public DAZ::ODBCSemantics
        {
        public:
            ~DSODBCSemantics() override;

            /// The driver-wide rule, whatever the connection.
            Support::kadro_wstring::CaseInsensitiveBehaviour
            GetCaseInsensitiveBehaviourForConnSettings(DAZ::IConnection& in_connection) override;

            /// The connection's IsTransactionIgnored when it is a common connection, else false.
            bool AllowFakeTransactions(DAZ::IConnection& in_connection) override;

            /// The Turkish rules for i when the process locale's language is "tr" or "az", the
            /// ordinary case-insensitive rules otherwise.
            static Support::kadro_wstring::CaseInsensitiveBehaviour GetCaseInsensitiveBehaviourForDriver();
        };
    }
}

#endif
