/*
 * Describes how each standard SQL value type is laid out in memory, as a list of fields with kind,
 * offset and size, plus the size of the whole value. The constructors reject layouts that overlap
 * or do not fit, and the fixed layouts are built through them once at load.
 * GetDescriptorForStandardType then maps a column's metadata to a copy of one of these, or builds
 * a fresh descriptor for character and binary types, whose size depends on the column. The static
 * assertions tie the tables to the value classes, so both must be changed together.
 */
#include "DAZ/TypeDescriptor.h"

#include "DAZ/DAZDriverSingleton.h"
#include "DAZ/IDriver.h"
#include "Support/EncodingInfo.h"
#include "Support/ILogger.h"
#include "Support/KadroThrow.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/TDWDateTime.h"
#include "Support/TypedDataWrapper/TDWExactNumericType.h"
#include "Support/TypedDataWrapper/TDWGuid.h"
#include "Support/TypedDataWrapper/TDWIntervals.h"
#include "Tools/KadroTrace.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        namespace
        {
            // The layouts below describe the value classes byte for byte.
            static_assert(sizeof(TDWExactNumericType) == 68, "exact numeric layout");
            static_assert(sizeof(TDWDate) == 6 && sizeof(TDWTime) == 12 && sizeof(TDWTimestamp) == 16,
                          "date and time layouts");
            // The fields end at byte 17 (4 + 2 + 2 + 8 + 1); alignment to 4 rounds the size up to
            // 20.
            static_assert(sizeof(TDWGuid) == 20, "GUID layout");
            // Each size is 4 bytes per number plus 1 for the sign, rounded up to a multiple of 4:
            // one number gives 5 and so 8, three give 13 and so 16, five give 21 and so 24.
            static_assert(sizeof(TDWSingleFieldInterval) == 8 && sizeof(TDWYearMonthInterval) == 12 &&
                              sizeof(TDWDayHourInterval) == 12 && sizeof(TDWDayMinuteInterval) == 16 &&
                              sizeof(TDWDaySecondInterval) == 24 && sizeof(TDWHourMinuteInterval) == 12 &&
                              sizeof(TDWHourSecondInterval) == 20 && sizeof(TDWMinuteSecondInterval) == 16 &&
                              sizeof(TDWSecondInterval) == 12,
                          "interval layouts");

            /// Offsets and sizes are added in 64 bits so that a field near 4 GiB cannot wrap.
            uint64_t End(Field const& in_field)
            {
                // In 32 bits, offset 0xFFFFFFFC plus size 8 would wrap to 4 and look like an early
                // end; here it stays 0x100000004.
                return static_cast<uint64_t>(in_field.m_offset) + in_field.m_size;
            }

            bool OffsetOrder(Field const& in_left, Field const& in_right)
            {
                return in_left.m_offset < in_right.m_offset;
            }

            /// n unsigned 32-bit fields 4 bytes apart, then the one-byte sign flag.
            std::vector<Field> IntervalFields(uint32_t in_count)
            {
                // For a count of 2 this gives numbers at offsets 0 and 4 and the sign at 8, ending
                // at byte 9. The padding behind the sign is not a field; it shows only in the type
                // size given with the list.
                std::vector<Field> fields;
                for (uint32_t i = 0; i < in_count; ++i)
                {
                    fields.push_back(Field{FIELD_UINT32, 4 * i, 4});
                }
                fields.push_back(Field{FIELD_UINT8, 4 * in_count, 1});
                return fields;
            }

            /// The byte size a variable-length value of the type may reach: its length in code
            /// units of its encoding, capped at what a 32-bit field size can state.
            uint32_t VarBytesSize(SqlTypeMetadata const& in_metadata)
            {
                uint64_t const unit = EncodingInfo::GetNumBytesInCodeUnit(in_metadata.GetEncoding());
                uint64_t const length = in_metadata.GetLengthOrIntervalPrecision();
                uint64_t const limit = std::numeric_limits<uint32_t>::max();
                // Comparing with the quotient avoids relying on a product that might not fit. With
                // 2-byte units a length of 100 gives 200, while 2147483648 exceeds 4294967295 / 2
                // and is capped at 4294967295.
                if (length > limit / unit)
                {
                    return static_cast<uint32_t>(limit);
                }
                return static_cast<uint32_t>(length * unit);
            }

            void LogInvalidType(SqlTypeMetadata const& in_metadata)
            {
                // Logging is an extra on the way to the caller's own exception. Whatever the
                // driver or its log throws is swallowed below, so that it cannot replace the
                // invalid-type error, and without a driver or log the trace is all that is
                // written.
                int const tdwType = static_cast<int>(in_metadata.GetTDWType());
                int const sqlType = static_cast<int>(in_metadata.GetSqlType());
                KD_TRACE(1, "Invalid TDWType %d (SQL type is: %d)", tdwType, sqlType);
                try
                {
                    IDriver* driver = DAZDriverSingleton::GetDAZDriver();
                    ILogger* log = (nullptr != driver) ? driver->GetDriverLog() : nullptr;
                    if ((nullptr != log) && (log->GetLogLevel() > LOG_FATAL))
                    {
                        log->LogError("Kadro::DAZ", "TypeDescriptor", "GetDescriptorForStandardType",
                                      "Invalid TDWType %d (SQL type is: %d)", tdwType, sqlType);
                    }
                }
                catch (...)
                {
                    KD_TRACE(1, "Exception thrown during EXCEPTION_LOG_SWALLOW_EXCEPTIONS.");
                }
            }
        }

        TypeDescriptor::TypeDescriptor(Field const& in_field, size_t in_typeSize, TypeValidationFunction in_validation,
                                       void const* in_context) :
            m_fields(1, in_field),
            m_typeSize(in_typeSize), m_validation(in_validation), m_context(in_context)
        {
            // A type size of 0 means that no fixed size is stated, as for variable-length values,
            // and switches this check off. A 4-byte field at offset 0 in a 4-byte type passes,
            // since its end may equal the size.
            if ((0 != in_typeSize) && (in_typeSize < End(in_field)))
            {
                KDTHROW(std::runtime_error("Kadro::TypeDescriptor::TypeDescriptor(const Field&, size_t): in_typeSize "
                                           "non-zero and too small for given field."));
            }
        }

        TypeDescriptor::TypeDescriptor(std::vector<Field> const& in_fields, size_t in_typeSize,
                                       TypeValidationFunction in_validation, void const* in_context) :
            m_fields(in_fields),
            m_typeSize(in_typeSize), m_validation(in_validation), m_context(in_context)
        {
            // The checks below call sorted.back(), which needs at least one field.
            if (m_fields.empty())
            {
                KDTHROW(std::runtime_error("Kadro::TypeDescriptor::TypeDescriptor(): in_fields is empty."));
            }
            KD_ASSERT(m_fields.size() < std::numeric_limits<uint32_t>::max());

            // Sorting works on a copy, so m_fields keeps the order the caller gave, which need not
            // follow the offsets: the exact numeric layout lists offset 0 last.
            std::vector<Field> sorted(m_fields);
            std::stable_sort(sorted.begin(), sorted.end(), OffsetOrder);
            // Neighbours are enough: once each field starts at or after the end of the one before
            // it, the ends rise too, so no two distant fields can overlap. Gaps are accepted,
            // because the value classes contain padding.
            for (size_t i = 1; i < sorted.size(); ++i)
            {
                Field const& before = sorted[i - 1];
                if (sorted[i].m_offset < End(before))
                {
                    KDTHROW(std::runtime_error("Kadro::TypeDescriptor::TypeDescriptor(): Fields overlap."));
                }
                // The size of such a field is the most it may reach, not a fixed extent, so
                // nothing can have a set place behind it. As the last or sole field it is
                // accepted.
                if (FIELD_VAR_BYTES == before.m_kind)
                {
                    KDTHROW(std::runtime_error("Kadro::TypeDescriptor::TypeDescriptor(): Only highest-offset field "
                                               "may be of type FIELD_VAR_BYTES."));
                }
            }
            // After the overlap check the field with the highest offset also has the highest end,
            // so testing it covers the rest.
            if ((0 != in_typeSize) && (in_typeSize < End(sorted.back())))
            {
                KDTHROW(std::runtime_error("Kadro::TypeDescriptor::TypeDescriptor(const std::vector<Field>&, size_t): "
                                           "in_typeSize non-zero and too small for given field(s)."));
            }
        }

        TypeDescriptor TypeDescriptor::InitExactNumericDesc()
        {
            std::vector<Field> fields;
            for (uint32_t i = 0; i < 14; ++i)
            {
                // The 14 words run from offset 4 to offset 56, so the last ends at 60, where the
                // 16-bit field follows.
                fields.push_back(Field{FIELD_UINT32, 4 + 4 * i, 4});
            }
            fields.push_back(Field{FIELD_UINT16, 60, 2});
            // Bytes 62 and 63 are left out as a gap between the 16-bit field and this one.
            fields.push_back(Field{FIELD_INT8, 64, 1});
            fields.push_back(Field{FIELD_INT8, 65, 1});
            // This field lies first in memory but is listed last, and the descriptor keeps that
            // order. The highest end is 66, within the 68 bytes of the class.
            fields.push_back(Field{FIELD_INT32, 0, 4});
            // The other fixed layouts are built without naming a validation function; this one
            // supplies the class's own, with no context.
            return TypeDescriptor(fields, sizeof(TDWExactNumericType), &TDWExactNumericType::Validate, nullptr);
        }

        // Built in this order at load; callers only ever receive copies.
        TypeDescriptor const TypeDescriptor::s_exactNumericTypeDesc = TypeDescriptor::InitExactNumericDesc();
        // C++ fixes the order of such objects within one source file but not between files, so a
        // static object elsewhere must not ask for a descriptor while it is being constructed. A
        // table that the constructors reject throws during loading, which ends the program.
        TypeDescriptor const TypeDescriptor::s_i8TypeDesc(Field{FIELD_INT8, 0, 1}, 1);
        TypeDescriptor const TypeDescriptor::s_u8TypeDesc(Field{FIELD_UINT8, 0, 1}, 1);
        TypeDescriptor const TypeDescriptor::s_i16TypeDesc(Field{FIELD_INT16, 0, 2}, 2);
        TypeDescriptor const TypeDescriptor::s_u16TypeDesc(Field{FIELD_UINT16, 0, 2}, 2);
        TypeDescriptor const TypeDescriptor::s_i32TypeDesc(Field{FIELD_INT32, 0, 4}, 4);
        TypeDescriptor const TypeDescriptor::s_u32TypeDesc(Field{FIELD_UINT32, 0, 4}, 4);
        TypeDescriptor const TypeDescriptor::s_i64TypeDesc(Field{FIELD_INT64, 0, 8}, 8);
        TypeDescriptor const TypeDescriptor::s_u64TypeDesc(Field{FIELD_UINT64, 0, 8}, 8);
        TypeDescriptor const TypeDescriptor::s_floatTypeDesc(Field{FIELD_FLOAT, 0, 4}, 4);
        TypeDescriptor const TypeDescriptor::s_doubleTypeDesc(Field{FIELD_DOUBLE, 0, 8}, 8);
        // Three 2-byte fields end at byte 6, and the 4-byte field starts at 8 for its alignment,
        // leaving 2 bytes of padding.
        TypeDescriptor const TypeDescriptor::s_timeTypeDesc(
            {{FIELD_UINT16, 0, 2}, {FIELD_UINT16, 2, 2}, {FIELD_UINT16, 4, 2}, {FIELD_UINT32, 8, 4}}, 12);
        TypeDescriptor const
            TypeDescriptor::s_dateTypeDesc({{FIELD_INT16, 0, 2}, {FIELD_UINT16, 2, 2}, {FIELD_UINT16, 4, 2}}, 6);
        // Six 2-byte fields fill bytes 0 to 11, so the 4-byte field follows at 12 without the gap
        // that the time layout has.
        TypeDescriptor const TypeDescriptor::s_timestampTypeDesc({{FIELD_INT16, 0, 2},
                                                                  {FIELD_UINT16, 2, 2},
                                                                  {FIELD_UINT16, 4, 2},
                                                                  {FIELD_UINT16, 6, 2},
                                                                  {FIELD_UINT16, 8, 2},
                                                                  {FIELD_UINT16, 10, 2},
                                                                  {FIELD_UINT32, 12, 4}},
                                                                 16);
        // The 8 bytes at offset 8 are one block of raw bytes, not a number, and the single byte at
        // 16 is followed by 3 bytes of padding.
        TypeDescriptor const TypeDescriptor::s_guidTypeDesc({{FIELD_UINT32, 0, 4},
                                                             {FIELD_UINT16, 4, 2},
                                                             {FIELD_UINT16, 6, 2},
                                                             {FIELD_FIXED_BYTES, 8, 8},
                                                             {FIELD_UINT8, 16, 1}},
                                                            20);
        TypeDescriptor const TypeDescriptor::s_singleFieldIntervalTypeDesc(IntervalFields(1), 8);
        TypeDescriptor const TypeDescriptor::s_yearMonthIntervalTypeDesc(IntervalFields(2), 12);
        TypeDescriptor const TypeDescriptor::s_dayHourIntervalTypeDesc(IntervalFields(2), 12);
        TypeDescriptor const TypeDescriptor::s_dayMinuteIntervalTypeDesc(IntervalFields(3), 16);
        // Five numbers take 20 bytes and the sign sits at offset 20; the type size of 24 includes
        // 3 bytes of padding.
        TypeDescriptor const TypeDescriptor::s_daySecondIntervalTypeDesc(IntervalFields(5), 24);
        TypeDescriptor const TypeDescriptor::s_hourMinuteIntervalTypeDesc(IntervalFields(2), 12);
        TypeDescriptor const TypeDescriptor::s_hourSecondIntervalTypeDesc(IntervalFields(4), 20);
        TypeDescriptor const TypeDescriptor::s_minuteSecondIntervalTypeDesc(IntervalFields(3), 16);
        TypeDescriptor const TypeDescriptor::s_secondIntervalTypeDesc(IntervalFields(2), 12);

        TypeDescriptor TypeDescriptor::GetDescriptorForStandardType(SqlTypeMetadata const& in_metadata)
        {
            // The type codes in the switch are trusted to have their standard meaning only for
            // user type 0 at version 1, so anything else is refused before the lookup.
            if ((0 != in_metadata.GetUserDataType()) || (1 != in_metadata.GetDataTypeVersion()))
            {
                KDTHROW(std::runtime_error(
                    "Kadro::TypeDescriptor::GetDescriptorForStandardType(): Non-standard type given."));
            }
            switch (in_metadata.GetTDWType())
            {
            case TDW_SQL_BIT:
            case TDW_SQL_UTINYINT:
                return s_u8TypeDesc;
            case TDW_SQL_STINYINT:
                return s_i8TypeDesc;
            case TDW_SQL_SSMALLINT:
                return s_i16TypeDesc;
            case TDW_SQL_USMALLINT:
                return s_u16TypeDesc;
            case TDW_SQL_SINTEGER:
                return s_i32TypeDesc;
            case TDW_SQL_UINTEGER:
                return s_u32TypeDesc;
            case TDW_SQL_SBIGINT:
                return s_i64TypeDesc;
            case TDW_SQL_UBIGINT:
                return s_u64TypeDesc;
            case TDW_SQL_NUMERIC:
            case TDW_SQL_DECIMAL:
                return s_exactNumericTypeDesc;
            case TDW_SQL_REAL:
                return s_floatTypeDesc;
            // FLOAT is 8 bytes wide here, the same as DOUBLE; the 4-byte layout belongs to REAL.
            case TDW_SQL_FLOAT:
            case TDW_SQL_DOUBLE:
                return s_doubleTypeDesc;
            case TDW_SQL_TYPE_DATE:
                return s_dateTypeDesc;
            case TDW_SQL_TYPE_TIME:
                return s_timeTypeDesc;
            case TDW_SQL_TYPE_TIMESTAMP:
                return s_timestampTypeDesc;
            // These five hold one number and a sign. The seconds interval is not among them, since
            // its layout has two numbers.
            case TDW_SQL_INTERVAL_DAY:
            case TDW_SQL_INTERVAL_HOUR:
            case TDW_SQL_INTERVAL_MINUTE:
            case TDW_SQL_INTERVAL_MONTH:
            case TDW_SQL_INTERVAL_YEAR:
                return s_singleFieldIntervalTypeDesc;
            case TDW_SQL_INTERVAL_DAY_TO_HOUR:
                return s_dayHourIntervalTypeDesc;
            case TDW_SQL_INTERVAL_DAY_TO_MINUTE:
                return s_dayMinuteIntervalTypeDesc;
            case TDW_SQL_INTERVAL_DAY_TO_SECOND:
                return s_daySecondIntervalTypeDesc;
            case TDW_SQL_INTERVAL_HOUR_TO_MINUTE:
                return s_hourMinuteIntervalTypeDesc;
            case TDW_SQL_INTERVAL_HOUR_TO_SECOND:
                return s_hourSecondIntervalTypeDesc;
            case TDW_SQL_INTERVAL_MINUTE_TO_SECOND:
                return s_minuteSecondIntervalTypeDesc;
            case TDW_SQL_INTERVAL_SECOND:
                return s_secondIntervalTypeDesc;
            case TDW_SQL_INTERVAL_YEAR_TO_MONTH:
                return s_yearMonthIntervalTypeDesc;
            case TDW_SQL_GUID:
                return s_guidTypeDesc;
            case TDW_SQL_CHAR:
            case TDW_SQL_VARCHAR:
            case TDW_SQL_LONGVARCHAR:
            case TDW_SQL_WCHAR:
            case TDW_SQL_WVARCHAR:
            case TDW_SQL_WLONGVARCHAR:
            case TDW_SQL_BINARY:
            case TDW_SQL_VARBINARY:
            case TDW_SQL_LONGVARBINARY:
                // The size comes from the column, so this cannot be a shared constant: length 50
                // in a 2-byte encoding gives a field of up to 100 bytes. The type size is 0
                // because actual values vary in length.
                return TypeDescriptor(Field{FIELD_VAR_BYTES, 0, VarBytesSize(in_metadata)}, 0);
            default:
                break;
            }
            // Reached by any type code the switch does not list; a new type therefore fails here
            // until it gets a case and a layout.
            LogInvalidType(in_metadata);
            KDTHROW(std::runtime_error("Kadro::TypeDescriptor::GetDescriptorForStandardType(): Invalid TDWType."));
        }
    }
}
