#ifndef KADRO_ODBC_DIAGNOSTICS_DIAGHEADER_H
#define KADRO_ODBC_DIAGNOSTICS_DIAGHEADER_H

#include "Support/kadro_wstring.h"

#include <cstdint>

namespace Kadro
{
    namespace ODBC
    {
        /// The header fields of a handle's diagnostics that describe the last execution.
        struct DiagHeader
        {
            DiagHeader() { Reset(); }

            /// Back to "nothing executed": counts 0, an unknown statement (null text, code 0).
            void Reset()
            {
                m_rowCount = 0;
                m_cursorRowCount = 0;
                m_dynamicFunction.Clear();
                m_dynamicFunctionCode = 0;
            }

            /// SQL_DIAG_ROW_COUNT.
            int64_t m_rowCount;
            /// SQL_DIAG_CURSOR_ROW_COUNT.
            int64_t m_cursorRowCount;
            /// SQL_DIAG_DYNAMIC_FUNCTION.
            Support::kadro_wstring m_dynamicFunction;
            /// SQL_DIAG_DYNAMIC_FUNCTION_CODE: a 16-bit code widened with its sign.
            int32_t m_dynamicFunctionCode;
        };
    }
}

#endif
