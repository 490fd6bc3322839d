#include "ODBCExports.h"

// Until the handle layer exists the library refuses to allocate handles, so a
// driver manager that loaded it reports that the driver's allocation failed.
extern "C" SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT, SQLHANDLE, SQLHANDLE* out_handle)
{
    if (out_handle)
        *out_handle = SQL_NULL_HANDLE;
    return SQL_ERROR;
}
