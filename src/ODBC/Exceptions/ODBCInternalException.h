#ifndef KADRO_ODBC_EXCEPTIONS_ODBCINTERNALEXCEPTION_H
#define KADRO_ODBC_EXCEPTIONS_ODBCINTERNALEXCEPTION_H

#include "Support/ErrorException.h"

namespace Kadro
{
    namespace ODBC
    {
        /// A general error (HY000) of the ODBC layer's own messages, belonging to no row or column.
        class ODBCInternalException : public Support::ErrorException
        {
        public:
            explicit ODBCInternalException(Support::kadro_wstring const& in_key);

            /// The diagnostic's own component, key and parameters.
            explicit ODBCInternalException(Support::LocalizableDiagnostic const& in_diagnostic);
        };

        /// Ends a call with SQL_NO_DATA; the handle functions that meet it post no record.
        class NoDataException : public ODBCInternalException
        {
        public:
            explicit NoDataException(Support::kadro_wstring const& in_key);
        };

        /// A descriptor record refused a concise type; its callers re-post it with a more precise state.
        class InvalidTypeException : public ODBCInternalException
        {
        public:
            explicit InvalidTypeException(Support::kadro_wstring const& in_key);
        };

        /// An application descriptor refused a C type.
        class InvalidCTypeException : public InvalidTypeException
        {
        public:
            explicit InvalidCTypeException(Support::kadro_wstring const& in_key);
        };

        /// The implementation parameter descriptor refused an SQL type.
        class InvalidSQLTypeException : public InvalidTypeException
        {
        public:
            explicit InvalidSQLTypeException(Support::kadro_wstring const& in_key);
        };
    }
}

#endif
