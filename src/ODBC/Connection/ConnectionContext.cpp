// What the connection handle offers its settings and attribute store besides its own accessors.

#include "Connection/Connection.h"

#include "DAZ/ODBCSemantics.h"
#include "Driver/Driver.h"
#include "Support/KadroAssert.h"

namespace Kadro
{
    namespace ODBC
    {
        DAZ::ODBCSemantics& Connection::GetSemantics()
        {
            if (nullptr != m_semantics)
            {
                return *m_semantics;
            }
            DAZ::ODBCSemantics* semantics = Driver::GetDriver()->GetSemantics();
            KD_ASSERT(nullptr != semantics);
            return *semantics;
        }
    }
}
