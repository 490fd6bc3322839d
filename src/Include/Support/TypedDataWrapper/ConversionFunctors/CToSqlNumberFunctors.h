/*
 * Converts one application number (bit, numeric structure, integer or floating point) into the SQL
 * value of the target type. The C and SQL types select one specialization at compile time, and `if
 * constexpr` on the target then selects the branch inside its call operator, so a pair carries no
 * type dispatch at run time. Construction comes first: it copies scales, precisions and encoding
 * out of the metadata and, for variable-length targets outside the bit source, computes the length
 * from which the caller sizes the buffer. The call then reads the source, writes the target and
 * sets the length. Problems go to the listener, and a set length alone does not mean success,
 * because several branches set it before their checks.
 */
#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSIONFUNCTORS_CTOSQLNUMBERFUNCTORS_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSIONFUNCTORS_CTOSQLNUMBERFUNCTORS_H

// C-to-SQL functors of the number sources: BIT, the numeric structure, the integers, FLOAT and
// DOUBLE. Bounds are compared exactly before any cast; NaN and infinities never reach one.

#include "Support/TypedDataWrapper/ConversionFunctors/CToSqlFunctorBase.h"

#include <charconv>

namespace Kadro
{
    namespace Support
    {
        /// FLOAT or DOUBLE into NUMERIC or DECIMAL: cut (or rounded half away from zero) to the
        /// target scale, then checked against the target precision.
        template <TDWType C, TDWType S>
        class CToSqlFunctorRounding : public CToSqlFunctorBase<C, S>
        {
        public:
            // Scale and precision are copied, so the metadata objects are not needed after
            // construction. The C metadata is ignored because the template argument C alone
            // decides how the source is read.
            CToSqlFunctorRounding(const SqlCTypeMetadata&, const SqlTypeMetadata& in_target, bool in_round) :
                m_scale(in_target.GetScale()), m_precision(in_target.GetPrecision()), m_round(in_round)
            {
            }
            // Virtual because the class has a virtual call operator: deleting a derived functor
            // through a pointer to this base must run the derived destructor.
            virtual ~CToSqlFunctorRounding() {}

            // Virtual, unlike the call operators of the specializations below, so a derived
            // functor can be called through this base. The incoming source length is unused, since
            // the size follows from C.
            virtual void operator()(const void* in_source, int64_t, void* io_target, int64_t& io_targetLength,
                                    IConversionListener& in_listener)
            {
                // The width read must match what the application bound: 4 bytes for C FLOAT, 8 for
                // the other approximate source. A wrong choice here would read past a float or
                // take half of a double.
                typedef typename std::conditional<TDW_C_FLOAT == C, float, double>::type T;
                T value;
                // Copying the bytes instead of dereferencing a cast pointer makes no demand on the
                // alignment of the application's buffer.
                std::memcpy(&value, in_source, sizeof(value));
                // The helper gets both scale and precision because the order matters: digits
                // behind the scale go first, and what remains is measured against the precision.
                // With scale 2, cutting turns 1.239 into 1.23, while rounding gives 1.24.
                ApproxNumTypesConversion::ConvertCApproxNumToSqlNumeric<T>(
                    value, static_cast<TDWExactNumericType*>(io_target), io_targetLength, m_scale, m_precision,
                    in_listener, m_round);
            }

        private:
            // The target's scale, the number of decimal places the result keeps.
            int16_t m_scale;
            // The target's precision, against which the result is checked once it has its scale.
            int16_t m_precision;
            // True rounds half away from zero, false cuts the surplus digits. It is fixed at
            // construction, so one functor treats all its values alike.
            bool m_round;
        };

        // The source is one byte that need not be 0 or 1. Text targets reduce it to a digit, while
        // the other targets take its number: a byte of 5 becomes '1' in a text column but 5 in an
        // INTEGER. No target length is computed here, because the length rule of these pairs is a
        // fixed size or one code unit, so m_targetLength stays 0.
        template <TDWType C, TDWType S>
        class CToSqlFunctor<C, S, typename std::enable_if<CToSqlFamily::BIT_SOURCE == GetCToSqlFamily(C, S)>::type>
            : public CToSqlFunctorBase<C, S>
        {
        public:
            CToSqlFunctor(const SqlCTypeMetadata&, const SqlTypeMetadata& in_target) :
                m_encoding(in_target.GetEncoding())
            {
            }

            EncodingType GetTargetEncoding() const { return m_encoding; }

            void operator()(const void* in_source, int64_t, void* io_target, int64_t& io_targetLength,
                            IConversionListener& in_listener)
            {
                // A single byte has no alignment needs, so it can be read directly. Unsigned keeps
                // it in 0 to 255, and no branch below has to deal with a negative value.
                const unsigned char v = *static_cast<const unsigned char*>(in_source);
                if constexpr (IsNarrowTextSql(S))
                {
                    // The room is not compared here: the caller must supply at least one byte,
                    // which is what the fixed length rule gives this pair.
                    io_targetLength = 1;
                    *static_cast<char*>(io_target) = (0 != v) ? '1' : '0';
                }
                else if constexpr (IsWideTextSql(S))
                {
                    // The size of the one character depends on the column's encoding, for example
                    // 2 bytes with 2-byte code units, so it is known only at run time.
                    const int unit = EncodingInfo::GetNumBytesInCodeUnit(m_encoding);
                    // On entry the length is the room in bytes. It has to be tested before it is
                    // overwritten with the length of the result below, or the information about
                    // the room would be lost.
                    if (nullptr == io_target || io_targetLength < unit)
                    {
                        in_listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_INVALID));
                        return;
                    }
                    // Set before the conversion, so the length reads one code unit even when the
                    // converter fails and the problem is posted.
                    io_targetLength = unit;
                    const char digit = (0 != v) ? '1' : '0';
                    // The digit is made as ASCII first and then converted, which leaves code unit
                    // width and byte order to the converter. The last length passed is the room,
                    // exactly one code unit.
                    if (!Platform::s_platform->GetWStringConverter()->ConvertFromASCIIString(&digit, 1, io_target, unit,
                                                                                             m_encoding, false))
                    {
                        in_listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_INVALID));
                    }
                }
                else if constexpr (TDW_SQL_NUMERIC == S || TDW_SQL_DECIMAL == S)
                {
                    // The length is that of the whole value record and does not depend on how many
                    // digits the number has.
                    io_targetLength = sizeof(TDWExactNumericType);
                    *static_cast<TDWExactNumericType*>(io_target) = TDWExactNumericType(v);
                }
                else if constexpr (IsIntervalSql(S))
                {
                    // The record type differs by target: INTERVAL SECOND has a record of its own,
                    // and the other intervals reaching this branch keep their number in m_value.
                    // The choice is made at compile time because neither member need exist in the
                    // other record.
                    typedef typename SqlIntervalValue<S>::Type T;
                    io_targetLength = sizeof(T);
                    T value;
                    if constexpr (TDW_SQL_INTERVAL_SECOND == S)
                    {
                        value.m_second = v;
                    }
                    else
                    {
                        value.m_value = v;
                    }
                    *static_cast<T*>(io_target) = value;
                }
                else
                {
                    // BIT, the integers and the approximate types keep the byte's value.
                    typedef typename SqlValueOf<S>::Type T;
                    // The size comes from the SQL value type, so the same branch serves targets
                    // from one byte up to a double.
                    io_targetLength = sizeof(T);
                    const T value = static_cast<T>(v);
                    std::memcpy(io_target, &value, sizeof(value));
                }
            }

        private:
            EncodingType m_encoding;
        };

        // Takes the ODBC numeric structure. NUMERIC, DECIMAL and INTERVAL SECOND hand the
        // structure itself to their helper, and the remaining targets first turn it into an exact
        // number and convert from that. The scale used is the one in the C type's metadata, passed
        // along beside the structure.
        template <TDWType C, TDWType S>
        class CToSqlFunctor<C, S, typename std::enable_if<CToSqlFamily::NUMERIC_SOURCE == GetCToSqlFamily(C, S)>::type>
            : public CToSqlFunctorBase<C, S>
        {
        public:
            CToSqlFunctor(const SqlCTypeMetadata& in_source, const SqlTypeMetadata& in_target) :
                m_cPrecision(in_source.GetPrecision()), m_cScale(in_source.GetScale()),
                m_sqlPrecision(in_target.GetPrecision()), m_sqlScale(in_target.GetScale()),
                m_leadingPrecision(in_target.GetLengthOrIntervalPrecision()), m_encoding(in_target.GetEncoding())
            {
                // Variable-length targets follow the builder length rule, so the length must be
                // ready before the first call. It is the smaller of the column length and the
                // longest text of the C type, times the code unit size for wide text: a column of
                // 10 characters below that limit, with 2-byte units, gives 20. A column length of
                // 0 gives 0.
                if constexpr (IsVariableSql(S))
                {
                    this->m_targetLength =
                        CToSqlDetail::TextLength(GetCTextCap(C, IsWideTextSql(S)), in_target, IsWideTextSql(S));
                }
            }

            void operator()(const void* in_source, int64_t, void* io_target, int64_t& io_targetLength,
                            IConversionListener& in_listener)
            {
                const SQL_NUMERIC_STRUCT* numeric = static_cast<const SQL_NUMERIC_STRUCT*>(in_source);
                if constexpr (TDW_SQL_NUMERIC == S)
                {
                    NumericTypesConversion::ConvertCExactNumericToSqlExactNumeric(
                        numeric, m_cPrecision, m_cScale, static_cast<TDWExactNumericType*>(io_target), io_targetLength,
                        m_sqlScale, m_sqlPrecision, in_listener);
                    return;
                }
                else if constexpr (TDW_SQL_DECIMAL == S)
                {
                    // Unlike the NUMERIC call above, this one takes no C precision, so the two
                    // targets cannot share one call.
                    NumericTypesConversion::ConvertCExactNumericToSqlDecimal(
                        numeric, m_cScale, static_cast<TDWExactNumericType*>(io_target), io_targetLength, m_sqlScale,
                        m_sqlPrecision, in_listener);
                    return;
                }
                else if constexpr (TDW_SQL_INTERVAL_SECOND == S)
                {
                    // Seconds need two limits: the leading precision for the whole seconds, and
                    // the SQL precision next to it. The leading precision goes in unreduced here,
                    // whereas the single-field intervals below get it as 16 bits.
                    NumericTypesConversion::ConvertCNumToSqlSecondInterval(
                        numeric, m_cPrecision, m_cScale, static_cast<TDWSecondInterval*>(io_target), io_targetLength,
                        m_leadingPrecision, m_sqlPrecision, in_listener);
                    return;
                }
                else
                {
                    // The branches below share this one exact number, so the C scale is applied in
                    // a single place. A stored integer of 1234 with scale 2 stands for 12.34 in
                    // each of them.
                    const TDWExactNumericType value(*numeric, m_cScale);
                    if constexpr (IsNarrowTextSql(S))
                    {
                        NumericTypesConversion::ConvertExactNumericToChar(&value, 0, static_cast<char*>(io_target),
                                                                          io_targetLength, in_listener, false);
                    }
                    else if constexpr (IsWideTextSql(S))
                    {
                        NumericTypesConversion::ConvertExactNumericToWChar(
                            &value, 0, static_cast<char*>(io_target), io_targetLength, m_encoding, in_listener, false);
                    }
                    else if constexpr (TDW_SQL_BIT == S)
                    {
                        // The helper receives the byte but no length, so the length has to be set
                        // here.
                        io_targetLength = 1;
                        NumericTypesConversion::ConvertNumToBit(value, *static_cast<unsigned char*>(io_target),
                                                                in_listener);
                    }
                    else if constexpr (IsIntervalSql(S))
                    {
                        // The helper takes a 16-bit leading precision while the member holds 64
                        // bits. The mask makes the narrowing explicit.
                        NumericTypesConversion::ConvertCNumToSqlSingleFieldInterval(
                            value, static_cast<TDWSingleFieldInterval*>(io_target), io_targetLength,
                            static_cast<int16_t>(m_leadingPrecision & 0xFFFF), in_listener);
                    }
                    else
                    {
                        // Reached by the integer and approximate targets. The result is copied and
                        // the length set before the overflow flag is looked at, so after a posted
                        // overflow the target still holds whatever the getter returned. The flag
                        // must start as false, since it is read after the call whatever happened.
                        typedef typename SqlValueOf<S>::Type T;
                        bool overflow = false;
                        T result = Get<T>(value, overflow);
                        std::memcpy(io_target, &result, sizeof(result));
                        io_targetLength = sizeof(T);
                        if (overflow)
                        {
                            // The argument tells the side of the range that was left: true is
                            // below the minimum, so the sign of the number decides it.
                            in_listener.Post(ConvHelpers::NumericOutOfRange(!value.IsPositive()));
                        }
                    }
                }
            }

        private:
            template <typename T>
            static T Get(const TDWExactNumericType& in_value, bool& out_overflow)
            {
                // The approximate types have getters of their own. Sending them to Narrow would
                // choose an integer getter by size and lose the fraction.
                if constexpr (std::is_same<T, float>::value)
                {
                    return in_value.GetSingle(out_overflow);
                }
                else if constexpr (std::is_same<T, double>::value)
                {
                    return in_value.GetDouble(out_overflow);
                }
                else
                {
                    return Narrow<T>(in_value, out_overflow);
                }
            }

            template <typename T>
            static T Narrow(const TDWExactNumericType& in_value, bool& out_overflow)
            {
                // Picks the getter by width and signedness, so the range check is made against the
                // real target type and not a wider one. For a signed byte, 200 has to be checked
                // as an 8-bit signed value; fetching it as 32 bits and casting would hide the
                // overflow. The switch is an ordinary one, so its cases compile for each T, which
                // is why the results are cast.
                switch (sizeof(T))
                {
                case 1:
                    return static_cast<T>(std::is_signed<T>::value ? in_value.GetInt8(out_overflow)
                                                                   : in_value.GetUInt8(out_overflow));
                case 2:
                    return static_cast<T>(std::is_signed<T>::value ? in_value.GetInt16(out_overflow)
                                                                   : in_value.GetUInt16(out_overflow));
                case 4:
                    return static_cast<T>(std::is_signed<T>::value ? in_value.GetInt32(out_overflow)
                                                                   : in_value.GetUInt32(out_overflow));
                default:
                    // Here the cast sits inside each arm. Otherwise the conditional would first
                    // bring the signed and unsigned 64-bit results to a common type.
                    return std::is_signed<T>::value ? static_cast<T>(in_value.GetInt64(out_overflow))
                                                    : static_cast<T>(in_value.GetUInt64(out_overflow));
                }
            }

            int16_t m_cPrecision;
            int16_t m_cScale;
            int16_t m_sqlPrecision;
            int16_t m_sqlScale;
            uint64_t m_leadingPrecision;
            EncodingType m_encoding;
        };

        // V is the C integer type, and its width matters beyond its range: one- and two-byte
        // sources carry the C scale into text and single-field intervals, while wider ones count
        // as scale 0. Exact is the single way from V to an exact number, and the text of wider
        // integers avoids it.
        template <TDWType C, TDWType S>
        class CToSqlFunctor<C, S, typename std::enable_if<CToSqlFamily::INTEGER_SOURCE == GetCToSqlFamily(C, S)>::type>
            : public CToSqlFunctorBase<C, S>
        {
        public:
            typedef typename CIntegerOf<C>::Type V;

            CToSqlFunctor(const SqlCTypeMetadata& in_source, const SqlTypeMetadata& in_target) :
                m_cScale(in_source.GetScale()), m_sqlPrecision(in_target.GetPrecision()),
                m_leadingPrecision(static_cast<int16_t>(in_target.GetLengthOrIntervalPrecision() & 0xFFFF)),
                m_encoding(in_target.GetEncoding())
            {
                // The same length computation as for the numeric structure, but with the text
                // limit of this integer type. The caller needs it before the call, because the
                // text helpers work within the room they are given.
                if constexpr (IsVariableSql(S))
                {
                    this->m_targetLength =
                        CToSqlDetail::TextLength(GetCTextCap(C, IsWideTextSql(S)), in_target, IsWideTextSql(S));
                }
                // For INTERVAL SECOND the masked value from the initializer list is replaced by a
                // checked cast, so a leading precision that does not fit 16 bits is reported
                // instead of being reduced to its low bits. The error surfaces while the functor
                // is built, not while data is converted.
                if constexpr (TDW_SQL_INTERVAL_SECOND == S)
                {
                    // The place names the cast in the number-cast error and the trace.
                    m_leadingPrecision = kadro_number_cast_throw<short, unsigned long long>(
                        in_target.GetLengthOrIntervalPrecision(), "CToSqlFunctor",
                        "../../Include/Support/TypedDataWrapper/ConversionFunctors/CNumericToSqlFunctor", 195);
                }
            }

            void operator()(const void* in_source, int64_t, void* io_target, int64_t& io_targetLength,
                            IConversionListener& in_listener)
            {
                // V is filled by a byte copy, so the application's integer may sit at any address.
                V v;
                std::memcpy(&v, in_source, sizeof(v));
                if constexpr (IsIntegerSql(S))
                {
                    // TINYINT is a signed byte: checked like STINYINT, so -1 never arrives as 255.
                    CToSqlDetail::StoreInteger<S>(v, io_target, io_targetLength, in_listener);
                }
                else if constexpr (TDW_SQL_REAL == S || TDW_SQL_FLOAT == S || TDW_SQL_DOUBLE == S)
                {
                    // No range check is needed: even the largest unsigned 64-bit value, about
                    // 1.8e19, lies far inside the range of a float. Precision can still be lost,
                    // as 16777217 becomes 16777216 in a REAL.
                    typedef typename SqlValueOf<S>::Type T;
                    const T value = static_cast<T>(v);
                    std::memcpy(io_target, &value, sizeof(value));
                    io_targetLength = sizeof(T);
                }
                else if constexpr (TDW_SQL_BIT == S)
                {
                    // The length is 1 on both paths, but the byte is written only for 0 and 1. Any
                    // other value, such as 2 or -1, is posted and leaves the target byte as it
                    // was.
                    io_targetLength = 1;
                    if (0 == v || 1 == v)
                    {
                        *static_cast<unsigned char*>(io_target) = static_cast<unsigned char>(v);
                        return;
                    }
                    in_listener.Post(ConvHelpers::NumericOutOfRange(v < 0));
                }
                else if constexpr (TDW_SQL_NUMERIC == S || TDW_SQL_DECIMAL == S)
                {
                    io_targetLength = sizeof(TDWExactNumericType);
                    TDWExactNumericType& target = *static_cast<TDWExactNumericType*>(io_target);
                    // The number is stored first and measured afterwards, because the precision is
                    // asked of the stored object. A value with too many digits is therefore posted
                    // but remains in the target.
                    target = Exact(v, 0);
                    if (target.GetPrecision() > m_sqlPrecision)
                    {
                        in_listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_INVALID));
                    }
                }
                else if constexpr ((IsNarrowTextSql(S) || IsWideTextSql(S)) && (sizeof(V) > 2))
                {
                    // Of scale 0 the text is the integer's digits: no decimal number is made for it.
                    char digits[24];
                    // The buffer cannot overflow: the longest texts are 20 characters, the largest
                    // unsigned 64-bit value or the smallest signed one with its minus. That is why
                    // the error code of to_chars is not examined. No terminator is written, so the
                    // length must travel with the digits.
                    const int64_t length = std::to_chars(digits, digits + sizeof(digits), v).ptr - digits;
                    if constexpr (IsNarrowTextSql(S))
                    {
                        NumericTypesConversion::ConvertIntegerTextToChar(digits, length, static_cast<char*>(io_target),
                                                                         io_targetLength, in_listener);
                    }
                    else
                    {
                        NumericTypesConversion::ConvertIntegerTextToWChar(digits, length, static_cast<char*>(io_target),
                                                                          io_targetLength, m_encoding, in_listener);
                    }
                }
                else if constexpr (IsNarrowTextSql(S) || IsWideTextSql(S))
                {
                    // One- and two-byte integers go through an exact number because their C scale
                    // may place a decimal point: 1234 with scale 2 is the number 12.34, which
                    // plain digits could not express.
                    const TDWExactNumericType value = Exact(v, m_cScale);
                    if constexpr (IsNarrowTextSql(S))
                    {
                        NumericTypesConversion::ConvertExactNumericToChar(&value, 0, static_cast<char*>(io_target),
                                                                          io_targetLength, in_listener, false);
                    }
                    else
                    {
                        NumericTypesConversion::ConvertExactNumericToWChar(
                            &value, 0, static_cast<char*>(io_target), io_targetLength, m_encoding, in_listener, false);
                    }
                }
                else if constexpr (TDW_SQL_INTERVAL_SECOND == S)
                {
                    io_targetLength = sizeof(TDWSecondInterval);
                    // The interval keeps its sign apart from its magnitude, so both are taken from
                    // v before the limits are tested.
                    const bool negative = v < 0;
                    // Negating in unsigned arithmetic also works for the smallest signed value,
                    // whose positive counterpart does not fit the signed type. For -5 the cast
                    // gives 2^64 - 5, and 0 minus that wraps to 5.
                    const unsigned long long magnitude =
                        negative ? 0ull - static_cast<unsigned long long>(static_cast<long long>(v))
                                 : static_cast<unsigned long long>(v);
                    // Two independent limits: the digit count against the column's leading
                    // precision, and the largest value a leading field may hold. With a leading
                    // precision of 2, 99 passes and 100 is posted. The second test also guards the
                    // 32-bit cast below. On failure the interval is left unwritten.
                    if (NumberConverter::GetNumberOfDigits<unsigned long long>(magnitude) > m_leadingPrecision ||
                        magnitude > TDW_INTERVAL_LEADING_MAX)
                    {
                        in_listener.Post(ConvHelpers::IntervalOverflow(negative));
                        return;
                    }
                    TDWSecondInterval& target = *static_cast<TDWSecondInterval*>(io_target);
                    // For -75 this stores the negative flag, 75 seconds and fraction 0. The
                    // fraction is cleared explicitly because an integer source has none and the
                    // record may hold old bytes.
                    target.m_isNegative = negative;
                    target.m_second = static_cast<uint32_t>(magnitude);
                    target.m_fraction = 0;
                }
                else
                {
                    // Stops the build if a new target type falls through the branches above,
                    // instead of letting its buffer be written as an interval.
                    static_assert(IsIntervalSql(S), "single-field interval");
                    // The scale goes along only for one- and two-byte sources, in step with the
                    // text branches. Range and leading precision are the helper's to check.
                    NumericTypesConversion::ConvertCNumToSqlSingleFieldInterval(
                        Exact(v, (sizeof(V) <= 2) ? m_cScale : 0), static_cast<TDWSingleFieldInterval*>(io_target),
                        io_targetLength, m_leadingPrecision, in_listener);
                }
            }

        private:
            /// The value as an exact number with the given scale.
            static TDWExactNumericType Exact(V in_value, int16_t in_scale)
            {
                // The casts to fixed-width types select the matching constructor: V may be a
                // character type, which would not name one clearly. The two last branches ignore
                // in_scale, so callers must pass 0 for 4- and 8-byte sources, as those in this
                // class do.
                if constexpr (sizeof(V) == 1 && std::is_signed<V>::value)
                {
                    return TDWExactNumericType(static_cast<int8_t>(in_value), in_scale);
                }
                else if constexpr (sizeof(V) == 1)
                {
                    return TDWExactNumericType(static_cast<uint8_t>(in_value), in_scale, 1);
                }
                else if constexpr (sizeof(V) == 2 && std::is_signed<V>::value)
                {
                    return TDWExactNumericType(static_cast<int16_t>(in_value), in_scale);
                }
                else if constexpr (sizeof(V) == 2)
                {
                    return TDWExactNumericType(static_cast<uint16_t>(in_value), in_scale, 1);
                }
                else if constexpr (std::is_signed<V>::value)
                {
                    return TDWExactNumericType(static_cast<int64_t>(in_value));
                }
                else
                {
                    return TDWExactNumericType(static_cast<uint64_t>(in_value));
                }
            }

            int16_t m_cScale;
            int16_t m_sqlPrecision;
            int16_t m_leadingPrecision;
            EncodingType m_encoding;
        };

        // Approximate sources into NUMERIC and DECIMAL. The false handed to the base selects
        // cutting, so 1.239 at scale 2 becomes 1.23. The condition here and that of the next
        // specialization exclude each other; if both held for one pair, the choice would be
        // ambiguous and the build would fail.
        template <TDWType C, TDWType S>
        class CToSqlFunctor<C, S,
                            typename std::enable_if<CToSqlFamily::APPROX_SOURCE == GetCToSqlFamily(C, S) &&
                                                    (TDW_SQL_NUMERIC == S || TDW_SQL_DECIMAL == S)>::type>
            : public CToSqlFunctorRounding<C, S>
        {
        public:
            CToSqlFunctor(const SqlCTypeMetadata& in_source, const SqlTypeMetadata& in_target) :
                CToSqlFunctorRounding<C, S>(in_source, in_target, false)
            {
            }
        };

        // Approximate sources into the remaining targets. Apart from text and intervals, which go
        // to helpers, the value is widened to double first, so one set of comparisons serves both
        // source types. Widening a float is exact and cannot change the outcome of a check.
        template <TDWType C, TDWType S>
        class CToSqlFunctor<C, S,
                            typename std::enable_if<CToSqlFamily::APPROX_SOURCE == GetCToSqlFamily(C, S) &&
                                                    TDW_SQL_NUMERIC != S && TDW_SQL_DECIMAL != S>::type>
            : public CToSqlFunctorBase<C, S>
        {
        public:
            typedef typename std::conditional<TDW_C_FLOAT == C, float, double>::type V;

            CToSqlFunctor(const SqlCTypeMetadata&, const SqlTypeMetadata& in_target) :
                m_leadingPrecision(in_target.GetLengthOrIntervalPrecision()), m_precision(in_target.GetPrecision()),
                m_encoding(in_target.GetEncoding())
            {
                // The text limit depends on C, so a float and a double may declare different
                // lengths for the same column.
                if constexpr (IsVariableSql(S))
                {
                    this->m_targetLength =
                        CToSqlDetail::TextLength(GetCTextCap(C, IsWideTextSql(S)), in_target, IsWideTextSql(S));
                }
            }

            void operator()(const void* in_source, int64_t in_sourceLength, void* io_target, int64_t& io_targetLength,
                            IConversionListener& in_listener)
            {
                V v;
                std::memcpy(&v, in_source, sizeof(v));
                const double d = static_cast<double>(v);
                if constexpr (IsNarrowTextSql(S))
                {
                    // The text helpers receive the raw source and the type C instead of the
                    // widened value, so a float is formatted as a float. Widened to double, 0.1f
                    // would be 0.10000000149 and show digits the application never supplied.
                    ApproxNumTypesConversion::ConvertToChar<C, false>(in_source, in_sourceLength, io_target,
                                                                      io_targetLength, in_listener);
                }
                else if constexpr (IsWideTextSql(S))
                {
                    ApproxNumTypesConversion::ConvertToWChar<C, false>(in_source, in_sourceLength, io_target,
                                                                       io_targetLength, m_encoding, in_listener);
                }
                else if constexpr (TDW_SQL_BIT == S)
                {
                    io_targetLength = 1;
                    // NaN must be caught first: each comparison with it is false, so it would pass
                    // the range test below and be stored as 1.
                    if (std::isnan(d))
                    {
                        in_listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_INVALID));
                        return;
                    }
                    // The accepted range is 0 up to but not including 2, because the fraction is
                    // cut and 1.9 still gives 1. Values outside it are posted and the byte is not
                    // written.
                    if (d >= 2 || d < 0)
                    {
                        in_listener.Post(ConvHelpers::NumericOutOfRange(d < 0));
                        return;
                    }
                    unsigned char& bit = *static_cast<unsigned char*>(io_target);
                    bit = (d < 1) ? 0 : 1;
                    // Tells the listener that a fraction was dropped, after the bit is stored: 0.3
                    // gives 0 and 1.5 gives 1, both with this message, while exact 0 and 1 pass
                    // silently.
                    if (0 != d && 1 != d)
                    {
                        in_listener.Post(*ConversionResult::MAKE_FRACTIONAL_TRUNCATION(CONV_FRACTIONAL_ROUNDED_DOWN));
                    }
                }
                else if constexpr (IsIntegerSql(S))
                {
                    typedef typename SqlValueOf<S>::Type T;
                    // NaN would also slip through both bounds here, and casting it to an integer
                    // is undefined behaviour.
                    if (std::isnan(d))
                    {
                        in_listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_INVALID));
                        return;
                    }
                    // 2^(bits) and -2^(bits-1) are exact doubles: compare against them, never cast
                    // an out-of-range value.
                    constexpr int bits = std::numeric_limits<T>::digits;
                    // The exponent is the count of value bits without the sign: 31 for a signed
                    // 32-bit target, so upper is 2147483648, and 32 for an unsigned one.
                    const double upper = std::ldexp(1.0, bits);
                    const double lower = std::is_signed<T>::value ? -upper : 0.0;
                    // Narrow targets compare with the maximum itself, so 127.5 is already too
                    // large for a signed byte although cutting would give 127. For 8-byte targets
                    // upper - 1 is not representable as a double and would round back to upper,
                    // letting 2^63 through to the cast; hence the separate test with >=.
                    const bool tooLarge = (sizeof(T) == 8) ? d >= upper : d > static_cast<double>(upper - 1);
                    // The fraction counts on this side as well: -128.5 is too small for a signed
                    // byte, and -0.5 for any unsigned target.
                    const bool tooSmall = d < lower;
                    if (tooLarge || tooSmall)
                    {
                        in_listener.Post(ConvHelpers::NumericOutOfRange(tooSmall));
                        return;
                    }
                    // Within the bounds the cast is defined and cuts toward zero: 2.9 becomes 2
                    // and -2.9 becomes -2.
                    const T value = static_cast<T>(d);
                    std::memcpy(io_target, &value, sizeof(value));
                    io_targetLength = sizeof(T);
                }
                else if constexpr (TDW_SQL_REAL == S)
                {
                    io_targetLength = 4;
                    // The infinities are floats too; NaN keeps its own float.
                    if (std::isfinite(d) && std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
                    {
                        in_listener.Post(ConvHelpers::NumericOutOfRange(d < 0));
                        return;
                    }
                    // Whatever NaN arrives, the same quiet NaN is stored, so its sign and payload
                    // bits are not carried over. Infinities pass through the cast unchanged.
                    const float value = std::isnan(d) ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(d);
                    std::memcpy(io_target, &value, sizeof(value));
                }
                else if constexpr (TDW_SQL_FLOAT == S || TDW_SQL_DOUBLE == S)
                {
                    io_targetLength = 8;
                    // Stored without any check, since a double holds everything the source can be,
                    // NaN and infinities included. A C FLOAT arrives already widened.
                    std::memcpy(io_target, &d, sizeof(d));
                }
                else
                {
                    // The remaining targets are intervals, and the record type follows S. The
                    // helper is not given the length, so it is set after the call, whether or not
                    // a problem was posted.
                    typedef typename SqlIntervalValue<S>::Type T;
                    ApproxNumTypesConversion::ConvertCApproxNumToSqlSingleFieldInterval<C, S>(
                        v, *static_cast<T*>(io_target), m_leadingPrecision, m_precision, in_listener);
                    io_targetLength = sizeof(T);
                }
            }

        private:
            uint64_t m_leadingPrecision;
            int16_t m_precision;
            EncodingType m_encoding;
        };
    }
}

#endif
