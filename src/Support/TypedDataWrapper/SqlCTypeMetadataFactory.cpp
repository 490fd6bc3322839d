/*
 * Creates metadata for ODBC C types and fills in each type's defaults. The standard types are rows
 * of a constant table, found through an index that is built at compile time. Creation, resetting
 * and re-typing in place all end in ResetTypeDefaults, which offers the object to the custom hook
 * first and then copies the table row into it. Codes from TDW_DRIVER_C_TYPE_BASE upwards can take
 * a separate custom path if the type utilities accept them.
 */
#include "Support/TypedDataWrapper/SqlCTypeMetadataFactory.h"

#include "Support/KadroThrow.h"
#include "Support/SingletonWrapperT.h"
#include "Support/TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "Support/TypedDataWrapper/TDWType.h"
#include "Support/kadro_wstring.h"

#include <sqlext.h>

#include <array>
#include <cstddef>
#include <typeinfo>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // One bit for each type family, so that a row can belong to several: SQL_C_TYPE_TIME
            // is both CSTD_DATETIME and CSTD_TIME. SetupStandardTypeDefaults turns each bit into
            // one setter call.
            enum CStdFlag : unsigned
            {
                CSTD_NONE = 0,
                CSTD_CHARACTER = 1u << 0,
                CSTD_WIDE = 1u << 1,
                CSTD_BINARY = 1u << 2,
                CSTD_EXACT = 1u << 3,
                CSTD_INTEGER = 1u << 4,
                CSTD_APPROXIMATE = 1u << 5,
                CSTD_DATETIME = 1u << 6,
                CSTD_TIME = 1u << 7,
                CSTD_INTERVAL = 1u << 8
            };

            // The fixed octet lengths are the sizes of the ODBC C structures and integers:
            // SQL_NUMERIC_STRUCT 19, date and time structures 6, timestamp 16, interval 28.
            struct CStdRow
            {
                // The code that callers pass in and the key of the row; CStdIndex uses it to place
                // the row.
                int16_t cType;
                // Several codes may share one: SQL_C_LONG and SQL_C_SLONG both map to TDW_C_SLONG
                // and so convert alike.
                TDWType tdwType;
                bool isFixedLength;
                uint64_t fixedOctetLength;
                // For interval types this is the leading field's precision, 2 by default; for
                // other types it is a length.
                uint64_t length;
                int16_t precision;
                int16_t scale;
                int32_t radix;
                unsigned flags;
            };

            // Values are given by position, in the order of the CStdRow fields. For SQL_C_NUMERIC
            // that reads: 19 octets, length 38, precision 38, scale 0, radix 10. The order of the
            // rows does not matter to the lookup as long as no code appears twice.
            constexpr CStdRow CSTD_ROWS[] = {
                {SQL_C_CHAR, TDW_C_CHAR, false, 0, 1, 1, 0, 0, CSTD_CHARACTER},
                {SQL_C_WCHAR, TDW_C_WCHAR, false, 0, 0, 0, 0, 0, CSTD_WIDE},
                {SQL_C_BINARY, TDW_C_BINARY, false, 0, 1, 1, 0, 0, CSTD_BINARY},
                {SQL_C_GUID, TDW_C_GUID, false, 0, 16, 16, 0, 0, CSTD_NONE},
                {SQL_C_DEFAULT, TDW_C_DEFAULT, false, 0, 0, 0, 0, 0, CSTD_NONE},
                {SQL_C_NUMERIC, TDW_C_NUMERIC, true, 19, 38, 38, 0, 10, CSTD_EXACT},
                {SQL_C_BIT, TDW_C_BIT, true, 1, 0, 0, 0, 0, CSTD_NONE},
                // SQL_C_TINYINT converts as a signed byte, whatever the type conversion info maps.
                {SQL_C_STINYINT, TDW_C_STINYINT, true, 1, 0, 0, 0, 0, CSTD_INTEGER},
                {SQL_C_TINYINT, TDW_C_STINYINT, true, 1, 0, 0, 0, 0, CSTD_INTEGER},
                {SQL_C_UTINYINT, TDW_C_UTINYINT, true, 1, 0, 0, 0, 0, CSTD_INTEGER},
                {SQL_C_SSHORT, TDW_C_SSHORT, true, 2, 0, 0, 0, 0, CSTD_INTEGER},
                {SQL_C_SHORT, TDW_C_SSHORT, true, 2, 0, 0, 0, 0, CSTD_INTEGER},
                {SQL_C_USHORT, TDW_C_USHORT, true, 2, 0, 0, 0, 0, CSTD_INTEGER},
                {SQL_C_SLONG, TDW_C_SLONG, true, 4, 0, 0, 0, 0, CSTD_INTEGER},
                {SQL_C_LONG, TDW_C_SLONG, true, 4, 0, 0, 0, 0, CSTD_INTEGER},
                {SQL_C_ULONG, TDW_C_ULONG, true, 4, 0, 0, 0, 0, CSTD_INTEGER},
                {SQL_C_SBIGINT, TDW_C_SBIGINT, true, 8, 0, 0, 0, 0, CSTD_INTEGER},
                {SQL_C_UBIGINT, TDW_C_UBIGINT, true, 8, 0, 0, 0, 0, CSTD_INTEGER},
                {SQL_C_FLOAT, TDW_C_FLOAT, true, 4, 24, 24, 0, 2, CSTD_APPROXIMATE},
                {SQL_C_DOUBLE, TDW_C_DOUBLE, true, 8, 53, 53, 0, 2, CSTD_APPROXIMATE},
                {SQL_C_DATE, TDW_C_TYPE_DATE, true, 6, 0, 0, 0, 0, CSTD_DATETIME},
                {SQL_C_TYPE_DATE, TDW_C_TYPE_DATE, true, 6, 0, 0, 0, 0, CSTD_DATETIME},
                {SQL_C_TIME, TDW_C_TYPE_TIME, true, 6, 0, 0, 0, 0, CSTD_DATETIME | CSTD_TIME},
                {SQL_C_TYPE_TIME, TDW_C_TYPE_TIME, true, 6, 0, 0, 0, 0, CSTD_DATETIME | CSTD_TIME},
                {SQL_C_TIMESTAMP, TDW_C_TYPE_TIMESTAMP, true, 16, 0, 6, 6, 0, CSTD_DATETIME | CSTD_TIME},
                {SQL_C_TYPE_TIMESTAMP, TDW_C_TYPE_TIMESTAMP, true, 16, 0, 6, 6, 0, CSTD_DATETIME | CSTD_TIME},
                {SQL_C_INTERVAL_YEAR, TDW_C_INTERVAL_YEAR, true, 28, 2, 0, 0, 0, CSTD_INTERVAL},
                {SQL_C_INTERVAL_MONTH, TDW_C_INTERVAL_MONTH, true, 28, 2, 0, 0, 0, CSTD_INTERVAL},
                {SQL_C_INTERVAL_DAY, TDW_C_INTERVAL_DAY, true, 28, 2, 0, 0, 0, CSTD_INTERVAL},
                {SQL_C_INTERVAL_HOUR, TDW_C_INTERVAL_HOUR, true, 28, 2, 0, 0, 0, CSTD_INTERVAL},
                {SQL_C_INTERVAL_MINUTE, TDW_C_INTERVAL_MINUTE, true, 28, 2, 0, 0, 0, CSTD_INTERVAL},
                {SQL_C_INTERVAL_YEAR_TO_MONTH, TDW_C_INTERVAL_YEAR_TO_MONTH, true, 28, 2, 0, 0, 0, CSTD_INTERVAL},
                {SQL_C_INTERVAL_DAY_TO_HOUR, TDW_C_INTERVAL_DAY_TO_HOUR, true, 28, 2, 0, 0, 0, CSTD_INTERVAL},
                {SQL_C_INTERVAL_DAY_TO_MINUTE, TDW_C_INTERVAL_DAY_TO_MINUTE, true, 28, 2, 0, 0, 0, CSTD_INTERVAL},
                {SQL_C_INTERVAL_HOUR_TO_MINUTE, TDW_C_INTERVAL_HOUR_TO_MINUTE, true, 28, 2, 0, 0, 0, CSTD_INTERVAL},
                {SQL_C_INTERVAL_SECOND, TDW_C_INTERVAL_SECOND, true, 28, 2, 6, 6, 0, CSTD_INTERVAL},
                {SQL_C_INTERVAL_DAY_TO_SECOND, TDW_C_INTERVAL_DAY_TO_SECOND, true, 28, 2, 6, 6, 0, CSTD_INTERVAL},
                {SQL_C_INTERVAL_HOUR_TO_SECOND, TDW_C_INTERVAL_HOUR_TO_SECOND, true, 28, 2, 6, 6, 0, CSTD_INTERVAL},
                {SQL_C_INTERVAL_MINUTE_TO_SECOND, TDW_C_INTERVAL_MINUTE_TO_SECOND, true, 28, 2, 6, 6, 0, CSTD_INTERVAL},
            };

            // The standard C type codes run from SQL_C_UTINYINT (-28) to the last interval (113): a
            // row is found by its code, not searched for, since every new C value looks one up.
            constexpr int CSTD_LOWEST_CODE = SQL_C_UTINYINT;
            constexpr int CSTD_HIGHEST_CODE = SQL_C_INTERVAL_MINUTE_TO_SECOND;
            // 113 - (-28) + 1 = 142 slots, one for each code in the range, including codes that no
            // type uses.
            constexpr size_t CSTD_CODES = CSTD_HIGHEST_CODE - CSTD_LOWEST_CODE + 1;

            // Builds the map from type code to row number. A code's slot is its distance from the
            // lowest code: SQL_C_UTINYINT (-28) uses slot 0 and SQL_C_CHAR (1) uses slot 29. As
            // this runs at compile time, a row whose code lies outside the range breaks the build
            // instead of writing past the array.
            constexpr std::array<int8_t, CSTD_CODES> CStdIndex()
            {
                std::array<int8_t, CSTD_CODES> index{};
                for (size_t i = 0; i < CSTD_CODES; ++i)
                {
                    // Row 0 is a real row, SQL_C_CHAR, so an empty slot needs a negative mark. The
                    // int8_t entries can number rows up to 127.
                    index[i] = -1;
                }
                for (size_t row = 0; row < sizeof(CSTD_ROWS) / sizeof(CSTD_ROWS[0]); ++row)
                {
                    int8_t& entry = index[static_cast<size_t>(CSTD_ROWS[row].cType - CSTD_LOWEST_CODE)];
                    // The first row for a code wins; a later duplicate would be ignored without
                    // notice.
                    if (entry < 0)
                    {
                        entry = static_cast<int8_t>(row);
                    }
                }
                return index;
            }

            // Being constexpr, the index is ready before any static object is constructed.
            constexpr std::array<int8_t, CSTD_CODES> CSTD_INDEX = CStdIndex();

            // Returns null both for a code outside the range and for a gap inside it: code 50
            // leads to slot 78, which holds -1.
            const CStdRow* CStdFindRow(int16_t in_cType)
            {
                if ((in_cType < CSTD_LOWEST_CODE) || (in_cType > CSTD_HIGHEST_CODE))
                {
                    return nullptr;
                }
                const int8_t row = CSTD_INDEX[static_cast<size_t>(in_cType - CSTD_LOWEST_CODE)];
                return (row < 0) ? nullptr : &CSTD_ROWS[row];
            }
        }

        // The encoding for SQL_C_CHAR is copied here, so a later change to s_appCharEncoding does
        // not reach a factory that already exists. The null utilities pointer makes GetUtilities
        // use the shared instance.
        SqlCTypeMetadataFactory::SqlCTypeMetadataFactory() :
            m_cCharEncoding(kadro_wstring::s_appCharEncoding), m_cDataTypeUtilities(nullptr)
        {
        }

        SqlCTypeMetadataFactory::~SqlCTypeMetadataFactory() {}

        SqlCDataTypeUtilities& SqlCTypeMetadataFactory::GetUtilities() const
        {
            return (nullptr != m_cDataTypeUtilities) ? *m_cDataTypeUtilities
                                                     : *SingletonWrapperT<SqlCDataTypeUtilities>::GetInstance();
        }

        // A custom code goes to the custom creator alone and gets no defaults from here. For a
        // code with no table row, ResetTypeDefaults throws unless the custom hook handles it, and
        // the holder then frees the new object.
        AutoPtr<SqlCTypeMetadata> SqlCTypeMetadataFactory::CreateNewSqlCTypeMetadata(int16_t in_cType)
        {
            if (ShouldCallCreateNewCustomSqlCTypeMetadata(in_cType))
            {
                return CreateNewCustomSqlCTypeMetadata(in_cType);
            }
            AutoPtr<SqlCTypeMetadata> metadata(
                new SqlCTypeMetadata(in_cType, GetUtilities().RequiresPrecision(in_cType)));
            ResetTypeDefaults(metadata.Get());
            return metadata;
        }

        // Flags are cleared before the hook runs, so a hook that returns true starts from a clean
        // set and must fill in everything itself. The type code stays as it is.
        void SqlCTypeMetadataFactory::ResetTypeDefaults(SqlCTypeMetadata* io_typeMetadata)
        {
            KD_ASSERT(io_typeMetadata);
            io_typeMetadata->ClearTypeFlags();
            if (!ResetCustomTypeDefaults(io_typeMetadata))
            {
                SetupStandardTypeDefaults(*io_typeMetadata);
            }
        }

        bool SqlCTypeMetadataFactory::RetypeInPlace(SqlCTypeMetadata* io_typeMetadata, int16_t in_cType)
        {
            KD_ASSERT(io_typeMetadata);
            // Only an object of exactly the base class is re-typed, since Retype would not reset
            // what a derived class adds. Custom and unknown codes are refused before anything
            // changes, so the caller still holds intact metadata and can turn to
            // CreateNewSqlCTypeMetadata.
            if ((typeid(*io_typeMetadata) != typeid(SqlCTypeMetadata)) ||
                ShouldCallCreateNewCustomSqlCTypeMetadata(in_cType) || (nullptr == CStdFindRow(in_cType)))
            {
                return false;
            }
            // Retype must come first: the defaults are looked up by the code it stores.
            io_typeMetadata->Retype(in_cType, GetUtilities().RequiresPrecision(in_cType));
            ResetTypeDefaults(io_typeMetadata);
            return true;
        }

        void SqlCTypeMetadataFactory::SetupStandardTypeDefaults(SqlCTypeMetadata& io_typeMetadata)
        {
            const int16_t cType = io_typeMetadata.GetCType();
            // Read now: the driver-manager encoding is fixed at start-up, after static objects.
            io_typeMetadata.SetEncoding((SQL_C_CHAR == cType) ? m_cCharEncoding
                                                              : kadro_wstring::s_driverManagerEncoding);

            const CStdRow* row = CStdFindRow(cType);
            // Reached for a code without a row that the custom hook did not handle. By now the
            // flags are cleared and the encoding is set, so the object is only partly reset when
            // this throws.
            if (nullptr == row)
            {
                KDTHROWARGPARAM(kadro_wstring("io_typeMetadata"));
            }
            // Copies the whole row, so nothing from an earlier type stays in these fields.
            // SQL_C_TIMESTAMP, for example, becomes TDW_C_TYPE_TIMESTAMP with 16 octets, length 0,
            // precision 6 and scale 6.
            io_typeMetadata.SetTDWType(row->tdwType);
            io_typeMetadata.SetIsFixedLength(row->isFixedLength);
            io_typeMetadata.SetFixedOctetLength(row->fixedOctetLength);
            io_typeMetadata.SetLengthOrIntervalPrecision(row->length);
            io_typeMetadata.SetPrecision(row->precision);
            io_typeMetadata.SetScale(row->scale);
            io_typeMetadata.SetNumPrecRadix(row->radix);
            // Each family is set to true or false, not just switched on. For SQL_C_TIMESTAMP the
            // flags are 64 + 128 = 192, so only the datetime and time setters receive true.
            io_typeMetadata.SetIsCharacterType(0 != (row->flags & CSTD_CHARACTER));
            io_typeMetadata.SetIsWideCharacterType(0 != (row->flags & CSTD_WIDE));
            io_typeMetadata.SetIsBinaryType(0 != (row->flags & CSTD_BINARY));
            io_typeMetadata.SetIsExactNumericType(0 != (row->flags & CSTD_EXACT));
            io_typeMetadata.SetIsIntegerType(0 != (row->flags & CSTD_INTEGER));
            io_typeMetadata.SetIsApproximateNumericType(0 != (row->flags & CSTD_APPROXIMATE));
            io_typeMetadata.SetIsDatetimeType(0 != (row->flags & CSTD_DATETIME));
            io_typeMetadata.SetIsTimeType(0 != (row->flags & CSTD_TIME));
            io_typeMetadata.SetIsIntervalType(0 != (row->flags & CSTD_INTERVAL));
        }

        // Codes below the driver range are answered without asking the utilities, so a standard
        // code cannot be claimed as custom.
        bool SqlCTypeMetadataFactory::ShouldCallCreateNewCustomSqlCTypeMetadata(int16_t in_cType) const
        {
            if (in_cType < TDW_DRIVER_C_TYPE_BASE)
            {
                return false;
            }
            return GetUtilities().IsSupportedCustomType(in_cType);
        }

        // False means not handled, and the standard table is used.
        bool SqlCTypeMetadataFactory::ResetCustomTypeDefaults(SqlCTypeMetadata*)
        {
            return false;
        }

        // Reached only once the utilities accept a custom code. Accepting one therefore needs a
        // creator to go with it, or creating its metadata throws.
        AutoPtr<SqlCTypeMetadata> SqlCTypeMetadataFactory::CreateNewCustomSqlCTypeMetadata(int16_t)
        {
            KDTHROWOPR_NAMED("SqlCTypeMetadataFactory::CreateNewCustomSqlCTypeMetadata");
        }
    }
}
