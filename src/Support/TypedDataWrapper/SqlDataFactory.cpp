/*
 * Turns SQL type metadata into a newly allocated data object whose C++ storage matches the type.
 * CreateNewSqlData first asks CreateNewCustomSqlData, and only a null answer leads to the built-in
 * switch, which picks either a variable-length buffer object or a fixed-length wrapper around one
 * value type. Nothing here keeps the result, so the caller has to take charge of it.
 */
#include "Support/TypedDataWrapper/SqlDataFactory.h"

#include "Support/KadroAssert.h"
#include "Support/NumberConverter.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/TDWDateTime.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"
#include "Support/TypedDataWrapper/TDWGuid.h"
#include "Support/TypedDataWrapper/TDWIntervals.h"
#include "TDWThrow.h"

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // The template argument fixes the in-memory type of the value, so code that reads the
            // buffer must use the same type as the case that chose it.
            template <class T>
            SqlData* SqlDataNewFixed(SqlTypeMetadata* in_metadata)
            {
                return new SqlFixedLengthType<T>(in_metadata);
            }

            // Every ownership other than TDW_BUFFER_OWNED ends in the attached class, whose
            // constructor asserts TDW_BUFFER_ATTACHED. Owned objects allocate at once; attached
            // ones get their data through AttachBuffer and throw on SetLength.
            SqlData* SqlDataNewVariable(SqlTypeMetadata* in_metadata)
            {
                if (TDW_BUFFER_OWNED == in_metadata->GetBufferOwnership())
                {
                    return new SqlVarLengthOwnedType(in_metadata);
                }
                return new SqlVarLengthAttachedType(in_metadata);
            }
        }

        SqlDataFactory::SqlDataFactory() {}

        SqlDataFactory::~SqlDataFactory() {}

        // Null means that the type is not handled here, not that something failed:
        // CreateNewSqlData then goes on to its built-in types. This default claims no type at all.
        SqlData* SqlDataFactory::CreateNewCustomSqlData(SqlTypeMetadata*)
        {
            return nullptr;
        }

        SqlData* SqlDataFactory::CreateNewSqlData(SqlTypeMetadata* in_metadata)
        {
            KD_ASSERT(in_metadata);
            // The hook runs before the switch, so it can also replace the object for a built-in
            // type, not just add new ones.
            SqlData* custom = CreateNewCustomSqlData(in_metadata);
            if (nullptr != custom)
            {
                return custom;
            }
            const TDWType type = in_metadata->GetTDWType();
            switch (type)
            {
            case TDW_SQL_CHAR:
            case TDW_SQL_VARCHAR:
            case TDW_SQL_LONGVARCHAR:
            case TDW_SQL_WCHAR:
            case TDW_SQL_WVARCHAR:
            case TDW_SQL_WLONGVARCHAR:
            case TDW_SQL_BINARY:
            case TDW_SQL_VARBINARY:
            case TDW_SQL_LONGVARBINARY:
                return SqlDataNewVariable(in_metadata);
            // A bit occupies a whole unsigned char, the same storage as an unsigned tiny integer,
            // so the C++ type alone does not tell the two apart.
            case TDW_SQL_BIT:
            case TDW_SQL_UTINYINT:
                return SqlDataNewFixed<unsigned char>(in_metadata);
            case TDW_SQL_STINYINT:
                return SqlDataNewFixed<signed char>(in_metadata);
            case TDW_SQL_SSMALLINT:
                return SqlDataNewFixed<short>(in_metadata);
            case TDW_SQL_USMALLINT:
                return SqlDataNewFixed<unsigned short>(in_metadata);
            case TDW_SQL_SINTEGER:
                return SqlDataNewFixed<int>(in_metadata);
            case TDW_SQL_UINTEGER:
                return SqlDataNewFixed<unsigned int>(in_metadata);
            case TDW_SQL_SBIGINT:
                return SqlDataNewFixed<long long>(in_metadata);
            case TDW_SQL_UBIGINT:
                return SqlDataNewFixed<unsigned long long>(in_metadata);
            case TDW_SQL_REAL:
                return SqlDataNewFixed<float>(in_metadata);
            // Only TDW_SQL_REAL is stored as a float; TDW_SQL_FLOAT takes a double like
            // TDW_SQL_DOUBLE, so its buffer must not be read as a float.
            case TDW_SQL_FLOAT:
            case TDW_SQL_DOUBLE:
                return SqlDataNewFixed<double>(in_metadata);
            case TDW_SQL_NUMERIC:
            case TDW_SQL_DECIMAL:
                return SqlDataNewFixed<TDWExactNumericType>(in_metadata);
            case TDW_SQL_TYPE_DATE:
                return SqlDataNewFixed<TDWDate>(in_metadata);
            case TDW_SQL_TYPE_TIME:
                return SqlDataNewFixed<TDWTime>(in_metadata);
            case TDW_SQL_TYPE_TIMESTAMP:
                return SqlDataNewFixed<TDWTimestamp>(in_metadata);
            // One whole-number field is enough for these five, so they share a type and only the
            // metadata tells days from years. Seconds can carry a fraction and have a type of
            // their own.
            case TDW_SQL_INTERVAL_DAY:
            case TDW_SQL_INTERVAL_HOUR:
            case TDW_SQL_INTERVAL_MINUTE:
            case TDW_SQL_INTERVAL_MONTH:
            case TDW_SQL_INTERVAL_YEAR:
                return SqlDataNewFixed<TDWSingleFieldInterval>(in_metadata);
            case TDW_SQL_INTERVAL_SECOND:
                return SqlDataNewFixed<TDWSecondInterval>(in_metadata);
            case TDW_SQL_INTERVAL_YEAR_TO_MONTH:
                return SqlDataNewFixed<TDWYearMonthInterval>(in_metadata);
            case TDW_SQL_INTERVAL_DAY_TO_HOUR:
                return SqlDataNewFixed<TDWDayHourInterval>(in_metadata);
            case TDW_SQL_INTERVAL_DAY_TO_MINUTE:
                return SqlDataNewFixed<TDWDayMinuteInterval>(in_metadata);
            case TDW_SQL_INTERVAL_DAY_TO_SECOND:
                return SqlDataNewFixed<TDWDaySecondInterval>(in_metadata);
            case TDW_SQL_INTERVAL_HOUR_TO_MINUTE:
                return SqlDataNewFixed<TDWHourMinuteInterval>(in_metadata);
            case TDW_SQL_INTERVAL_HOUR_TO_SECOND:
                return SqlDataNewFixed<TDWHourSecondInterval>(in_metadata);
            case TDW_SQL_INTERVAL_MINUTE_TO_SECOND:
                return SqlDataNewFixed<TDWMinuteSecondInterval>(in_metadata);
            case TDW_SQL_GUID:
                return SqlDataNewFixed<TDWGuid>(in_metadata);
            default:
                // C types, no type and the driver's own SQL type need the hook.
                TDW_THROW_SUPPORT(KD_ERR_INVALID_SQL_TDW_TYPE,
                                  LocalizableString(NumberConverter::ConvertInt32ToWString(type)));
            }
        }
    }
}
