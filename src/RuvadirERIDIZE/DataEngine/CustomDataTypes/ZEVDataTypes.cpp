/*
 * Reads and writes the text form of dates, timestamps, doubles and exact numerics, converts GUIDs
 * to and from 16 bytes, and picks the value and converter classes used for them. The utility
 * factory hands out the two other factories: one makes the value for a SQL type, the other pairs
 * such a value with a C buffer type. A value's traits then do the work: Parse turns text into the
 * binary value, and Render writes the binary value as text into storage reserved from the value
 * itself. A null answer from either factory leaves the choice to the support library.
 */
#include "DataEngine/CustomDataTypes/ZEVDataTypes.h"

#include "DataEngine/ZEVConverterUtilities.h"
#include "DataEngine/ZEVResultSet.h"
#include "DriverSupport/DSCharConverter.h"
#include "Support/EncodingInfo.h"
#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/SqlCData.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"

#include <cstdio>
#include <cstring>
#include <limits>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Kadro::Support;
        using namespace Kadro::DriverSupport;

        char const TALVENOR_MAX_DOUBLE[] = "1.79769313486232e+308";

        namespace
        {
            /// YYYY-MM-DD of the year's absolute value; the count of characters written.
            int WriteDate(char* out_text, int16_t in_year, uint16_t in_month, uint16_t in_day)
            {
                // Widened to int before the sign is dropped: -32768 becomes 32768, which an
                // int16_t cannot hold. The sign is lost here, so the callers add the era
                // themselves.
                int const year = (in_year < 0) ? -static_cast<int>(in_year) : in_year;
                // The remainders hold month and day to two digits, so the longest text is 11
                // characters ("32768-12-31"). It is never cut short, and snprintf's result is
                // therefore the count really written, which the callers use as the position to go
                // on from.
                return std::snprintf(out_text, 14, "%04d-%02u-%02u", year, static_cast<unsigned>(in_month % 100),
                                     static_cast<unsigned>(in_day % 100));
            }
        }

        void ZEVDateTraits::Parse(ValueType& out_value, char const* in_text, uint32_t in_length, SqlTypeMetadata const*)
        {
            ZEVConverterUtilities::ConvertStringToDate(in_text, in_length, out_value, true);
        }

        // A negative year is written as its absolute value with the era behind it: year -44, month
        // 3, day 15 gives "0044-03-15 BC".
        void ZEVDateTraits::Render(ValueType const& in_value, SqlTypeMetadata const*, DSCharBaseDataType& io_owner)
        {
            char* const text = io_owner.ReserveOwnedText(14);
            int length = WriteDate(text, in_value.m_year, in_value.m_month, in_value.m_day);
            if (in_value.m_year < 0)
            {
                // Four bytes are copied, the last being the terminating NUL, but the length grows
                // by three: the NUL is not part of the text.
                std::memcpy(text + length, " BC", 4);
                length += 3;
            }
            io_owner.SetOwnedTextLength(static_cast<uint32_t>(length));
        }

        // GetBuffer calls this from its catch block, and only when a result set has marked the
        // value, so m_result is not null here. When it returns, GetBuffer rethrows the parser's
        // own error.
        template <class Traits, bool IsTimestamp>
        void ZEVCharDateTimeType<Traits, IsTimestamp>::ThrowUnreadable(char const* in_text, uint32_t in_length) const
        {
            m_result->RaiseIfUnreadableDate(m_column, in_text, in_length, IsTimestamp);
        }

        // The member above is defined in this file alone, where ZEVResultSet is a complete type,
        // so both forms of the template must be instantiated here for other files to link against
        // them. A new Traits and IsTimestamp pair needs a line of its own.
        template class ZEVCharDateTimeType<ZEVDateTraits, false>;
        template class ZEVCharDateTimeType<ZEVTimestampTraits, true>;

        // A new value holds 1900-01-01 until a text or another value replaces it. No result set
        // has marked it yet, so GetBuffer goes straight to the base class.
        ZEVCharDateType::ZEVCharDateType(SqlTypeMetadata* in_metadata) : ZEVCharDateTimeType(in_metadata)
        {
            TDWDate* const value = static_cast<TDWDate*>(GetBuffer());
            value->m_year = 1900;
            value->m_month = 1;
            value->m_day = 1;
            // The constructor's own use of GetBuffer must not count as handing the value to a
            // caller, so the mark is cleared last, after the fields are set.
            SetValueHandedOut(false);
        }

        void ZEVTimestampTraits::Parse(ValueType& out_value, char const* in_text, uint32_t in_length,
                                       SqlTypeMetadata const*)
        {
            ZEVConverterUtilities::ConvertStringToTimestamp(in_text, in_length, out_value, true);
        }

        // The parts are appended in a fixed order, each starting at the length reached so far:
        // date, time, fraction if there is one, era if the year is negative. An example is
        // "0044-03-15 12:30:00.500000 BC".
        void ZEVTimestampTraits::Render(ValueType const& in_value, SqlTypeMetadata const*, DSCharBaseDataType& io_owner)
        {
            char* const text = io_owner.ReserveOwnedText(30);
            int length = WriteDate(text, in_value.m_year, in_value.m_month, in_value.m_day);
            length += std::snprintf(text + length, 30 - static_cast<size_t>(length), " %02u:%02u:%02u",
                                    static_cast<unsigned>(in_value.m_hour % 100),
                                    static_cast<unsigned>(in_value.m_minute % 100),
                                    static_cast<unsigned>(in_value.m_second % 100));
            // A zero fraction writes no decimal point at all. Otherwise six digits are written and
            // the last three of the stored value are dropped: 123456789 gives ".123456" and
            // 5000000 gives ".005000". A fraction from 1 to 999 still writes ".000000".
            if (0 != in_value.m_fraction)
            {
                length += std::snprintf(text + length, 30 - static_cast<size_t>(length), ".%06u",
                                        static_cast<unsigned>((in_value.m_fraction / 1000) % 1000000));
            }
            // The era comes after the fraction, so this step has to stay last.
            if (in_value.m_year < 0)
            {
                std::memcpy(text + length, " BC", 4);
                length += 3;
            }
            io_owner.SetOwnedTextLength(static_cast<uint32_t>(length));
        }

        ZEVCharTimestampType::ZEVCharTimestampType(SqlTypeMetadata* in_metadata) : ZEVCharDateTimeType(in_metadata)
        {
            TDWTimestamp* const value = static_cast<TDWTimestamp*>(GetBuffer());
            *value = TDWTimestamp();
            // The default is 1900-01-01 00:00:00 without a fraction, the same day a new date value
            // starts with.
            value->m_year = 1900;
            value->m_month = 1;
            value->m_day = 1;
            value->m_hour = 0;
            value->m_minute = 0;
            value->m_second = 0;
            value->m_fraction = 0;
            // Cleared after the last write through GetBuffer, for the same reason as in the date's
            // constructor.
            SetValueHandedOut(false);
        }

        void ZEVDoubleTraits::Parse(ValueType& out_value, char const* in_text, uint32_t in_length,
                                    SqlTypeMetadata const* in_metadata)
        {
            // The text up to a NUL is the largest double's: compared without measuring it.
            size_t const maxLength = sizeof TALVENOR_MAX_DOUBLE - 1;
            // The length is tested first, so neither the read at maxLength nor the comparison goes
            // past the text. A longer text matches only if a NUL follows the 21 characters; one
            // with further digits or other characters there goes to the general conversion below.
            if ((in_length >= maxLength) && ((in_length == maxLength) || ('\0' == in_text[maxLength])) &&
                (0 == std::memcmp(in_text, TALVENOR_MAX_DOUBLE, maxLength)))
            {
                // Taken as a constant because the printed number, rounded up at its fifteenth
                // digit, lies above the largest double, 1.7976931348623157e+308.
                out_value = std::numeric_limits<double>::max();
                return;
            }
            (void)in_metadata;
            out_value = NumberConverter::ConvertStringToType<double>(in_text, in_length, true);
        }

        // Only the reading of a double differs from the shared traits. The largest double gets no
        // special case here and is written like any other.
        void ZEVDoubleTraits::Render(ValueType const& in_value, SqlTypeMetadata const* in_metadata,
                                     DSCharBaseDataType& io_owner)
        {
            DSCharDoubleTraits::Render(in_value, in_metadata, io_owner);
        }

        void ZEVExactNumericTraits::Parse(ValueType& out_value, char const* in_text, uint32_t in_length,
                                          SqlTypeMetadata const* in_metadata)
        {
            // Money is recognised by the column's data source type, since its SQL type is the same
            // exact numeric as a plain number's. Without metadata the text is read as a plain
            // number.
            if ((nullptr != in_metadata) && (790 == in_metadata->GetDataSourceType()))
            {
                // The column's scale is the currency's fraction digits (see the result set).
                out_value = ZEVConverterUtilities::ConvertCurrencyStringToNumeric(in_text, in_length, true,
                                                                                  in_metadata->GetScale());
                return;
            }
            DSCharExactNumericTraits::Parse(out_value, in_text, in_length, in_metadata);
        }

        // Money and plain numbers are written by the same call; only Parse tells them apart.
        void ZEVExactNumericTraits::Render(ValueType const& in_value, SqlTypeMetadata const* in_metadata,
                                           DSCharBaseDataType& io_owner)
        {
            DSCharExactNumericTraits::Render(in_value, in_metadata, io_owner);
        }

        // ---- GUID and binary ----

        ZEVGuidBinaryConverter::~ZEVGuidBinaryConverter() {}

        // SQL to C: a null source marks the target null and writes no bytes. Otherwise the 16
        // bytes are written whole or not at all.
        AutoPtr<ConversionResult> ZEVGuidBinaryConverter::Convert(SqlData& in_source, SqlCData& io_target)
        {
            if (in_source.IsNull())
            {
                io_target.SetNull(true);
                return AutoPtr<ConversionResult>();
            }
            io_target.SetNull(false);
            // Set before the size check, so the target carries the needed length of 16 even when
            // its buffer is too short.
            io_target.SetConvertedLength(16);
            if (m_octetLength < 16)
            {
                return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_INVALID);
            }
            TDWGuid const& guid = *static_cast<TDWGuid const*>(in_source.GetBuffer());
            unsigned char* const out = io_target.GetDataPtr() + io_target.GetOffset();
            uint32_t const data1 = guid.GetData1();
            uint16_t const data2 = guid.GetData2();
            uint16_t const data3 = guid.GetData3();
            // Shifting the number rather than copying its memory gives the same bytes on any host:
            // 0x00112233 is written as 33 22 11 00.
            for (int i = 0; i < 4; ++i)
            {
                out[i] = static_cast<unsigned char>(data1 >> (8 * i));
            }
            out[4] = static_cast<unsigned char>(data2);
            out[5] = static_cast<unsigned char>(data2 >> 8);
            out[6] = static_cast<unsigned char>(data3);
            out[7] = static_cast<unsigned char>(data3 >> 8);
            // Data4 is a run of eight bytes, not a number, so it is copied in its own order.
            std::memcpy(out + 8, guid.GetData4(), 8);
            return AutoPtr<ConversionResult>();
        }

        // C to SQL: the reverse of the conversion above. The length tested here is that of the
        // data itself, not m_octetLength, and it must be exactly 16.
        AutoPtr<ConversionResult> ZEVGuidBinaryConverter::Convert(SqlCData& in_source, SqlData& io_target)
        {
            if (in_source.IsNull())
            {
                io_target.SetNull(true);
                return AutoPtr<ConversionResult>();
            }
            io_target.SetNull(false);
            if (16 != in_source.GetLength())
            {
                return ConversionResult::NUMERIC_OUT_OF_RANGE_CONV_RESULT(CONV_OVERFLOW_INVALID);
            }
            unsigned char const* const in = in_source.GetDataPtr() + in_source.GetOffset();
            uint32_t data1 = 0;
            // Starts from the highest byte so that each shift moves the earlier ones up: 33 22 11
            // 00 becomes 0x00112233 again.
            for (int i = 3; i >= 0; --i)
            {
                data1 = (data1 << 8) | in[i];
            }
            unsigned const data2 = static_cast<unsigned>(in[4] | (in[5] << 8));
            unsigned const data3 = static_cast<unsigned>(in[6] | (in[7] << 8));
            char text[37];
            // The GUID is set from its text form. The bytes 33 22 11 00 55 44 77 66 88 99 AA BB CC
            // DD EE FF give "00112233-4455-6677-8899-AABBCCDDEEFF": 36 characters, and the array's
            // 37th place holds the NUL.
            std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", data1, data2, data3,
                          in[8], in[9], in[10], in[11], in[12], in[13], in[14], in[15]);
            static_cast<TDWGuid*>(io_target.GetBuffer())->Set(text, 36, true);
            return AutoPtr<ConversionResult>();
        }

        // ---- factories ----

        SqlData* ZEVSqlDataFactory::CreateNewCustomSqlData(SqlTypeMetadata* in_metadata)
        {
            // A type added here usually needs a matching look at the converter factory below,
            // which decides by type family how such a value reaches a character buffer.
            switch (in_metadata->GetTDWType())
            {
            case TDW_SQL_BIT:
                return new DSCharBitType(in_metadata);
            case TDW_SQL_NUMERIC:
            case TDW_SQL_DECIMAL:
                // The driver's own class rather than the shared one, because a money column
                // arrives as one of these two types and needs the currency parse.
                return new ZEVCharExactNumericType(in_metadata);
            case TDW_SQL_STINYINT:
                return new DSCharIntType<signed char>(in_metadata);
            case TDW_SQL_UTINYINT:
                return new DSCharIntType<unsigned char>(in_metadata);
            case TDW_SQL_SSMALLINT:
                return new DSCharIntType<short>(in_metadata);
            case TDW_SQL_USMALLINT:
                return new DSCharIntType<unsigned short>(in_metadata);
            case TDW_SQL_SINTEGER:
                return new DSCharIntType<int>(in_metadata);
            case TDW_SQL_UINTEGER:
                return new DSCharIntType<unsigned int>(in_metadata);
            case TDW_SQL_SBIGINT:
                return new DSCharIntType<long long>(in_metadata);
            case TDW_SQL_UBIGINT:
                return new DSCharIntType<unsigned long long>(in_metadata);
            case TDW_SQL_REAL:
                return new DSCharRealType(in_metadata);
            case TDW_SQL_FLOAT:
            case TDW_SQL_DOUBLE:
                // FLOAT and DOUBLE share the class that recognises the printed largest double;
                // REAL has its own.
                return new ZEVCharDoubleType(in_metadata);
            case TDW_SQL_TYPE_DATE:
                return new ZEVCharDateType(in_metadata);
            case TDW_SQL_TYPE_TIME:
                return new DSCharTimeType(in_metadata);
            case TDW_SQL_TYPE_TIMESTAMP:
                return new ZEVCharTimestampType(in_metadata);
            case TDW_SQL_INTERVAL_DAY_TO_SECOND:
                return new DSCharIntervalDaySecondType(in_metadata);
            case TDW_SQL_GUID:
                return new DSCharGuidType(in_metadata);
            default:
                return nullptr;
            }
        }

        namespace
        {
            // A fixed-length C type has its size from the type, any other from the buffer bound by
            // the application; the converters take this number as the room they have.
            int64_t OctetLength(SqlCTypeMetadata const& in_metadata)
            {
                return static_cast<int64_t>(in_metadata.IsFixedLength() ? in_metadata.GetFixedOctetLength()
                                                                        : in_metadata.GetOctetLength());
            }

        }

        AutoPtr<ISqlToCConverter> DEDOruZozizuzadArirudu::CreateNewCustomSqlToCConverter(const SqlData& in_source,
                                                                                         const SqlCData& in_target,
                                                                                         IWarningListener*)
        {
            SqlTypeMetadata const& sql = *in_source.GetMetadata();
            SqlCTypeMetadata const& c = *in_target.GetMetadata();
            int64_t const octets = OctetLength(c);
            // For these families only character targets get a converter of the driver's own.
            if ((TDW_SQL_INTERVAL_DAY_TO_SECOND == sql.GetTDWType()) || sql.IsIntegerType() ||
                sql.IsApproximateNumericType() || sql.IsExactNumericType() || sql.IsDatetimeType())
            {
                // A wide type whose encoding has one-byte code units, such as UTF-8, is laid out
                // like narrow text and takes the narrow converter. This test must come before the
                // general wide one, which would otherwise catch it.
                if (c.IsCharacterType() ||
                    (c.IsWideCharacterType() && (1 == EncodingInfo::GetNumBytesInCodeUnit(c.GetEncoding()))))
                {
                    return AutoPtr<ISqlToCConverter>(new DSCharConverter(octets));
                }
                if (c.IsWideCharacterType())
                {
                    return AutoPtr<ISqlToCConverter>(new DSWCharConverter(octets, c.GetEncoding()));
                }
                return AutoPtr<ISqlToCConverter>();
            }
            // A GUID going to a character buffer is not handled here and falls through to null.
            if ((TDW_SQL_GUID == sql.GetTDWType()) && c.IsBinaryType())
            {
                return AutoPtr<ISqlToCConverter>(new ZEVGuidBinaryConverter(octets));
            }
            return AutoPtr<ISqlToCConverter>();
        }

        // Mirrors the choice above with the roles swapped: the SQL side is now the target. The one
        // difference in the types covered is the day-to-second interval, which is listed above but
        // not here.
        AutoPtr<ICToSqlConverter> DEDOruZozizuzadArirudu::CreateNewCustomCToSqlConverter(const SqlCData& in_source,
                                                                                         const SqlData& in_target,
                                                                                         IWarningListener*)
        {
            SqlTypeMetadata const& sql = *in_target.GetMetadata();
            SqlCTypeMetadata const& c = *in_source.GetMetadata();
            int64_t const octets = OctetLength(c);
            // Interval text is read by the standard converter, which knows every ODBC interval form
            // and the seconds precision; the text value's own parser takes only "D H:M:S.F".
            if (sql.IsIntegerType() || sql.IsApproximateNumericType() || sql.IsExactNumericType() ||
                sql.IsDatetimeType())
            {
                if (c.IsCharacterType() ||
                    (c.IsWideCharacterType() && (1 == EncodingInfo::GetNumBytesInCodeUnit(c.GetEncoding()))))
                {
                    return AutoPtr<ICToSqlConverter>(new DSCharConverter(octets));
                }
                if (c.IsWideCharacterType())
                {
                    return AutoPtr<ICToSqlConverter>(new DSWCharConverter(octets, c.GetEncoding()));
                }
                return AutoPtr<ICToSqlConverter>();
            }
            if ((TDW_SQL_GUID == sql.GetTDWType()) && c.IsBinaryType())
            {
                return AutoPtr<ICToSqlConverter>(new ZEVGuidBinaryConverter(octets));
            }
            // Intervals end here, as do GUIDs from anything but binary, and null passes them on to
            // the standard converters.
            return AutoPtr<ICToSqlConverter>();
        }

        // Each call makes a new factory, owned by the returned pointer; neither factory made here
        // is given any state of the connection.
        AutoPtr<SqlConverterFactory> ZEVUtilityFactory::CreateSqlConverterFactory()
        {
            return AutoPtr<SqlConverterFactory>(new DEDOruZozizuzadArirudu());
        }

        AutoPtr<SqlDataFactory> ZEVUtilityFactory::CreateSqlDataFactory()
        {
            return AutoPtr<SqlDataFactory>(new ZEVSqlDataFactory());
        }
    }
}
