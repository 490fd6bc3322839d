/*
 * Constructors of the layer's general errors. Each passes -1 for row and column, as these errors
 * belong to no cell. The derived types add no data; they pass their key down the chain, and only
 * their type lets a catcher tell them apart.
 */
#include "Exceptions/ODBCInternalException.h"

namespace Kadro
{
    namespace ODBC
    {
        using Support::DIAG_GENERAL_ERROR;
        using Support::kadro_wstring;
        using Support::ODBC_ERROR;

        ODBCInternalException::ODBCInternalException(kadro_wstring const& in_key) :
            ErrorException(DIAG_GENERAL_ERROR, ODBC_ERROR, in_key, -1, -1)
        {
        }

        ODBCInternalException::ODBCInternalException(Support::LocalizableDiagnostic const& in_diagnostic) :
            ErrorException(DIAG_GENERAL_ERROR, in_diagnostic, -1, -1)
        {
        }

        NoDataException::NoDataException(kadro_wstring const& in_key) : ODBCInternalException(in_key) {}

        InvalidTypeException::InvalidTypeException(kadro_wstring const& in_key) : ODBCInternalException(in_key) {}

        InvalidCTypeException::InvalidCTypeException(kadro_wstring const& in_key) : InvalidTypeException(in_key) {}

        InvalidSQLTypeException::InvalidSQLTypeException(kadro_wstring const& in_key) : InvalidTypeException(in_key) {}
    }
}
