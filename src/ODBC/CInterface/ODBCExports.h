#ifndef KADRO_ODBC_CINTERFACE_ODBCEXPORTS_H
#define KADRO_ODBC_CINTERFACE_ODBCEXPORTS_H

// The ODBC API declarations, made visible from the driver library. Everything
// else in the library is built with hidden visibility.
#pragma GCC visibility push(default)
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#pragma GCC visibility pop

#endif
