/*
 * Converts ODBC date, time, timestamp, GUID and interval values into SQL values or their text. The
 * family of the type pair selects a specialisation at compile time. Its constructor copies
 * precisions and encodings from the metadata and, for text targets, derives m_targetLength from
 * the longest text the source can give. operator() then reads the source and either fills in the
 * SQL value itself or hands the parts to a converter class. Refusals are posted to the listener
 * and there is no return value, so a caller has to look there for the outcome.
 */
#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSIONFUNCTORS_CTOSQLVALUEFUNCTORS_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSIONFUNCTORS_CTOSQLVALUEFUNCTORS_H

// C-to-SQL functors of the date, time, timestamp, GUID and interval sources.

#include "Support/TypedDataWrapper/ConversionFunctors/CToSqlFunctorBase.h"

namespace Kadro
{
    namespace Support
    {
        namespace CToSqlDetail
        {
            /// The ODBC date, time and timestamp structures as they lie in the application's buffer.
            struct CDate
            {
                // Order and widths follow the ODBC date structure, because Read copies the
                // application's bytes straight over these fields. The year is signed and may be
                // negative; the other two are not.
                int16_t m_year;
                uint16_t m_month;
                uint16_t m_day;
            };
            struct CTime
            {
                // The ODBC time structure ends at the seconds, which is why conversions from a C
                // time supply a zero fraction themselves.
                uint16_t m_hour;
                uint16_t m_minute;
                uint16_t m_second;
            };
            struct CTimestamp
            {
                // The six two-byte fields take 12 bytes, so the four-byte fraction follows without
                // padding and the structure comes to 16 bytes, as in ODBC.
                int16_t m_year;
                uint16_t m_month;
                uint16_t m_day;
                uint16_t m_hour;
                uint16_t m_minute;
                uint16_t m_second;
                // Counted in billionths of a second: half a second is 500000000.
                uint32_t m_fraction;
            };

            template <typename T>
            T Read(const void* in_source)
            {
                T value;
                // Copying the bytes works for a buffer at any address, where dereferencing a cast
                // pointer would need proper alignment. T must be trivially copyable, and the
                // buffer must hold at least sizeof(T) bytes.
                std::memcpy(&value, in_source, sizeof(value));
                return value;
            }

            /// Whether the fraction has no digits beyond in_precision (0..9).
            inline bool FractionFits(uint32_t in_fraction, int16_t in_precision)
            {
                // The fraction always has nine digits, so a precision of p leaves the last 9 - p
                // to be zero. With precision 3 the divisor is 1000000: 123000000 leaves no
                // remainder and fits, while 123456000 leaves 456000 and does not. Precision 9
                // divides by 1 and accepts any fraction.
                return 0 == in_fraction % static_cast<uint32_t>(ConvHelpers::PowerOfTen(9 - in_precision));
            }
        }

        // Dates, times and timestamps to text or to a SQL date, time or timestamp. The source
        // length goes unnamed in operator() because the structures have fixed sizes. m_precision
        // starts as the target's, but for text made from a time or a timestamp the constructor
        // replaces it with the source's.
        template <TDWType C, TDWType S>
        class CToSqlFunctor<C, S, typename std::enable_if<CToSqlFamily::DATETIME_SOURCE == GetCToSqlFamily(C, S)>::type>
            : public CToSqlFunctorBase<C, S>
        {
        public:
            CToSqlFunctor(const SqlCTypeMetadata& in_source, const SqlTypeMetadata& in_target) :
                m_precision(in_target.GetPrecision()), m_encoding(in_target.GetEncoding())
            {
                // Text alone needs a computed length. For the fixed-size targets m_precision stays
                // the target's, and the fraction is checked against it later.
                if constexpr (IsVariableSql(S))
                {
                    // The longest text of the source: a date with a negative year; a time and, when
                    // a fraction precision is named, as many fraction digits less one; a timestamp
                    // with a negative year and its fraction. Precisions beyond nine digits are
                    // refused by the formatters, so they never size the text.
                    uint64_t cap = 11;
                    if constexpr (TDW_C_TYPE_TIME == C)
                    {
                        // For a C time the precision is taken from the
                        // length-or-interval-precision value of the metadata, whereas a timestamp
                        // uses GetPrecision().
                        const uint64_t p = in_source.GetLengthOrIntervalPrecision();
                        // The clamp comes before the narrowing cast. Without it 65539 would wrap
                        // round to 3 in 16 bits and pass for a valid precision; held at 10, it is
                        // still recognisably beyond nine.
                        m_precision = static_cast<int16_t>((p > 10) ? 10 : p);
                        cap = static_cast<uint64_t>(m_precision) + 8;
                    }
                    else if constexpr (TDW_C_TYPE_TIMESTAMP == C)
                    {
                        m_precision = in_source.GetPrecision();
                        // Clamped for the size only: m_precision keeps the number as given, so the
                        // formatter sees the real one. A negative precision counts as no digits.
                        // With 3 digits the cap is 24, the length of -2024-01-02 03:04:05.678.
                        const int16_t digits = (m_precision < 0) ? 0 : ((m_precision > 10) ? 10 : m_precision);
                        cap = static_cast<uint64_t>(digits) + 21;
                    }
                    // The cap so far counts characters. TextLength is given the column's metadata
                    // and the wide flag along with it to arrive at the final length.
                    this->m_targetLength = CToSqlDetail::TextLength(cap, in_target, IsWideTextSql(S));
                }
            }

            void operator()(const void* in_source, int64_t, void* io_target, int64_t& io_targetLength,
                            IConversionListener& in_listener)
            {
                using namespace CToSqlDetail;
                if constexpr (IsVariableSql(S))
                {
                    // The formatters receive io_targetLength just as the caller passed it. Narrow
                    // ones take a char pointer; wide ones take the untyped buffer and the target's
                    // encoding.
                    if constexpr (TDW_C_TYPE_DATE == C)
                    {
                        const CDate d = Read<CDate>(in_source);
                        if constexpr (IsNarrowTextSql(S))
                        {
                            DateTimeTypesConversion::ConvertCDateToChar(d.m_year, d.m_month, d.m_day,
                                                                        static_cast<char*>(io_target), io_targetLength,
                                                                        in_listener);
                        }
                        else
                        {
                            DateTimeTypesConversion::ConvertCDateToWChar(d.m_year, d.m_month, d.m_day, io_target,
                                                                         io_targetLength, m_encoding, in_listener);
                        }
                    }
                    else if constexpr (TDW_C_TYPE_TIME == C)
                    {
                        const CTime t = Read<CTime>(in_source);
                        // The C structure has no fraction to read, so the formatter is told zero
                        // whatever m_precision asks for.
                        const uint32_t fraction = 0;
                        if constexpr (IsNarrowTextSql(S))
                        {
                            DateTimeTypesConversion::ConvertCTimeToChar(t.m_hour, t.m_minute, t.m_second, fraction,
                                                                        m_precision, static_cast<char*>(io_target),
                                                                        io_targetLength, in_listener);
                        }
                        else
                        {
                            DateTimeTypesConversion::ConvertCTimeToWChar(t.m_hour, t.m_minute, t.m_second, fraction,
                                                                         m_precision, io_target, io_targetLength,
                                                                         m_encoding, in_listener);
                        }
                    }
                    else
                    {
                        const CTimestamp ts = Read<CTimestamp>(in_source);
                        if constexpr (IsNarrowTextSql(S))
                        {
                            DateTimeTypesConversion::ConvertCTimestampToChar(
                                ts.m_year, ts.m_month, ts.m_day, ts.m_hour, ts.m_minute, ts.m_second, ts.m_fraction,
                                m_precision, static_cast<char*>(io_target), io_targetLength, in_listener);
                        }
                        else
                        {
                            DateTimeTypesConversion::ConvertCTimestampToWChar(
                                ts.m_year, ts.m_month, ts.m_day, ts.m_hour, ts.m_minute, ts.m_second, ts.m_fraction,
                                m_precision, io_target, io_targetLength, m_encoding, in_listener);
                        }
                    }
                }
                else if constexpr (TDW_C_TYPE_DATE == C)
                {
                    const CDate d = Read<CDate>(in_source);
                    if constexpr (TDW_SQL_TYPE_DATE == S)
                    {
                        io_targetLength = 6;
                        *static_cast<TDWDate*>(io_target) = TDWDate{d.m_year, d.m_month, d.m_day};
                    }
                    else
                    {
                        io_targetLength = 16;
                        // The date fields alone are assigned below, so the time of day in the
                        // result is whatever the default constructor of TDWTimestamp leaves there.
                        TDWTimestamp value;
                        value.m_year = d.m_year;
                        value.m_month = d.m_month;
                        value.m_day = d.m_day;
                        *static_cast<TDWTimestamp*>(io_target) = value;
                    }
                }
                else if constexpr (TDW_C_TYPE_TIME == C)
                {
                    const CTime t = Read<CTime>(in_source);
                    // Set ahead of the check, so a timestamp target reports 16 even when the time
                    // is refused. A time target has its length set only after the check has
                    // passed.
                    if constexpr (TDW_SQL_TYPE_TIMESTAMP == S)
                    {
                        io_targetLength = 16;
                    }
                    // Checked before anything is stored, so a refused time leaves the target
                    // buffer as it was. The zero is the fraction that the source lacks.
                    if (!TDWTime::Validate(t.m_hour, t.m_minute, t.m_second, 0))
                    {
                        in_listener.Post(*ConversionResult::MAKE_DATETIME_FIELD_OVERFLOW());
                        return;
                    }
                    if constexpr (TDW_SQL_TYPE_TIME == S)
                    {
                        io_targetLength = sizeof(TDWTime);
                        TDWTime& value = *static_cast<TDWTime*>(io_target);
                        value.m_hour = t.m_hour;
                        value.m_minute = t.m_minute;
                        value.m_second = t.m_second;
                        value.m_fraction = 0;
                    }
                    else
                    {
                        // A time has no date, and ODBC completes it with the current one. The
                        // result therefore depends on the day of the call and on the process's
                        // time zone. localtime_r fills the local structure, where localtime would
                        // use a buffer shared between threads.
                        const std::time_t now = std::time(nullptr);
                        std::tm local{};
                        localtime_r(&now, &local);
                        TDWTimestamp value;
                        // struct tm counts years from 1900 and months from 0: a tm_year of 124 and
                        // a tm_mon of 0 give January 2024. The day already starts at 1.
                        value.m_year = static_cast<int16_t>(local.tm_year + 1900);
                        value.m_month = static_cast<uint16_t>(local.tm_mon + 1);
                        value.m_day = static_cast<uint16_t>(local.tm_mday);
                        value.m_hour = t.m_hour;
                        value.m_minute = t.m_minute;
                        value.m_second = t.m_second;
                        value.m_fraction = 0;
                        *static_cast<TDWTimestamp*>(io_target) = value;
                    }
                }
                else
                {
                    const CTimestamp ts = Read<CTimestamp>(in_source);
                    // Gathered into one value first, because a timestamp target stores it whole
                    // and Validate takes it in this form.
                    TDWTimestamp value;
                    value.m_year = ts.m_year;
                    value.m_month = ts.m_month;
                    value.m_day = ts.m_day;
                    value.m_hour = ts.m_hour;
                    value.m_minute = ts.m_minute;
                    value.m_second = ts.m_second;
                    value.m_fraction = ts.m_fraction;
                    // Has to be known before FractionFits is called, which raises ten to the power
                    // of 9 - m_precision: a precision of 10 would ask for a negative exponent.
                    // That is why an invalid precision is tested first in both places below.
                    const bool precisionValid = m_precision >= 0 && m_precision <= 9;
                    if constexpr (TDW_SQL_TYPE_TIMESTAMP == S)
                    {
                        // For this target the value is stored before the fraction is looked at. A
                        // posted problem thus leaves the complete timestamp, with its full
                        // fraction, in the buffer.
                        io_targetLength = 16;
                        *static_cast<TDWTimestamp*>(io_target) = value;
                        if (!precisionValid)
                        {
                            in_listener.Post(*ConversionResult::MAKE_INVALID_FRACTIONAL_PRECISION());
                        }
                        else if (!FractionFits(ts.m_fraction, m_precision))
                        {
                            in_listener.Post(*ConversionResult::MAKE_DATETIME_FIELD_OVERFLOW());
                        }
                        return;
                    }
                    // Date and time targets are written only after every check has passed, so a
                    // refusal from here on leaves the buffer untouched.
                    if (!TDWTimestamp::Validate(value))
                    {
                        in_listener.Post(*ConversionResult::MAKE_DATETIME_FIELD_OVERFLOW());
                        return;
                    }
                    if constexpr (TDW_SQL_TYPE_DATE == S)
                    {
                        // A date cannot hold a time of day, and losing one is treated as an
                        // overflow. 2024-05-06 00:00:00 converts, while 2024-05-06 00:00:01 is
                        // refused, and so is a midnight with any fraction.
                        if (0 != ts.m_hour || 0 != ts.m_minute || 0 != ts.m_second || 0 != ts.m_fraction)
                        {
                            in_listener.Post(*ConversionResult::MAKE_DATETIME_FIELD_OVERFLOW());
                            return;
                        }
                        io_targetLength = 6;
                        *static_cast<TDWDate*>(io_target) = TDWDate{ts.m_year, ts.m_month, ts.m_day};
                    }
                    else
                    {
                        // Precision first, then the fraction: the second test relies on the range
                        // that the first one establishes.
                        if (!precisionValid)
                        {
                            in_listener.Post(*ConversionResult::MAKE_INVALID_FRACTIONAL_PRECISION());
                            return;
                        }
                        if (!FractionFits(ts.m_fraction, m_precision))
                        {
                            in_listener.Post(*ConversionResult::MAKE_DATETIME_FIELD_OVERFLOW());
                            return;
                        }
                        // The date part is left behind without a message. The fraction stays in
                        // billionths of a second whatever the precision, as it has just been shown
                        // to have no digits beyond it.
                        TDWTime& time = *static_cast<TDWTime*>(io_target);
                        time.m_hour = ts.m_hour;
                        time.m_minute = ts.m_minute;
                        time.m_second = ts.m_second;
                        time.m_fraction = ts.m_fraction;
                    }
                }
            }

        private:
            int16_t m_precision;
            EncodingType m_encoding;
        };

        // A GUID to text or to a SQL GUID. m_encoding is the target's and matters for wide text,
        // and m_targetLength serves as the gate that decides whether the text fits the column.
        template <TDWType C, TDWType S>
        class CToSqlFunctor<C, S, typename std::enable_if<CToSqlFamily::GUID_SOURCE == GetCToSqlFamily(C, S)>::type>
            : public CToSqlFunctorBase<C, S>
        {
        public:
            CToSqlFunctor(const SqlCTypeMetadata&, const SqlTypeMetadata& in_target) :
                m_encoding(in_target.GetEncoding())
            {
                if constexpr (IsVariableSql(S))
                {
                    // The column's length in characters, up to the 36 of the text.
                    this->m_targetLength = CToSqlDetail::TextLength(GUID_TEXT_LENGTH, in_target, false);
                }
            }

            EncodingType GetTargetEncoding() const { return m_encoding; }

            void operator()(const void* in_source, int64_t in_sourceLength, void* io_target, int64_t& io_targetLength,
                            IConversionListener& in_listener)
            {
                // The test uses the length worked out by the constructor and not io_targetLength,
                // so the answer is the same for each value sent to the column. A column of 35
                // characters refuses every GUID, and one of 36 or more takes them.
                if constexpr (IsVariableSql(S))
                {
                    // A column too short for the whole text refuses it, narrow and wide alike
                    // (string right truncation): the text is never cut.
                    if (this->m_targetLength < GUID_TEXT_LENGTH)
                    {
                        in_listener.Post(*ConversionResult::MAKE_STRING_TRUNCATION_ERR());
                        return;
                    }
                }
                if constexpr (IsNarrowTextSql(S))
                {
                    GuidTypesConversion::ConvertGuidToSqlChar(in_source, static_cast<char*>(io_target), io_targetLength,
                                                              in_listener);
                }
                else if constexpr (IsWideTextSql(S))
                {
                    GuidTypesConversion::ConvertGuidToSqlWChar(in_source, in_sourceLength, io_target, io_targetLength,
                                                               m_encoding, in_listener);
                }
                else
                {
                    // A SQL GUID has a fixed size, which is reported here; the two text converters
                    // are given io_targetLength instead.
                    io_targetLength = sizeof(TDWGuid);
                    *static_cast<TDWGuid*>(io_target) = GuidTypesConversion::ToTDWGuid(in_source);
                }
            }

        private:
            static constexpr uint64_t GUID_TEXT_LENGTH = 36;

        private:
            EncodingType m_encoding;
        };

        // Intervals to text. Both precisions come from the source, because they determine how the
        // interval is written out, while the column supplies the encoding and limits the length.
        template <TDWType C, TDWType S>
        class CToSqlFunctor<C, S, typename std::enable_if<CToSqlFamily::INTERVAL_TEXT == GetCToSqlFamily(C, S)>::type>
            : public CToSqlFunctorBase<C, S>
        {
        public:
            CToSqlFunctor(const SqlCTypeMetadata& in_source, const SqlTypeMetadata& in_target) :
                m_leadingPrecision(in_source.GetLengthOrIntervalPrecision()), m_precision(in_source.GetPrecision()),
                m_encoding(in_target.GetEncoding())
            {
                // The longest text depends on the kind of interval and on both precisions. The
                // members can be used here because they are initialised before the constructor's
                // body runs.
                const uint64_t size =
                    CIntervalTypesConversion::ComputeCIntervalToSqlCharSize(C, m_leadingPrecision, m_precision);
                this->m_targetLength = CToSqlDetail::TextLength(size, in_target, IsWideTextSql(S));
            }

            void operator()(const void* in_source, int64_t, void* io_target, int64_t& io_targetLength,
                            IConversionListener& in_listener)
            {
                if constexpr (IsNarrowTextSql(S))
                {
                    CIntervalTypesConversion::ConvertCIntervalToSqlChar<C>(in_source, m_leadingPrecision, m_precision,
                                                                           static_cast<char*>(io_target),
                                                                           io_targetLength, in_listener);
                }
                else
                {
                    // The wide converter takes the encoding ahead of the length, and the narrow
                    // one has no encoding at all, so the two argument lists cannot simply be
                    // swapped.
                    CIntervalTypesConversion::ConvertCIntervalToSqlWChar<C>(in_source, m_leadingPrecision, m_precision,
                                                                            io_target, m_encoding, io_targetLength,
                                                                            in_listener);
                }
            }

        private:
            uint64_t m_leadingPrecision;
            int16_t m_precision;
            EncodingType m_encoding;
        };

        // Intervals to integers or exact numerics. Apart from seconds going to an exact numeric,
        // the number is the interval's leading field with its sign. The source precision is used
        // in that one exception, the target's precision and scale for exact numerics only.
        template <TDWType C, TDWType S>
        class CToSqlFunctor<C, S, typename std::enable_if<CToSqlFamily::INTERVAL_NUMBER == GetCToSqlFamily(C, S)>::type>
            : public CToSqlFunctorBase<C, S>
        {
        public:
            CToSqlFunctor(const SqlCTypeMetadata& in_source, const SqlTypeMetadata& in_target) :
                m_sourcePrecision(in_source.GetPrecision()), m_targetPrecision(in_target.GetPrecision()),
                m_targetScale(in_target.GetScale())
            {
            }

            void operator()(const void* in_source, int64_t, void* io_target, int64_t& io_targetLength,
                            IConversionListener& in_listener)
            {
                const IntervalType kind = GetIntervalType(C);
                const IntervalFields fields = ReadCIntervalStruct(in_source, kind);
                // GetIntervalShape tells where the leading field of this kind sits. The sign is
                // stored separately, so v is a magnitude: minus 12 days gives 12 here and true in
                // negative.
                const uint64_t v = fields.m_field[GetIntervalShape(kind).m_leading];
                const bool negative = fields.m_isNegative;
                if constexpr (IsIntegerSql(S))
                {
                    typedef typename SqlValueOf<S>::Type T;
                    // Reported before the range checks, so it is set even if the number is then
                    // refused. The branch for exact numerics below sets it last instead.
                    io_targetLength = sizeof(T);
                    // The size of T's lowest value, obtained by unsigned wraparound because
                    // negating the lowest long long would overflow. For a signed char, -128
                    // becomes 128; for an unsigned T the result is 0.
                    const uint64_t minMagnitude =
                        0ull - static_cast<uint64_t>(static_cast<long long>(std::numeric_limits<T>::min()));
                    // Unsigned targets refuse a negative interval whatever its magnitude. A signed
                    // char accepts minus 128, since 128 is not above minMagnitude, and refuses
                    // minus 129.
                    if (negative && (std::is_unsigned<T>::value || v > minMagnitude))
                    {
                        in_listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_TOO_SMALL));
                        return;
                    }
                    // The maximum is not negative, so comparing both sides as unsigned is exact. A
                    // signed char takes 127 and refuses 128, the magnitude that is allowed only
                    // with a minus sign.
                    if (!negative && v > static_cast<uint64_t>(std::numeric_limits<T>::max()))
                    {
                        in_listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_TOO_LARGE));
                        return;
                    }
                    // v is unsigned, so it is widened to a signed type before being negated: 128
                    // becomes -128, which then fits a signed char. The checks above guarantee that
                    // the final cast loses nothing.
                    const T value =
                        negative ? static_cast<T>(-static_cast<long long>(v)) : static_cast<T>(v); // v < 2^32
                    // Copied as bytes, so io_target need not be aligned for T.
                    std::memcpy(io_target, &value, sizeof(value));
                }
                else if constexpr (TDW_C_INTERVAL_SECOND == C)
                {
                    // Seconds may carry a fraction, which the leading field alone would drop. The
                    // converter is therefore given the source structure again, with the source
                    // precision for the fraction and the target's precision and scale for the
                    // result.
                    CIntervalTypesConversion::ConvertCIntervalSecondToSqlExactNumeric(
                        in_source, m_sourcePrecision, *static_cast<TDWExactNumericType*>(io_target), m_targetPrecision,
                        m_targetScale, io_targetLength, in_listener);
                }
                else
                {
                    // Digits the column leaves for the whole number: precision 5 with scale 2
                    // leaves 3. A scale equal to or above the precision leaves none, and then zero
                    // is the only value accepted.
                    const int digitsBeforePoint =
                        (m_targetPrecision > m_targetScale) ? m_targetPrecision - m_targetScale : 0;
                    // With room for 3 digits, 999 passes and 1234 is refused. Zero skips the
                    // count, so that it fits even a column with no whole digits.
                    if (0 != v && NumberConverter::GetNumberOfDigits<unsigned long long>(v) > digitsBeforePoint)
                    {
                        in_listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_INVALID));
                        return;
                    }
                    *static_cast<TDWExactNumericType*>(io_target) =
                        TDWExactNumericType(static_cast<uint32_t>(v), 0, negative ? -1 : 1);
                    // Set only once the number has been accepted, so after a refusal the length is
                    // still what the caller passed in.
                    io_targetLength = sizeof(TDWExactNumericType);
                }
            }

        private:
            int16_t m_sourcePrecision;
            int16_t m_targetPrecision;
            int16_t m_targetScale;
        };

        // One interval to another. Precision and leading precision are kept for both sides, since
        // the source's describe the value being read and the target's describe what the column can
        // take.
        template <TDWType C, TDWType S>
        class CToSqlFunctor<C, S,
                            typename std::enable_if<CToSqlFamily::INTERVAL_INTERVAL == GetCToSqlFamily(C, S)>::type>
            : public CToSqlFunctorBase<C, S>
        {
        public:
            CToSqlFunctor(const SqlCTypeMetadata& in_source, const SqlTypeMetadata& in_target) :
                m_sourcePrecision(in_source.GetPrecision()),
                m_sourceLeadingPrecision(in_source.GetLengthOrIntervalPrecision()),
                m_targetPrecision(in_target.GetPrecision()),
                m_targetLeadingPrecision(in_target.GetLengthOrIntervalPrecision())
            {
            }

            void operator()(const void* in_source, int64_t, void* io_target, int64_t& io_targetLength,
                            IConversionListener& in_listener)
            {
                // C and S are passed explicitly because the source arrives as an untyped pointer
                // that says nothing about its kind. The target is bound to a reference, so
                // io_target must point to a real interval value. Its length is left for the
                // converter, which receives io_targetLength.
                CIntervalTypesConversion::ConvertCIntervalToSqlInterval<C, S>(
                    in_source, m_sourcePrecision, m_sourceLeadingPrecision,
                    *static_cast<typename SqlIntervalValue<S>::Type*>(io_target), m_targetPrecision,
                    m_targetLeadingPrecision, io_targetLength, in_listener);
            }

        private:
            int16_t m_sourcePrecision;
            uint64_t m_sourceLeadingPrecision;
            int16_t m_targetPrecision;
            uint64_t m_targetLeadingPrecision;
        };
    }
}

#endif
