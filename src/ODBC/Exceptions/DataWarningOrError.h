#ifndef KADRO_ODBC_EXCEPTIONS_DATAWARNINGORERROR_H
#define KADRO_ODBC_EXCEPTIONS_DATAWARNINGORERROR_H

#include "Support/ErrorException.h"

#include <cstdint>

namespace Kadro
{
    namespace ODBC
    {
        /// A warning or error that belongs to one cell of a fetched row; the cursor posts it to the
        /// statement and sets the row's status from IsError().
        class DataWarningOrError : public Support::ErrorException
        {
        public:
            DataWarningOrError(bool in_isError, Support::DiagState in_diagState, Support::kadro_wstring const& in_key,
                               int64_t in_rowNumber, int32_t in_columnNumber);

            bool IsError() const { return m_isError; }

        private:
            bool m_isError;
        };

        /// HY090: a value read in parts whose next character is wider than the room of the buffer;
        /// nothing of the value was consumed, so a larger buffer continues where it stands.
        class CharacterExceedsBufferError : public Support::ErrorException
        {
        public:
            CharacterExceedsBufferError(int64_t in_bufferLength, int64_t in_rowNumber, int32_t in_columnNumber);
        };
    }
}

#endif
