/*
 * Gives a driver its ODBC semantics object: each CreateODBCSemantics call allocates a new
 * DSODBCSemantics and hands ownership to the returned AutoPtr.
 */
#include "DriverSupport/DSCommonDriver.h"

#include "DriverSupport/DSODBCSemantics.h"

namespace Kadro
{
    namespace DriverSupport
    {
        using namespace Kadro::Support;

        DSCommonDriver::DSCommonDriver() {}

        DSCommonDriver::~DSCommonDriver() {}

        AutoPtr<DAZ::ODBCSemantics> DSCommonDriver::CreateODBCSemantics()
        {
            return AutoPtr<DAZ::ODBCSemantics>(new DSODBCSemantics());
        }
    }
}
