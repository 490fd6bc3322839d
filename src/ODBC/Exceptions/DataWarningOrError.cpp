#include "Exceptions/DataWarningOrError.h"

namespace Kadro
{
    namespace ODBC
    {
        DataWarningOrError::DataWarningOrError(bool in_isError, Support::DiagState in_diagState,
                                               Support::kadro_wstring const& in_key, int64_t in_rowNumber,
                                               int32_t in_columnNumber) :
            ErrorException(in_diagState, Support::ODBC_ERROR, in_key, in_rowNumber, in_columnNumber),
            m_isError(in_isError)
        {
        }
    }
}
