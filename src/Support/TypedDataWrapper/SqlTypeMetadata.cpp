/*
 * Answers size questions about one SQL type and guards the values stored for it. The type flags
 * and type codes, filled in by the factory, choose the branch in the size methods and in the
 * precision and length setters, so a setter applies the rules of whatever type is in place when it
 * is called. Sizes are worked out on each request from the stored precision, scale and leading
 * interval digits; types without such a rule fall back on the stored column and display sizes. A
 * change of sign goes back to the factory, because other fields depend on it.
 */
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"

#include "Support/ConversionUtilities.h"
#include "Support/KadroAssert.h"
#include "Support/KadroThrow.h"
#include "Support/NumberConverter.h"
#include "Support/SupportException.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"

#include <sqlext.h>

#include <cstdint>
#include <string>
#include <typeinfo>

namespace Kadro
{
    namespace Support
    {
        namespace
        {
            // Interval texts: the leading field's digits plus the fixed characters of the later
            // fields, plus the point and the fraction when the type ends in seconds.
            struct SqlMetaIntervalShape
            {
                uint64_t columnExtra; ///< characters besides the leading digits in the column size
                // Only these types let m_precision, the number of fraction digits, lengthen the
                // text.
                bool endsInSeconds;
            };

            // Each field after the leading one costs three characters, a separator and two digits,
            // so DAY TO SECOND, with hours, minutes and seconds after the days, has 3 * 3 = 9. The
            // leading digits are left out because they vary with the stored interval precision.
            // Any other code aborts, so callers test IsIntervalType first.
            SqlMetaIntervalShape SqlMetaShapeOf(int16_t in_sqlType)
            {
                switch (in_sqlType)
                {
                case SQL_INTERVAL_YEAR:
                case SQL_INTERVAL_MONTH:
                case SQL_INTERVAL_DAY:
                case SQL_INTERVAL_HOUR:
                case SQL_INTERVAL_MINUTE:
                    return {0, false};
                case SQL_INTERVAL_YEAR_TO_MONTH:
                case SQL_INTERVAL_DAY_TO_HOUR:
                case SQL_INTERVAL_HOUR_TO_MINUTE:
                    return {3, false};
                case SQL_INTERVAL_DAY_TO_MINUTE:
                    return {6, false};
                case SQL_INTERVAL_SECOND:
                    return {0, true};
                case SQL_INTERVAL_MINUTE_TO_SECOND:
                    return {3, true};
                case SQL_INTERVAL_HOUR_TO_SECOND:
                    return {6, true};
                case SQL_INTERVAL_DAY_TO_SECOND:
                    return {9, true};
                default:
                    kadro_abort(__func__, __FILE__, __LINE__, "%d is not an interval SQL type",
                                static_cast<int>(in_sqlType));
                }
            }

            // Sizes are summed in 64 bits; one that does not fit the 32-bit answer is the
            // number-cast error rather than a wrapped value.
            uint32_t SqlMetaNarrowSize(uint64_t in_value, const char* in_operation, int in_line)
            {
                // UINT32_MAX itself still fits; 4294967296 is the first value refused.
                if (in_value > UINT32_MAX)
                {
                    Impl::ThrowNumberCastException(in_operation, in_line, std::to_string(in_value).c_str(),
                                                   typeid(unsigned long long).name(), typeid(unsigned int).name(),
                                                   __FILE__, "due to being outside the bound of the new type.");
                }
                return static_cast<uint32_t>(in_value);
            }

            LocalizableString SqlMetaNumber(int64_t in_value)
            {
                return LocalizableString(NumberConverter::ConvertIntNativeToWString(in_value));
            }

            [[noreturn]] void SqlMetaThrowPrecisionExceeded(int64_t in_value)
            {
                // The message takes the refused value and the largest precision allowed, 9.
                KDTHROW(BadPrecisionException(
                    SupportError(KD_ERR_PREC_EXCEEDED),
                    std::vector<LocalizableString>{SqlMetaNumber(in_value), LocalizableString(kadro_wstring("9"))}));
            }

            [[noreturn]] void SqlMetaThrowPrecisionNegative()
            {
                KDTHROW(BadPrecisionException(SupportError(KD_ERR_PREC_LESS_THAN_ZERO)));
            }
        }

        // Leaves a blank type that the factory's set-up still has to fill. The factory's address
        // is kept and SetIsUnsigned calls through it, so the factory must outlive this object and
        // its copies.
        SqlTypeMetadata::SqlTypeMetadata(SqlTypeMetadataFactory& in_factory) :
            m_factory(&in_factory), m_columnSize(0), m_displaySize(0), m_dataSourceType(0), m_sqlType(0),
            m_userDataType(0), m_verboseType(0), m_dataTypeVersion(1), m_intervalCode(0),
            m_lengthOrIntervalPrecision(0), m_scale(0), m_precision(0), m_bufferOwnership(TDW_BUFFER_OWNED),
            m_isFixedPrecScale(false), m_isUnsigned(false), m_isWideType(false), m_precisionApplies(false)
        {
        }

        SqlTypeMetadata::SqlTypeMetadata(const SqlTypeMetadata& in_other) = default;

        SqlTypeMetadata::~SqlTypeMetadata() {}

        // Tests exact numerics only. Precision comes first, so when both values are negative the
        // precision error is the one reported. SetScale accepts a negative scale, which makes this
        // the place where it is found.
        void SqlTypeMetadata::CheckValidity() const
        {
            if (!IsExactNumericType())
            {
                return;
            }
            if (m_precision < 0)
            {
                SqlMetaThrowPrecisionNegative();
            }
            if (m_scale < 0)
            {
                KDTHROW(BadScaleException(SupportError(KD_ERR_SCALE_LESS_THAN_ZERO)));
            }
        }

        // The length argument matters only for binary and character types, whose size is the
        // length itself; the other types ignore it and use the stored fields.
        uint32_t SqlTypeMetadata::GetColumnSize(uint32_t in_length) const
        {
            if (IsBinaryType() || IsCharacterType() || IsWideCharacterType())
            {
                return in_length;
            }
            if (IsExactNumericType())
            {
                return static_cast<uint32_t>(m_precision);
            }
            if (TDW_SQL_TYPE_TIME == GetTDWType())
            {
                // "hh:mm:ss" takes 8 characters; a fraction adds the point and its digits, so
                // precision 3 gives 3 + 9 = 12.
                return (0 == m_precision) ? 8 : SqlMetaNarrowSize(int64_t(m_precision) + 9, __func__, __LINE__);
            }
            if (TDW_SQL_TYPE_TIMESTAMP == GetTDWType())
            {
                // "yyyy-mm-dd hh:mm:ss" takes 19 characters; precision 6 gives 6 + 20 = 26, the
                // size in the factory's timestamp rows.
                return (0 == m_precision) ? 19 : SqlMetaNarrowSize(int64_t(m_precision) + 20, __func__, __LINE__);
            }
            if (IsIntervalType())
            {
                const SqlMetaIntervalShape shape = SqlMetaShapeOf(m_sqlType);
                // For intervals this field holds the digits of the leading field. DAY TO SECOND
                // with 2 leading digits and 6 fraction digits gives 2 + 9 + 7 = 18.
                uint64_t size = (m_lengthOrIntervalPrecision & 0xFFFFFFFFu) + shape.columnExtra;
                if (shape.endsInSeconds && 0 != m_precision)
                {
                    size += static_cast<uint64_t>(int64_t(m_precision) + 1);
                }
                return SqlMetaNarrowSize(size, __func__, __LINE__);
            }
            return m_columnSize;
        }

        // Binary and character lengths pass through at full width. For the other types the length
        // has to fit 32 bits before the narrower overload is asked, or the number-cast error is
        // thrown.
        uint64_t SqlTypeMetadata::GetColumnSize(uint64_t in_length) const
        {
            if (IsBinaryType() || IsCharacterType() || IsWideCharacterType())
            {
                return in_length;
            }
            return GetColumnSize(SqlMetaNarrowSize(in_length, "GetColumnSize", __LINE__));
        }

        // The largest number of characters a value needs as text. It differs from the column size
        // where a sign, a point or hexadecimal digits are added.
        uint32_t SqlTypeMetadata::GetDisplaySize(uint32_t in_length) const
        {
            if (IsCharacterType() || IsWideCharacterType())
            {
                return in_length;
            }
            if (IsBinaryType())
            {
                // Two hexadecimal digits per byte.
                return SqlMetaNarrowSize(uint64_t(in_length) * 2, "GetDisplaySize", __LINE__);
            }
            if (IsExactNumericType())
            {
                // DECIMAL without a user data type counts 134 digits whatever its precision,
                // giving 136 with sign and point, the same figure SetPrecision stores as its octet
                // length. NUMERIC(38,0) gives 40, and NUMERIC(38,38) gives 41 when leading zeros
                // are kept.
                const int64_t digits =
                    ((SQL_DECIMAL == m_sqlType) && (0 == m_userDataType)) ? 134 : int64_t(m_precision);
                // Sign and point, and a zero before the point when every digit is a fraction digit.
                const bool leadingZero = (digits == m_scale) && ConversionUtilities::s_keepNumstringLeadingZero;
                return static_cast<uint32_t>(digits + (leadingZero ? 3 : 2));
            }
            if ((TDW_SQL_TYPE_TIME == GetTDWType()) || (TDW_SQL_TYPE_TIMESTAMP == GetTDWType()))
            {
                // Times and timestamps carry no sign, so both sizes are the same.
                return GetColumnSize(in_length);
            }
            if (IsIntervalType())
            {
                // The column size's text plus a sign; a fraction adds its point and digits.
                const SqlMetaIntervalShape shape = SqlMetaShapeOf(m_sqlType);
                // DAY TO SECOND with 2 leading and 6 fraction digits: 2 + 9 + 1 here and 7 for the
                // fraction make 19.
                uint64_t size = (m_lengthOrIntervalPrecision & 0xFFFFFFFFu) + shape.columnExtra + 1;
                if (shape.endsInSeconds)
                {
                    size += static_cast<uint64_t>(int64_t(m_precision) + 1);
                }
                return SqlMetaNarrowSize(size, "GetDisplaySize", __LINE__);
            }
            return m_displaySize;
        }

        void SqlTypeMetadata::SetScale(int16_t in_scale)
        {
            m_scale = in_scale;
        }

        // The limits depend on the type: 0 to 9 for intervals, times and timestamps, no negative
        // value for exact numerics, and no check for the rest. Each check comes before any store,
        // so a refused value leaves the old precision in place. For exact numerics the octet
        // length is renewed too, for example 38 + 2 = 40 for NUMERIC(38).
        void SqlTypeMetadata::SetPrecision(int16_t in_precision)
        {
            if (IsIntervalType())
            {
                if (in_precision >= 10)
                {
                    SqlMetaThrowPrecisionExceeded(in_precision);
                }
                if (in_precision < 0)
                {
                    SqlMetaThrowPrecisionNegative();
                }
            }
            else if (IsExactNumericType())
            {
                if (in_precision < 0)
                {
                    SqlMetaThrowPrecisionNegative();
                }
                // DECIMAL keeps room for its largest text whatever the precision.
                SetOctetLength(((SQL_DECIMAL == m_sqlType) && (0 == m_userDataType))
                                   ? 136
                                   : static_cast<uint64_t>(in_precision) + 2);
            }
            else if ((TDW_SQL_TYPE_TIME == GetTDWType()) || (TDW_SQL_TYPE_TIMESTAMP == GetTDWType()))
            {
                if (in_precision < 0)
                {
                    SqlMetaThrowPrecisionNegative();
                }
                if (in_precision >= 10)
                {
                    SqlMetaThrowPrecisionExceeded(in_precision);
                }
            }
            m_precision = in_precision;
        }

        // The copy refers to the same factory as this object, and the returned AutoPtr owns it.
        AutoPtr<SqlTypeMetadata> SqlTypeMetadata::Clone() const
        {
            return AutoPtr<SqlTypeMetadata>(new SqlTypeMetadata(*this));
        }

        // An interval type keeps its leading field's digit count here, at most 9; other types keep
        // a length, which is not limited.
        void SqlTypeMetadata::SetLengthOrIntervalPrecision(uint64_t in_value)
        {
            if (IsIntervalType() && (in_value >= 10))
            {
                // Built here and not through SqlMetaThrowPrecisionExceeded, whose signed parameter
                // could not hold the upper half of the unsigned range.
                KDTHROW(BadPrecisionException(
                    SupportError(KD_ERR_PREC_EXCEEDED),
                    std::vector<LocalizableString>{LocalizableString(NumberConverter::ConvertUInt64ToWString(in_value)),
                                                   LocalizableString(kadro_wstring("9"))}));
            }
            m_lengthOrIntervalPrecision = in_value;
        }

        // The sign also decides the TDW type, the local type name and some sizes of an integer
        // type, so the factory changes them together with the flag.
        void SqlTypeMetadata::SetIsUnsigned(bool in_isUnsigned)
        {
            KD_ASSERT(m_factory);
            m_factory->SetTypeSign(*this, in_isUnsigned);
        }

        // Has to run after the type flags are final, since the result is stored and does not
        // follow later flag changes. The factory calls it as the last step of its set-up.
        void SqlTypeMetadata::OnSqlTypeSet()
        {
            m_precisionApplies = IsApproximateNumericType() || IsExactNumericType() || IsTimeType() || IsIntervalType();
        }
    }
}
