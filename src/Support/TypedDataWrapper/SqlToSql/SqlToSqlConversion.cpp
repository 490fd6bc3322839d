/*
 * Applies a SQL-to-SQL converter to one value and passes any result to the warning listener with
 * its column and row. The overload that takes a factory builds a converter for that one call and
 * then forwards to the other.
 */
#include "Support/TypedDataWrapper/SqlToSql/SqlToSqlConversion.h"

#include "Support/IWarningListener.h"
#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/ISqlToSqlConverter.h"
#include "Support/TypedDataWrapper/SqlConverterFactory.h"

namespace Kadro
{
    namespace Support
    {
        bool ConvertSqlToSqlValue(ISqlToSqlConverter& in_converter, SqlData& in_source, SqlData& io_target,
                                  IWarningListener& io_listener, int32_t in_column, int64_t in_row)
        {
            AutoPtr<ConversionResult> result = in_converter.Convert(in_source, io_target);
            // A null result means the converter had nothing to report, so the listener is not
            // called.
            if (result.IsNull())
            {
                return false;
            }
            // An error throws here; the result is freed by its holder on the way out.
            return !result->Check(io_listener, in_column, in_row, true);
        }

        bool ConvertSqlToSqlValue(SqlConverterFactory& in_factory, SqlData& in_source, SqlData& io_target,
                                  IWarningListener& io_listener, int32_t in_column, int64_t in_row)
        {
            // The converter lives for this call only; its holder frees it on return or when an
            // error is thrown.
            AutoPtr<ISqlToSqlConverter> converter =
                in_factory.CreateNewSqlToSqlConverter(in_source, io_target, &io_listener);
            return ConvertSqlToSqlValue(*converter, in_source, io_target, io_listener, in_column, in_row);
        }
    }
}
