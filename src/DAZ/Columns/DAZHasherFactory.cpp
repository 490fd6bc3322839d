/*
 * Chooses the hasher that fits a column's SQL type and gives it a seed. CreateHasher reads the
 * column's metadata, MakeHasher turns the type into a concrete hasher, and the seed is applied
 * last, so a hasher that reaches the caller is ready to use. ExactNumericHasher does the work for
 * NUMERIC and DECIMAL values, which are hashed through their value type and not as a run of raw
 * bytes.
 */
#include "DAZ/DAZHasherFactory.h"

#include "DAZ/IColumn.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/TDWDateTime.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"
#include "Support/TypedDataWrapper/TDWGuid.h"
#include "Support/TypedDataWrapper/TDWIntervals.h"

#include <cstring>

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        // The data must be the in-memory form of TDWExactNumericType, because its bytes are viewed
        // as such an object and hashed by that type with this hasher's seed.
        uint32_t ExactNumericHasher::Hash(unsigned char const* in_data, uint32_t in_length)
        {
            if (nullptr == in_data)
            {
                // A null value has no bytes to hash, so the seed itself is the result and nulls
                // hash alike under one seed. The length is not looked at in this case.
                return GetSeed();
            }
            // The copy below takes exactly sizeof(TDWExactNumericType) bytes, so a shorter buffer
            // would be read past its end.
            if (sizeof(TDWExactNumericType) != in_length)
            {
                KD_ABORT("Invalid length for ExactNumericHasher");
            }
            // Column buffers need not align their values: hash an aligned copy of the bytes.
            alignas(TDWExactNumericType) unsigned char aligned[sizeof(TDWExactNumericType)];
            std::memcpy(aligned, in_data, sizeof(aligned));
            return reinterpret_cast<TDWExactNumericType const*>(aligned)->Hash(GetSeed());
        }

        namespace
        {
            // Returns a new hasher as a bare pointer that the caller must own. Signed and unsigned
            // integers of one width share a case, since the hasher depends on the width alone.
            IHasher* MakeHasher(IColumn const& in_column, SqlTypeMetadata const& in_metadata)
            {
                switch (in_metadata.GetTDWType())
                {
                case TDW_SQL_CHAR:
                case TDW_SQL_VARCHAR:
                case TDW_SQL_LONGVARCHAR:
                case TDW_SQL_WCHAR:
                case TDW_SQL_WVARCHAR:
                case TDW_SQL_WLONGVARCHAR:
                    // Character hashing depends on the column's collation as well as the encoding,
                    // so the collation makes the hasher. Detach gives up ownership to fit the bare
                    // return type.
                    return in_column.GetCollation()->CreateHasher(in_metadata.GetEncoding()).Detach();
                case TDW_SQL_BIT:
                case TDW_SQL_STINYINT:
                case TDW_SQL_UTINYINT:
                    return new IntegerTypeHasher<1>();
                case TDW_SQL_SSMALLINT:
                case TDW_SQL_USMALLINT:
                    return new IntegerTypeHasher<2>();
                case TDW_SQL_SINTEGER:
                case TDW_SQL_UINTEGER:
                    return new IntegerTypeHasher<4>();
                case TDW_SQL_SBIGINT:
                case TDW_SQL_UBIGINT:
                    return new IntegerTypeHasher<8>();
                case TDW_SQL_NUMERIC:
                case TDW_SQL_DECIMAL:
                    return new ExactNumericHasher();
                case TDW_SQL_TYPE_DATE:
                    return new FixedLenTypeHasher<TDWDate>();
                case TDW_SQL_TYPE_TIME:
                    return new FixedLenTypeHasher<TDWTime>();
                case TDW_SQL_TYPE_TIMESTAMP:
                    return new FixedLenTypeHasher<TDWTimestamp>();
                case TDW_SQL_INTERVAL_DAY:
                case TDW_SQL_INTERVAL_HOUR:
                case TDW_SQL_INTERVAL_MINUTE:
                case TDW_SQL_INTERVAL_MONTH:
                case TDW_SQL_INTERVAL_YEAR:
                    return new FixedLenTypeHasher<TDWSingleFieldInterval>();
                case TDW_SQL_INTERVAL_DAY_TO_HOUR:
                    return new FixedLenTypeHasher<TDWDayHourInterval>();
                case TDW_SQL_INTERVAL_DAY_TO_MINUTE:
                    return new FixedLenTypeHasher<TDWDayMinuteInterval>();
                case TDW_SQL_INTERVAL_DAY_TO_SECOND:
                    return new FixedLenTypeHasher<TDWDaySecondInterval>();
                case TDW_SQL_INTERVAL_HOUR_TO_MINUTE:
                    return new FixedLenTypeHasher<TDWHourMinuteInterval>();
                case TDW_SQL_INTERVAL_HOUR_TO_SECOND:
                    return new FixedLenTypeHasher<TDWHourSecondInterval>();
                case TDW_SQL_INTERVAL_MINUTE_TO_SECOND:
                    return new FixedLenTypeHasher<TDWMinuteSecondInterval>();
                case TDW_SQL_INTERVAL_SECOND:
                    return new FixedLenTypeHasher<TDWSecondInterval>();
                case TDW_SQL_INTERVAL_YEAR_TO_MONTH:
                    return new FixedLenTypeHasher<TDWYearMonthInterval>();
                case TDW_SQL_GUID:
                    return new FixedLenTypeHasher<TDWGuid>();
                default:
                    // Binary, floating point and the rest hash exactly the bytes given.
                    return new DAZBinaryHasher();
                }
            }
        }

        AutoPtr<IHasher> DAZHasherFactory::CreateHasher(IColumn const& in_column, uint32_t in_seed)
        {
            SqlTypeMetadata const* metadata = in_column.GetMetadata();
            // A non-zero user data type gets an empty pointer, even if its TDW type has a case in
            // MakeHasher, so callers must test the result before hashing.
            if (0 != metadata->GetUserDataType())
            {
                return AutoPtr<IHasher>();
            }
            AutoPtr<IHasher> hasher(MakeHasher(in_column, *metadata));
            // Keeps an empty result from being dereferenced; the caller then receives it as it is.
            if (!hasher.IsNull())
            {
                hasher->Seed(in_seed);
            }
            return hasher;
        }
    }
}
