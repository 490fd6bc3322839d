/*
 * Keeps the throw out of the HandleMap template, whose GenerateHandle calls it when the generator
 * returns null.
 */
#include "Driver/HandleMap.h"

#include "Support/ErrorException.h"
#include "Support/KadroThrow.h"

namespace Kadro
{
    namespace ODBC
    {
        void ThrowTooManyHandles()
        {
            KDTHROW(Support::ErrorException(Support::DIAG_HY014, Support::ODBC_ERROR,
                                            Support::kadro_wstring("TooManyHandles"), -1, -1));
        }
    }
}
