/*
 * Translates between ODBC type codes and the internal TDWType, names types, picks default C types
 * and tells whether a conversion exists. Constant tables hold the facts: one is indexed directly
 * by TDWType for the way out, and two lists of pairs are spread by FillMaps into per-instance
 * arrays for the way in. The conversion queries turn both codes into TDWTypes through these arrays
 * and then ask the converter factory for a builder. Codes outside the arrays belong to drivers and
 * go to the type utilities or the factory. These helpers are the injected ones or, when none was
 * given, process-wide singletons.
 */
#include "Support/TypedDataWrapper/TypeConversionInfo.h"

#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"
#include "Support/SingletonWrapperT.h"
#include "Support/TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlConverterFactory.h"
#include "Support/TypedDataWrapper/SqlDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/TypedDataWrapperConstants.h"
#include "TDWThrow.h"

#include <sqlext.h>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // One row per TDWType below TDW_SQL_NOTYPE: the ODBC code out and the name. The
            // codes in are listed with the maps below.
            struct TypeInfoRow
            {
                // 0 in the rows that have no ODBC code: XML, the custom C type and the unknown
                // one.
                int16_t odbcCode;
                // Null in the SQL rows and in the custom C row, so a reader must first know which
                // part of the table it is in.
                const char* cName;            ///< the fixed name of a C-side type
                // Held by address and dereferenced only when a name is requested, so building the
                // table does not need the string's content.
                const kadro_wstring* sqlName; ///< the name of a SQL-side type
                // Read by GetCDefaultType, which turns C types away before it gets here.
                TDWType defaultCType;         ///< SQL side only; TDW_C_NOTYPE: none
            };

            // The position is the key: row n describes the TDWType with value n. A type added to
            // the enum needs its row at the same place, or later types take on their neighbour's
            // code and name.
            const TypeInfoRow TYPEINFO_ROWS[] = {
                {SQL_C_CHAR, "SQL_C_CHAR", nullptr, TDW_C_NOTYPE},
                {SQL_C_BIT, "SQL_C_BIT", nullptr, TDW_C_NOTYPE},
                {SQL_C_WCHAR, "SQL_C_WCHAR", nullptr, TDW_C_NOTYPE},
                {SQL_C_BINARY, "SQL_C_BINARY", nullptr, TDW_C_NOTYPE},
                {SQL_C_NUMERIC, "SQL_C_NUMERIC", nullptr, TDW_C_NOTYPE},
                {SQL_C_STINYINT, "SQL_C_STINYINT", nullptr, TDW_C_NOTYPE},
                {SQL_C_UTINYINT, "SQL_C_UTINYINT", nullptr, TDW_C_NOTYPE},
                {SQL_C_TINYINT, "SQL_C_TINYINT", nullptr, TDW_C_NOTYPE},
                {SQL_C_SBIGINT, "SQL_C_SBIGINT", nullptr, TDW_C_NOTYPE},
                {SQL_C_UBIGINT, "SQL_C_UBIGINT", nullptr, TDW_C_NOTYPE},
                {SQL_C_SSHORT, "SQL_C_SSHORT", nullptr, TDW_C_NOTYPE},
                {SQL_C_USHORT, "SQL_C_USHORT", nullptr, TDW_C_NOTYPE},
                {SQL_C_SHORT, "SQL_C_SHORT", nullptr, TDW_C_NOTYPE},
                {SQL_C_SLONG, "SQL_C_SLONG", nullptr, TDW_C_NOTYPE},
                {SQL_C_ULONG, "SQL_C_ULONG", nullptr, TDW_C_NOTYPE},
                {SQL_C_LONG, "SQL_C_LONG", nullptr, TDW_C_NOTYPE},
                {SQL_C_FLOAT, "SQL_C_FLOAT", nullptr, TDW_C_NOTYPE},
                {SQL_C_DOUBLE, "SQL_C_DOUBLE", nullptr, TDW_C_NOTYPE},
                {SQL_C_TYPE_DATE, "SQL_C_TYPE_DATE", nullptr, TDW_C_NOTYPE},
                {SQL_C_TYPE_TIME, "SQL_C_TYPE_TIME", nullptr, TDW_C_NOTYPE},
                {SQL_C_TYPE_TIMESTAMP, "SQL_C_TYPE_TIMESTAMP", nullptr, TDW_C_NOTYPE},
                {SQL_C_INTERVAL_DAY, "SQL_C_INTERVAL_DAY", nullptr, TDW_C_NOTYPE},
                {SQL_C_INTERVAL_DAY_TO_HOUR, "SQL_C_INTERVAL_DAY_TO_HOUR", nullptr, TDW_C_NOTYPE},
                {SQL_C_INTERVAL_DAY_TO_MINUTE, "SQL_C_INTERVAL_DAY_TO_MINUTE", nullptr, TDW_C_NOTYPE},
                {SQL_C_INTERVAL_DAY_TO_SECOND, "SQL_C_INTERVAL_DAY_TO_SECOND", nullptr, TDW_C_NOTYPE},
                {SQL_C_INTERVAL_HOUR, "SQL_C_INTERVAL_HOUR", nullptr, TDW_C_NOTYPE},
                {SQL_C_INTERVAL_HOUR_TO_MINUTE, "SQL_C_INTERVAL_HOUR_TO_MINUTE", nullptr, TDW_C_NOTYPE},
                {SQL_C_INTERVAL_HOUR_TO_SECOND, "SQL_C_INTERVAL_HOUR_TO_SECOND", nullptr, TDW_C_NOTYPE},
                {SQL_C_INTERVAL_MINUTE, "SQL_C_INTERVAL_MINUTE", nullptr, TDW_C_NOTYPE},
                {SQL_C_INTERVAL_MINUTE_TO_SECOND, "SQL_C_INTERVAL_MINUTE_TO_SECOND", nullptr, TDW_C_NOTYPE},
                {SQL_C_INTERVAL_MONTH, "SQL_C_INTERVAL_MONTH", nullptr, TDW_C_NOTYPE},
                {SQL_C_INTERVAL_SECOND, "SQL_C_INTERVAL_SECOND", nullptr, TDW_C_NOTYPE},
                {SQL_C_INTERVAL_YEAR, "SQL_C_INTERVAL_YEAR", nullptr, TDW_C_NOTYPE},
                {SQL_C_INTERVAL_YEAR_TO_MONTH, "SQL_C_INTERVAL_YEAR_TO_MONTH", nullptr, TDW_C_NOTYPE},
                {SQL_C_GUID, "SQL_C_GUID", nullptr, TDW_C_NOTYPE},
                {SQL_C_DEFAULT, "SQL_C_DEFAULT", nullptr, TDW_C_NOTYPE},
                {0, "SQL_C_XML", nullptr, TDW_C_NOTYPE},
                {0, nullptr, nullptr, TDW_C_NOTYPE}, // TDW_C_CUSTOM: named by the C type utilities
                {0, "UNKNOWN", nullptr, TDW_C_NOTYPE},
                {SQL_CHAR, nullptr, &TN_CHAR, TDW_C_CHAR},
                {SQL_VARCHAR, nullptr, &TN_VARCHAR, TDW_C_CHAR},
                {SQL_LONGVARCHAR, nullptr, &TN_LONGVARCHAR, TDW_C_CHAR},
                {SQL_WCHAR, nullptr, &TN_WCHAR, TDW_C_WCHAR},
                {SQL_WVARCHAR, nullptr, &TN_WVARCHAR, TDW_C_WCHAR},
                {SQL_WLONGVARCHAR, nullptr, &TN_WLONGVARCHAR, TDW_C_WCHAR},
                {SQL_BIT, nullptr, &TN_BIT, TDW_C_BIT},
                {SQL_BINARY, nullptr, &TN_BINARY, TDW_C_BINARY},
                {SQL_VARBINARY, nullptr, &TN_VARBINARY, TDW_C_BINARY},
                {SQL_LONGVARBINARY, nullptr, &TN_LONGVARBINARY, TDW_C_BINARY},
                // NUMERIC and DECIMAL default to text, not to SQL_C_NUMERIC.
                {SQL_NUMERIC, nullptr, &TN_NUMERIC, TDW_C_CHAR},
                {SQL_DECIMAL, nullptr, &TN_DECIMAL, TDW_C_CHAR},
                {SQL_TINYINT, nullptr, &TN_TINYINT, TDW_C_STINYINT},
                {SQL_TINYINT, nullptr, &TN_TINYINT, TDW_C_UTINYINT},
                {SQL_SMALLINT, nullptr, &TN_SMALLINT, TDW_C_SSHORT},
                {SQL_SMALLINT, nullptr, &TN_SMALLINT, TDW_C_USHORT},
                {SQL_INTEGER, nullptr, &TN_INTEGER, TDW_C_SLONG},
                {SQL_INTEGER, nullptr, &TN_INTEGER, TDW_C_ULONG},
                {SQL_BIGINT, nullptr, &TN_BIGINT, TDW_C_SBIGINT},
                {SQL_BIGINT, nullptr, &TN_BIGINT, TDW_C_UBIGINT},
                {SQL_REAL, nullptr, &TN_REAL, TDW_C_FLOAT},
                {SQL_FLOAT, nullptr, &TN_FLOAT, TDW_C_DOUBLE},
                {SQL_DOUBLE, nullptr, &TN_DOUBLE, TDW_C_DOUBLE},
                {SQL_TYPE_DATE, nullptr, &TN_TYPE_DATE, TDW_C_TYPE_DATE},
                {SQL_TYPE_TIME, nullptr, &TN_TYPE_TIME, TDW_C_TYPE_TIME},
                {SQL_TYPE_TIMESTAMP, nullptr, &TN_TYPE_TIMESTAMP, TDW_C_TYPE_TIMESTAMP},
                {SQL_INTERVAL_DAY, nullptr, &TN_INTERVAL_DAY, TDW_C_INTERVAL_DAY},
                {SQL_INTERVAL_DAY_TO_HOUR, nullptr, &TN_INTERVAL_DAY_TO_HOUR, TDW_C_INTERVAL_DAY_TO_HOUR},
                {SQL_INTERVAL_DAY_TO_MINUTE, nullptr, &TN_INTERVAL_DAY_TO_MINUTE, TDW_C_INTERVAL_DAY_TO_MINUTE},
                {SQL_INTERVAL_DAY_TO_SECOND, nullptr, &TN_INTERVAL_DAY_TO_SECOND, TDW_C_INTERVAL_DAY_TO_SECOND},
                {SQL_INTERVAL_HOUR, nullptr, &TN_INTERVAL_HOUR, TDW_C_INTERVAL_HOUR},
                {SQL_INTERVAL_HOUR_TO_MINUTE, nullptr, &TN_INTERVAL_HOUR_TO_MINUTE, TDW_C_INTERVAL_HOUR_TO_MINUTE},
                {SQL_INTERVAL_HOUR_TO_SECOND, nullptr, &TN_INTERVAL_HOUR_TO_SECOND, TDW_C_INTERVAL_HOUR_TO_SECOND},
                {SQL_INTERVAL_MINUTE, nullptr, &TN_INTERVAL_MINUTE, TDW_C_INTERVAL_MINUTE},
                {SQL_INTERVAL_MINUTE_TO_SECOND, nullptr, &TN_INTERVAL_MINUTE_TO_SECOND,
                 TDW_C_INTERVAL_MINUTE_TO_SECOND},
                {SQL_INTERVAL_MONTH, nullptr, &TN_INTERVAL_MONTH, TDW_C_INTERVAL_MONTH},
                {SQL_INTERVAL_SECOND, nullptr, &TN_INTERVAL_SECOND, TDW_C_INTERVAL_SECOND},
                {SQL_INTERVAL_YEAR, nullptr, &TN_INTERVAL_YEAR, TDW_C_INTERVAL_YEAR},
                {SQL_INTERVAL_YEAR_TO_MONTH, nullptr, &TN_INTERVAL_YEAR_TO_MONTH, TDW_C_INTERVAL_YEAR_TO_MONTH},
                {SQL_GUID, nullptr, &TN_GUID, TDW_C_GUID},
            };
            // Catches a missing or surplus row, but not two rows in the wrong order.
            static_assert(sizeof(TYPEINFO_ROWS) / sizeof(TYPEINFO_ROWS[0]) == TDW_SQL_NOTYPE,
                          "one row per type below TDW_SQL_NOTYPE");

            // A pair for the way in. Several codes may share one type, which the table above, with
            // one code per type, cannot express.
            struct TypeInfoCode
            {
                int16_t code;
                TDWType type;
            };

            // SQL codes in: SQL_TINYINT is the unsigned twin, the other integers the signed one;
            // the ODBC 2 date and time codes map as their ODBC 3 counterparts.
            const TypeInfoCode TYPEINFO_SQL_CODES[] = {
                {SQL_CHAR, TDW_SQL_CHAR},
                {SQL_VARCHAR, TDW_SQL_VARCHAR},
                {SQL_LONGVARCHAR, TDW_SQL_LONGVARCHAR},
                {SQL_WCHAR, TDW_SQL_WCHAR},
                {SQL_WVARCHAR, TDW_SQL_WVARCHAR},
                {SQL_WLONGVARCHAR, TDW_SQL_WLONGVARCHAR},
                {SQL_BIT, TDW_SQL_BIT},
                {SQL_BINARY, TDW_SQL_BINARY},
                {SQL_VARBINARY, TDW_SQL_VARBINARY},
                {SQL_LONGVARBINARY, TDW_SQL_LONGVARBINARY},
                {SQL_NUMERIC, TDW_SQL_NUMERIC},
                {SQL_DECIMAL, TDW_SQL_DECIMAL},
                {SQL_TINYINT, TDW_SQL_UTINYINT},
                {SQL_SMALLINT, TDW_SQL_SSMALLINT},
                {SQL_INTEGER, TDW_SQL_SINTEGER},
                {SQL_BIGINT, TDW_SQL_SBIGINT},
                {SQL_REAL, TDW_SQL_REAL},
                {SQL_FLOAT, TDW_SQL_FLOAT},
                {SQL_DOUBLE, TDW_SQL_DOUBLE},
                {SQL_TYPE_DATE, TDW_SQL_TYPE_DATE},
                {SQL_DATE, TDW_SQL_TYPE_DATE},
                {SQL_TYPE_TIME, TDW_SQL_TYPE_TIME},
                {SQL_TIME, TDW_SQL_TYPE_TIME},
                {SQL_TYPE_TIMESTAMP, TDW_SQL_TYPE_TIMESTAMP},
                {SQL_TIMESTAMP, TDW_SQL_TYPE_TIMESTAMP},
                {SQL_INTERVAL_DAY, TDW_SQL_INTERVAL_DAY},
                {SQL_INTERVAL_DAY_TO_HOUR, TDW_SQL_INTERVAL_DAY_TO_HOUR},
                {SQL_INTERVAL_DAY_TO_MINUTE, TDW_SQL_INTERVAL_DAY_TO_MINUTE},
                {SQL_INTERVAL_DAY_TO_SECOND, TDW_SQL_INTERVAL_DAY_TO_SECOND},
                {SQL_INTERVAL_HOUR, TDW_SQL_INTERVAL_HOUR},
                {SQL_INTERVAL_HOUR_TO_MINUTE, TDW_SQL_INTERVAL_HOUR_TO_MINUTE},
                {SQL_INTERVAL_HOUR_TO_SECOND, TDW_SQL_INTERVAL_HOUR_TO_SECOND},
                {SQL_INTERVAL_MINUTE, TDW_SQL_INTERVAL_MINUTE},
                {SQL_INTERVAL_MINUTE_TO_SECOND, TDW_SQL_INTERVAL_MINUTE_TO_SECOND},
                {SQL_INTERVAL_MONTH, TDW_SQL_INTERVAL_MONTH},
                {SQL_INTERVAL_SECOND, TDW_SQL_INTERVAL_SECOND},
                {SQL_INTERVAL_YEAR, TDW_SQL_INTERVAL_YEAR},
                {SQL_INTERVAL_YEAR_TO_MONTH, TDW_SQL_INTERVAL_YEAR_TO_MONTH},
                {SQL_GUID, TDW_SQL_GUID},
            };

            // C codes in: SQL_C_TINYINT goes to the unsigned byte here (the C metadata makes it
            // signed), SQL_C_SHORT and SQL_C_LONG to the signed twins. Nothing maps to
            // TDW_C_TINYINT, TDW_C_SHORT or TDW_C_LONG.
            const TypeInfoCode TYPEINFO_C_CODES[] = {
                {SQL_C_CHAR, TDW_C_CHAR},
                {SQL_C_BIT, TDW_C_BIT},
                {SQL_C_WCHAR, TDW_C_WCHAR},
                {SQL_C_BINARY, TDW_C_BINARY},
                {SQL_C_NUMERIC, TDW_C_NUMERIC},
                {SQL_C_STINYINT, TDW_C_STINYINT},
                {SQL_C_UTINYINT, TDW_C_UTINYINT},
                {SQL_C_TINYINT, TDW_C_UTINYINT},
                {SQL_C_SBIGINT, TDW_C_SBIGINT},
                {SQL_C_UBIGINT, TDW_C_UBIGINT},
                {SQL_C_SSHORT, TDW_C_SSHORT},
                {SQL_C_SHORT, TDW_C_SSHORT},
                {SQL_C_USHORT, TDW_C_USHORT},
                {SQL_C_SLONG, TDW_C_SLONG},
                {SQL_C_LONG, TDW_C_SLONG},
                {SQL_C_ULONG, TDW_C_ULONG},
                {SQL_C_FLOAT, TDW_C_FLOAT},
                {SQL_C_DOUBLE, TDW_C_DOUBLE},
                {SQL_C_TYPE_DATE, TDW_C_TYPE_DATE},
                {SQL_C_DATE, TDW_C_TYPE_DATE},
                {SQL_C_TYPE_TIME, TDW_C_TYPE_TIME},
                {SQL_C_TIME, TDW_C_TYPE_TIME},
                {SQL_C_TYPE_TIMESTAMP, TDW_C_TYPE_TIMESTAMP},
                {SQL_C_TIMESTAMP, TDW_C_TYPE_TIMESTAMP},
                {SQL_C_INTERVAL_DAY, TDW_C_INTERVAL_DAY},
                {SQL_C_INTERVAL_DAY_TO_HOUR, TDW_C_INTERVAL_DAY_TO_HOUR},
                {SQL_C_INTERVAL_DAY_TO_MINUTE, TDW_C_INTERVAL_DAY_TO_MINUTE},
                {SQL_C_INTERVAL_DAY_TO_SECOND, TDW_C_INTERVAL_DAY_TO_SECOND},
                {SQL_C_INTERVAL_HOUR, TDW_C_INTERVAL_HOUR},
                {SQL_C_INTERVAL_HOUR_TO_MINUTE, TDW_C_INTERVAL_HOUR_TO_MINUTE},
                {SQL_C_INTERVAL_HOUR_TO_SECOND, TDW_C_INTERVAL_HOUR_TO_SECOND},
                {SQL_C_INTERVAL_MINUTE, TDW_C_INTERVAL_MINUTE},
                {SQL_C_INTERVAL_MINUTE_TO_SECOND, TDW_C_INTERVAL_MINUTE_TO_SECOND},
                {SQL_C_INTERVAL_MONTH, TDW_C_INTERVAL_MONTH},
                {SQL_C_INTERVAL_SECOND, TDW_C_INTERVAL_SECOND},
                {SQL_C_INTERVAL_YEAR, TDW_C_INTERVAL_YEAR},
                {SQL_C_INTERVAL_YEAR_TO_MONTH, TDW_C_INTERVAL_YEAR_TO_MONTH},
                {SQL_C_GUID, TDW_C_GUID},
                {SQL_C_DEFAULT, TDW_C_DEFAULT},
            };

            // Both ends are included. This is the guard for subtracting C_TYPE_MIN and indexing a
            // map; a driver's codes can lie far outside.
            bool TypeInfoInMap(int16_t in_code)
            {
                return (in_code >= TypeConversionInfo::C_TYPE_MIN) && (in_code <= TypeConversionInfo::C_TYPE_MAX);
            }

            // Widens the fixed names of this file. ASCII is valid UTF-8 as it stands, and the cast
            // only meets the constructor's unsigned character type.
            kadro_wstring TypeInfoAscii(const char* in_text)
            {
                return kadro_wstring(reinterpret_cast<const unsigned char*>(in_text), -3, ENC_UTF_8);
            }
        }

        // Default-constructed, so it uses the process singletons. Its constructor only fills the
        // maps and does not reach for those singletons during static initialization.
        TypeConversionInfo TypeConversionInfo::s_instance;

        // Null pointers mean "use the singleton"; the getters below decide that at each call.
        TypeConversionInfo::TypeConversionInfo() :
            m_converterFactory(nullptr), m_cTypeUtilities(nullptr), m_sqlTypeUtilities(nullptr)
        {
            FillMaps();
        }

        // A null argument is allowed for each helper and falls back to the singleton for that one
        // alone.
        TypeConversionInfo::TypeConversionInfo(SqlCDataTypeUtilities* in_cTypeUtilities,
                                               SqlDataTypeUtilities* in_sqlTypeUtilities,
                                               SqlConverterFactory* in_converterFactory) :
            m_converterFactory(in_converterFactory),
            m_cTypeUtilities(in_cTypeUtilities), m_sqlTypeUtilities(in_sqlTypeUtilities)
        {
            FillMaps();
        }

        // Both constructors must call this, since the lookups read the arrays without any check
        // that they were filled.
        void TypeConversionInfo::FillMaps()
        {
            // Clears first, so that codes absent from the lists read as unmapped. The C map uses
            // TDW_SQL_NOTYPE as well, not TDW_C_NOTYPE, and its readers compare with that value.
            for (int i = 0; i < MAP_SIZE; ++i)
            {
                m_sqlToTDWMap[i] = TDW_SQL_NOTYPE;
                m_cToTDWMap[i] = TDW_SQL_NOTYPE;
            }
            for (const TypeInfoCode& entry : TYPEINFO_SQL_CODES)
            {
                // Subtracting the minimum turns negative codes such as SQL_C_UTINYINT, -28 in
                // ODBC, into valid indexes. A listed code must lie between C_TYPE_MIN and
                // C_TYPE_MAX, as nothing checks it here. If a code were listed twice, the later
                // entry would win.
                m_sqlToTDWMap[entry.code - C_TYPE_MIN] = entry.type;
            }
            for (const TypeInfoCode& entry : TYPEINFO_C_CODES)
            {
                m_cToTDWMap[entry.code - C_TYPE_MIN] = entry.type;
            }
        }

        // Resolves the helper on use, so the singleton is requested only by instances that were
        // given none of their own.
        SqlCDataTypeUtilities& TypeConversionInfo::GetCTypeUtilities() const
        {
            return (nullptr != m_cTypeUtilities) ? *m_cTypeUtilities
                                                 : *SingletonWrapperT<SqlCDataTypeUtilities>::GetInstance();
        }

        SqlDataTypeUtilities& TypeConversionInfo::GetSqlTypeUtilities() const
        {
            return (nullptr != m_sqlTypeUtilities) ? *m_sqlTypeUtilities
                                                   : *SingletonWrapperT<SqlDataTypeUtilities>::GetInstance();
        }

        // Same fallback for the factory, which the conversion queries consult.
        SqlConverterFactory& TypeConversionInfo::GetConverterFactory() const
        {
            return (nullptr != m_converterFactory) ? *m_converterFactory
                                                   : *SingletonWrapperT<SqlConverterFactory>::GetInstance();
        }

        // Unlisted and out-of-range codes both give TDW_SQL_NOTYPE, without an error. The ODBC 2
        // code SQL_DATE, 9, gives the same TDW_SQL_TYPE_DATE as SQL_TYPE_DATE, 91.
        TDWType TypeConversionInfo::GetTDWTypeForSqlType(int16_t in_sqlType) const
        {
            return TypeInfoInMap(in_sqlType) ? m_sqlToTDWMap[in_sqlType - C_TYPE_MIN] : TDW_SQL_NOTYPE;
        }

        // Reports failure as TDW_SQL_NOTYPE too, so a caller testing for TDW_C_NOTYPE would miss
        // it.
        TDWType TypeConversionInfo::GetTDWTypeForCType(int16_t in_cType) const
        {
            return TypeInfoInMap(in_cType) ? m_cToTDWMap[in_cType - C_TYPE_MIN] : TDW_SQL_NOTYPE;
        }

        // Standard codes are answered from the map, others by the type utilities, which know the
        // custom types.
        bool TypeConversionInfo::IsSupportedSQLType(int16_t in_sqlType) const
        {
            // SQL_GUID, -11, is the lowest standard SQL code listed. The map reaches further down
            // only for C codes such as SQL_C_SBIGINT, -25, which therefore count as custom here.
            if ((in_sqlType < SQL_GUID) || (in_sqlType >= TDW_DRIVER_C_TYPE_BASE))
            {
                return GetSqlTypeUtilities().IsSupportedCustomType(in_sqlType);
            }
            if (in_sqlType > C_TYPE_MAX)
            {
                // The process's utilities, whatever this instance holds.
                return SingletonWrapperT<SqlDataTypeUtilities>::GetInstance()->IsSupportedCustomType(in_sqlType);
            }
            // The tests above leave only codes from SQL_GUID to C_TYPE_MAX, so the index is in
            // bounds. Code 0 is in that range but unlisted, and gives false.
            return TDW_SQL_NOTYPE != m_sqlToTDWMap[in_sqlType - C_TYPE_MIN];
        }

        // Unlike the SQL side, only codes from the driver base upward are offered to the
        // utilities.
        bool TypeConversionInfo::IsSupportedCType(int16_t in_cType) const
        {
            if (in_cType >= TDW_DRIVER_C_TYPE_BASE)
            {
                return GetCTypeUtilities().IsSupportedCustomType(in_cType);
            }
            // Rejects what lies below the map, and the gap between C_TYPE_MAX and the driver base.
            if (!TypeInfoInMap(in_cType))
            {
                return false;
            }
            return TDW_SQL_NOTYPE != m_cToTDWMap[in_cType - C_TYPE_MIN];
        }

        // Accepts SQL-side types only; a C type or either "no type" value is an argument error.
        // TDW_SQL_NUMERIC, for example, gives TDW_C_CHAR.
        TDWType TypeConversionInfo::GetCDefaultType(TDWType in_srcTDWType)
        {
            // The strict bounds select the SQL rows of the table. TDW_SQL_CUSTOM has no row, so it
            // is admitted separately and answered without indexing.
            const bool hasDefault = ((in_srcTDWType > TDW_C_NOTYPE) && (in_srcTDWType < TDW_SQL_NOTYPE)) ||
                                    (TDW_SQL_CUSTOM == in_srcTDWType);
            if (!hasDefault)
            {
                KDTHROWARGPARAM(kadro_wstring("in_srcTDWType"));
            }
            // A driver's own SQL type defaults to bytes.
            return (TDW_SQL_CUSTOM == in_srcTDWType) ? TDW_C_BINARY : TYPEINFO_ROWS[in_srcTDWType].defaultCType;
        }

        // Serves C types as well, despite the name, since the table holds both sides. The way back
        // is not exact: both tiny integer rows give SQL_TINYINT, which maps in as the unsigned
        // one.
        int16_t TypeConversionInfo::GetSqlTypeForTDWType(TDWType in_type)
        {
            // 0 doubles as "no code", the same answer the XML and custom C rows give. The check
            // also protects the index.
            if ((in_type < 0) || (in_type >= TDW_SQL_NOTYPE))
            {
                return 0;
            }
            return TYPEINFO_ROWS[in_type].odbcCode;
        }

        // Tries the custom C type, the C rows, the SQL rows and then the two SQL types without a
        // row. Whatever fits none of these is named UNKNOWN. The metadata must not be null.
        kadro_wstring TypeConversionInfo::GetNameStringForTypeMetadata(const TypeMetadata* in_metadata) const
        {
            KD_ASSERT(in_metadata);
            const TDWType type = in_metadata->GetTDWType();
            // Handled before the table because its row has no name; the name depends on the ODBC
            // code held in the metadata.
            if (TDW_C_CUSTOM == type)
            {
                // The type value alone does not prove the class, so the cast is checked and a
                // mismatch ends in a plain name.
                const SqlCTypeMetadata* cMetadata = dynamic_cast<const SqlCTypeMetadata*>(in_metadata);
                return (nullptr != cMetadata) ? GetCTypeUtilities().GetStringForCType(cMetadata->GetCType())
                                              : TypeInfoAscii("UNKNOWN");
            }
            // Stops at TDW_C_XML, the last row with a usable C name before the custom one.
            if ((type >= 0) && (type <= TDW_C_XML))
            {
                return TypeInfoAscii(TYPEINFO_ROWS[type].cName);
            }
            // The lower bound is strict because the TDW_C_NOTYPE row has a null sqlName, which
            // would be dereferenced here.
            if ((type > TDW_C_NOTYPE) && (type < TDW_SQL_NOTYPE))
            {
                return *TYPEINFO_ROWS[type].sqlName;
            }
            // Both remaining cases need data that only SQL metadata carries; with another class
            // the pointer is null and both are skipped.
            const SqlTypeMetadata* sqlMetadata = dynamic_cast<const SqlTypeMetadata*>(in_metadata);
            if ((TDW_SQL_NOTYPE == type) && (nullptr != sqlMetadata))
            {
                // A non-zero user data type means the metadata brings its own type name; zero
                // leaves only the generic one.
                return (0 != sqlMetadata->GetUserDataType()) ? sqlMetadata->GetTypeName() : TypeInfoAscii("SQL_NOTYPE");
            }
            if ((TDW_SQL_CUSTOM == type) && (nullptr != sqlMetadata))
            {
                // A custom SQL type is named from its ODBC code, by the same utilities that say
                // whether it is supported.
                return GetSqlTypeUtilities().GetStringForSqlType(sqlMetadata->GetSqlType());
            }
            // Reached by TDW_C_NOTYPE and by SQL types whose metadata is of another class.
            return TypeInfoAscii("UNKNOWN");
        }

        // True as soon as one builder exists. The directions tried are SQL to C, C to SQL and SQL
        // to SQL, so the caller need not say which side a type is on; C to C is not asked.
        bool TypeConversionInfo::CanConvert(TDWType in_sourceType, TDWType in_targetType) const
        {
            // Both types must have a table row; custom SQL types and TDW_SQL_NOTYPE are outside
            // the contract.
            KD_ASSERT(in_sourceType >= 0 && in_sourceType < TDW_SQL_NOTYPE);
            KD_ASSERT(in_targetType >= 0 && in_targetType < TDW_SQL_NOTYPE);
            const SqlConverterFactory& factory = GetConverterFactory();
            return (nullptr != factory.GetSqlToCBuilder(in_sourceType, in_targetType)) ||
                   (nullptr != factory.GetCToSqlBuilder(in_sourceType, in_targetType)) ||
                   (nullptr != factory.GetSqlToSqlBuilder(in_sourceType, in_targetType));
        }

        // Indexes without a range check, so callers must first pass the code through
        // TypeInfoInMap. The result is a real type, as an unmapped code throws.
        TDWType TypeConversionInfo::MapCheckedSqlType(int16_t in_sqlType) const
        {
            const TDWType sqlType = m_sqlToTDWMap[in_sqlType - C_TYPE_MIN];
            // Reached by codes inside the range that no list entry names, such as 0. The error
            // carries both the name and the number of the code.
            if (TDW_SQL_NOTYPE == sqlType)
            {
                TDW_THROW_SUPPORT(KD_ERR_TDW_SQL_TYPE_NOT_FOUND,
                                  LocalizableString(GetSqlTypeUtilities().GetStringForSqlType(in_sqlType)),
                                  LocalizableString(NumberConverter::ConvertInt16ToWString(in_sqlType)));
            }
            return sqlType;
        }

        // May throw as well as answer: true or false for known types, an error for a code in the
        // map's range that has no mapping.
        bool TypeConversionInfo::CanConvertSqlToC(int16_t in_srcSqlType, int16_t in_targetCType) const
        {
            // The default C type is chosen to suit the source, so this is settled before the
            // source code is even looked at.
            if (SQL_C_DEFAULT == in_targetCType)
            {
                return true;
            }
            // A source outside the map is not judged here and counts as convertible. The test also
            // fulfils the precondition of MapCheckedSqlType.
            if (!TypeInfoInMap(in_srcSqlType))
            {
                return true;
            }
            const TDWType sqlType = MapCheckedSqlType(in_srcSqlType);
            // Must precede the map lookup: a driver's C code is far beyond the array, and the
            // factory takes it as the raw code.
            if (in_targetCType >= TDW_DRIVER_C_TYPE_BASE)
            {
                return GetConverterFactory().CanConvertSqlToCustomCType(sqlType, in_targetCType);
            }
            // Codes that are neither mapped nor at the driver base or above are for the caller to
            // keep out, since the next line indexes with them.
            KD_ASSERT(TypeInfoInMap(in_targetCType));
            const TDWType cType = m_cToTDWMap[in_targetCType - C_TYPE_MIN];
            if (TDW_C_CUSTOM == cType)
            {
                return GetConverterFactory().CanConvertSqlToCustomCType(sqlType, in_targetCType);
            }
            // Without this, TDW_SQL_NOTYPE would go on to CanConvert, which demands types below
            // it.
            if (TDW_SQL_NOTYPE == cType)
            {
                TDW_THROW_SUPPORT(KD_ERR_TDW_C_TYPE_NOT_FOUND,
                                  LocalizableString(GetCTypeUtilities().GetStringForCType(in_targetCType)),
                                  LocalizableString(NumberConverter::ConvertInt16ToWString(in_targetCType)));
            }
            // For SQL_INTEGER to SQL_C_TINYINT this asks about TDW_SQL_SINTEGER and
            // TDW_C_UTINYINT.
            return CanConvert(sqlType, cType);
        }

        // The mirror of CanConvertSqlToC, with one more rejection for the target. The order of the
        // early exits decides the result when both codes are unusual.
        bool TypeConversionInfo::CanConvertCToSql(int16_t in_cType, int16_t in_sqlType) const
        {
            // Comes first, so a default C type gives true even when the SQL code would be refused
            // below.
            if (SQL_C_DEFAULT == in_cType)
            {
                return true;
            }
            // SQL_C_DEFAULT, 99, lies inside the map's range but is no SQL type. Testing it here
            // gives its own error instead of the general "type not found" from MapCheckedSqlType.
            if (SQL_C_DEFAULT == in_sqlType)
            {
                TDW_THROW_SUPPORT(KD_ERR_INVALID_PARAM_SQL_TYPE);
            }
            // As in the other direction, a SQL code outside the map counts as convertible.
            if (!TypeInfoInMap(in_sqlType))
            {
                return true;
            }
            const TDWType sqlType = MapCheckedSqlType(in_sqlType);
            // The SQL side is already a TDWType here, while the driver's C code stays raw because
            // it has no mapping.
            if (in_cType >= TDW_DRIVER_C_TYPE_BASE)
            {
                return GetConverterFactory().CanConvertCustomCTypeToSql(in_cType, sqlType);
            }
            KD_ASSERT(TypeInfoInMap(in_cType));
            const TDWType cType = m_cToTDWMap[in_cType - C_TYPE_MIN];
            if (TDW_C_CUSTOM == cType)
            {
                return GetConverterFactory().CanConvertCustomCTypeToSql(in_cType, sqlType);
            }
            // The C map marks its gaps with the SQL-side value, hence this comparison for a C
            // type.
            if (TDW_SQL_NOTYPE == cType)
            {
                TDW_THROW_SUPPORT(KD_ERR_TDW_C_TYPE_NOT_FOUND,
                                  LocalizableString(GetCTypeUtilities().GetStringForCType(in_cType)),
                                  LocalizableString(NumberConverter::ConvertInt16ToWString(in_cType)));
            }
            // Source first: the C type now takes the first place, so it is the C-to-SQL builder
            // that can match.
            return CanConvert(cType, sqlType);
        }
    }
}
