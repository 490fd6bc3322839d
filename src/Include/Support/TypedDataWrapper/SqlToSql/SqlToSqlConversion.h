#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOSQL_SQLTOSQLCONVERSION_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOSQL_SQLTOSQLCONVERSION_H

// Converting one SQL value into another SQL type with its outcome reported, the way output
// parameters are converted: a converter's result is never dropped. A warning (01004, 01S07) is
// posted to the statement's warning listener; an error (22003, 22015, 22018, ...) is thrown as an
// ErrorException, which the ODBC layer posts at its boundary.

#include <cstdint>

namespace Kadro
{
    namespace Support
    {
        class ISqlToSqlConverter;
        class IWarningListener;
        class SqlConverterFactory;
        class SqlData;

        /// Converts with the given converter and reports the outcome; true when a warning was
        /// posted. in_column and in_row name the value in the diagnostic (0 when unknown).
        bool ConvertSqlToSqlValue(ISqlToSqlConverter& in_converter, SqlData& in_source, SqlData& io_target,
                                  IWarningListener& io_listener, int32_t in_column, int64_t in_row);

        /// The same with a converter made by the factory for the pair, used once. An unsupported
        /// pair throws InvalidTypeConversionException.
        bool ConvertSqlToSqlValue(SqlConverterFactory& in_factory, SqlData& in_source, SqlData& io_target,
                                  IWarningListener& io_listener, int32_t in_column, int64_t in_row);
    }
}

#endif
