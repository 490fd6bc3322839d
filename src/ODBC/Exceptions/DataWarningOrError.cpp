/*
 * Builds the two cell-level exceptions on the shared error base, handing it state, component,
 * message key, row and column. One may stand for a mere warning, so it also keeps a flag for its
 * catcher to ask.
 */
#include "Exceptions/DataWarningOrError.h"

#include "Support/NumberConverter.h"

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

        // The buffer length becomes the message's single parameter, so it is turned into text
        // first.
        CharacterExceedsBufferError::CharacterExceedsBufferError(int64_t in_bufferLength, int64_t in_rowNumber,
                                                                 int32_t in_columnNumber) :
            ErrorException(
                Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH, Support::ODBC_ERROR,
                Support::kadro_wstring("CharacterExceedsBuffer"),
                std::vector<Support::kadro_wstring>{Support::NumberConverter::ConvertInt64ToWString(in_bufferLength)},
                in_rowNumber, in_columnNumber)
        {
        }
    }
}
