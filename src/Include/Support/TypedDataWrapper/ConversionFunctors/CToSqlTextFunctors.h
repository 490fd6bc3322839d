/*
 * Turns text and raw bytes bound by an application into SQL values. GetCToSqlFamily sorts a pair
 * of C and SQL types at compile time, and enable_if uses the family to pick one specialisation of
 * CToSqlFunctor. A constructor copies what it needs out of the metadata; operator() then works
 * from those copies, chooses the wide or narrow helper with if constexpr, and leaves the parsing
 * to StringTypesConversion or CharToIntervalTypesConversion. Problems go to the listener passed
 * along with the call, as operator() returns nothing. The binary functors do no parsing, and the
 * last specialisation adds no call operator.
 */
#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSIONFUNCTORS_CTOSQLTEXTFUNCTORS_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_CONVERSIONFUNCTORS_CTOSQLTEXTFUNCTORS_H

// C-to-SQL functors of the text and binary sources.

#include "Support/TypedDataWrapper/ConversionFunctors/CToSqlFunctorBase.h"

namespace Kadro
{
    namespace Support
    {
        // Text sources ---------------------------------------------------------------------------

        template <TDWType C, TDWType S>
        class CToSqlFunctor<C, S, typename std::enable_if<CToSqlFamily::CHAR_PARSE == GetCToSqlFamily(C, S)>::type>
            : public CToSqlFunctorBase<C, S>
        {
        public:
            CToSqlFunctor(const SqlCTypeMetadata& in_source, const SqlTypeMetadata&) :
                m_encoding(in_source.GetEncoding())
            {
            }

            void operator()(const void* in_source, int64_t in_sourceLength, void* io_target, int64_t& io_targetLength,
                            IConversionListener& in_listener)
            {
                // Used by the narrow branches. The wide ones hand over in_source untyped, together
                // with m_encoding, which tells the helper how the code units are laid out.
                const char* text = static_cast<const char*>(in_source);
                // The length is signed, and the narrow branches cast it to size_t, where -1 would
                // become the largest possible count. It therefore goes through SafeLength before
                // anything else uses it.
                const int64_t length = CToSqlDetail::SafeLength(in_sourceLength);
                constexpr bool wide = TDW_C_WCHAR == C;
                // S decides this chain at compile time and the branches not taken are not
                // instantiated, so each branch may use types and calls that make sense for its own
                // S alone.
                if constexpr (IsIntegerSql(S))
                {
                    typedef typename SqlValueOf<S>::Type T;
                    if constexpr (wide)
                    {
                        // Nothing is preset for wide text: the helper receives both io_target,
                        // null or not, and io_targetLength.
                        StringTypesConversion::ConvertWCharToSqlNum<T>(in_source, length, io_target, io_targetLength,
                                                                       m_encoding, in_listener);
                    }
                    else
                    {
                        // StringToInteger is given no length argument, so the size is reported
                        // here. It is set before parsing and stays set when the parser posts a
                        // problem: a target held in a short reports 2 either way.
                        io_targetLength = sizeof(T);
                        // Takes the place of a missing target. With a null io_target the text is
                        // still parsed and its problems still reach the listener, but the number
                        // lands in this local and is dropped.
                        T scratch = 0;
                        T* target = (nullptr == io_target) ? &scratch : static_cast<T*>(io_target);
                        StringTypesConversion::StringToInteger<T>(text, static_cast<size_t>(length), true, *target,
                                                                  in_listener);
                    }
                }
                else if constexpr (TDW_SQL_REAL == S || TDW_SQL_FLOAT == S || TDW_SQL_DOUBLE == S)
                {
                    // FLOAT holds a double just as DOUBLE does, so REAL is the one type of this
                    // branch with a four-byte value. The same flag tells the shared helper which
                    // of the two widths to store.
                    constexpr bool isDouble = TDW_SQL_REAL != S;
                    io_targetLength = isDouble ? 8 : 4;
                    if constexpr (wide)
                    {
                        StringTypesConversion::ConvertWCharToApproxNum(in_source, length, io_target, io_targetLength,
                                                                       m_encoding, in_listener, isDouble);
                    }
                    else
                    {
                        StringTypesConversion::ConvertCharToApproxNum(text, static_cast<size_t>(length), io_target,
                                                                      io_targetLength, in_listener, isDouble);
                    }
                }
                else if constexpr (TDW_SQL_BIT == S)
                {
                    // The bit helpers take no length argument, so the single byte is reported
                    // here, ahead of the parsing.
                    io_targetLength = 1;
                    unsigned char& bit = *CToSqlDetail::As<unsigned char>(io_target);
                    if constexpr (wide)
                    {
                        StringTypesConversion::ConvertWCharToBit(in_source, length, bit, m_encoding, in_listener);
                    }
                    else
                    {
                        StringTypesConversion::ConvertCharToBit(text, static_cast<size_t>(length), bit, in_listener);
                    }
                }
                else
                {
                    // Closes the chain: if another SQL type joins this family without a branch of
                    // its own, the build stops here instead of its text being parsed as a GUID.
                    static_assert(TDW_SQL_GUID == S, "text to GUID");
                    TDWGuid& guid = *CToSqlDetail::As<TDWGuid>(io_target);
                    if constexpr (wide)
                    {
                        StringTypesConversion::ConvertWCharToSqlGuid(in_source, length, guid, io_targetLength,
                                                                     m_encoding, in_listener);
                    }
                    else
                    {
                        StringTypesConversion::ConvertCharToSqlGuid(text, static_cast<size_t>(length), guid,
                                                                    io_targetLength, in_listener);
                    }
                }
            }

        private:
            EncodingType m_encoding;
        };

        // Text to an exact numeric. The value's C++ type is the same for every column, so the
        // precision and scale that limit it have to come from the target metadata and are kept for
        // each call.
        template <TDWType C, TDWType S>
        class CToSqlFunctor<C, S, typename std::enable_if<CToSqlFamily::CHAR_EXACT == GetCToSqlFamily(C, S)>::type>
            : public CToSqlFunctorBase<C, S>
        {
        public:
            CToSqlFunctor(const SqlCTypeMetadata& in_source, const SqlTypeMetadata& in_target) :
                m_encoding(in_source.GetEncoding()), m_precision(static_cast<uint16_t>(in_target.GetPrecision())),
                m_scale(in_target.GetScale())
            {
            }

            void operator()(const void* in_source, int64_t in_sourceLength, void* io_target, int64_t& io_targetLength,
                            IConversionListener& in_listener)
            {
                // The whole structure is reported however many digits the text has. The helpers
                // are not given the length, so it is set here and stands even when they post a
                // problem.
                io_targetLength = sizeof(TDWExactNumericType);
                TDWExactNumericType& value = *CToSqlDetail::As<TDWExactNumericType>(io_target);
                const int64_t length = CToSqlDetail::SafeLength(in_sourceLength);
                if constexpr (TDW_C_WCHAR == C)
                {
                    // S is named explicitly because the value argument has the same type for each
                    // exact numeric and could not tell the helper which SQL type is meant. The
                    // narrow call differs in needing no encoding.
                    StringTypesConversion::ConvertCWCharToSqlExactNumeric<S>(in_source, length, m_encoding, m_precision,
                                                                             m_scale, value, in_listener);
                }
                else
                {
                    StringTypesConversion::ConvertCCharToSqlExactNumeric<S>(static_cast<const char*>(in_source),
                                                                            static_cast<size_t>(length), m_precision,
                                                                            m_scale, value, in_listener);
                }
            }

        private:
            EncodingType m_encoding;
            uint16_t m_precision;
            int16_t m_scale;
        };

        // Text to a date, time or timestamp. The target's precision is passed on for times and
        // timestamps, while dates do without it. Wide helpers are given the target pointer and the
        // length to deal with; for narrow text both are handled in operator() itself.
        template <TDWType C, TDWType S>
        class CToSqlFunctor<C, S, typename std::enable_if<CToSqlFamily::CHAR_DATETIME == GetCToSqlFamily(C, S)>::type>
            : public CToSqlFunctorBase<C, S>
        {
        public:
            CToSqlFunctor(const SqlCTypeMetadata& in_source, const SqlTypeMetadata& in_target) :
                m_encoding(in_source.GetEncoding()), m_precision(in_target.GetPrecision())
            {
            }

            void operator()(const void* in_source, int64_t in_sourceLength, void* io_target, int64_t& io_targetLength,
                            IConversionListener& in_listener)
            {
                typedef typename SqlValueOf<S>::Type T;
                const int64_t length = CToSqlDetail::SafeLength(in_sourceLength);
                // May be null. The wide helpers receive it as it is, and the narrow path swaps in
                // a local value.
                T* target = static_cast<T*>(io_target);
                if constexpr (TDW_C_WCHAR == C)
                {
                    if constexpr (TDW_SQL_TYPE_DATE == S)
                    {
                        StringTypesConversion::ConvertWCharToSqlDate(in_source, length, m_encoding, target,
                                                                     io_targetLength, in_listener);
                    }
                    else if constexpr (TDW_SQL_TYPE_TIME == S)
                    {
                        StringTypesConversion::ConvertWCharToSqlTime(in_source, length, m_encoding, target,
                                                                     io_targetLength, m_precision, in_listener);
                    }
                    else
                    {
                        StringTypesConversion::ConvertWCharToSqlTimestamp(in_source, length, m_encoding, target,
                                                                          io_targetLength, m_precision, in_listener);
                    }
                    // The narrow code below lies outside the if constexpr, so it is compiled for
                    // wide text as well. Without this return it would run after the wide helper
                    // and read the same buffer again as narrow characters.
                    return;
                }
                // The narrow parsers fill in fields and know nothing of the length, so the size is
                // reported before they run and does not depend on their success.
                io_targetLength = sizeof(T);
                const char* text = static_cast<const char*>(in_source);
                // Receives the fields when there is no target, so that the text is still checked
                // and its problems posted.
                T scratch = SqlFixedInitial();
                T& value = (nullptr == target) ? scratch : *target;
                if constexpr (TDW_SQL_TYPE_DATE == S)
                {
                    StringTypesConversion::StringToDate(text, static_cast<size_t>(length), true, value.m_year,
                                                        value.m_month, value.m_day, in_listener);
                }
                else if constexpr (TDW_SQL_TYPE_TIME == S)
                {
                    StringTypesConversion::StringToTime(text, static_cast<size_t>(length), true, m_precision,
                                                        value.m_hour, value.m_minute, value.m_second, value.m_fraction,
                                                        in_listener);
                }
                else
                {
                    // This parser takes a pointer to the whole value where the date and time
                    // parsers take single fields. It is never null, since value is bound either to
                    // the caller's target or to scratch.
                    StringTypesConversion::StringToTimestamp(text, static_cast<size_t>(length), true, m_precision,
                                                             &value, in_listener);
                }
            }

        private:
            static typename SqlValueOf<S>::Type SqlFixedInitial()
            {
                // A scratch date starts as 1 January 1900, and a scratch time or timestamp is
                // value-initialised. This seeds the local of the narrow path only: a caller's own
                // buffer is not reset before parsing. The choice must be made with if constexpr,
                // because the return type changes with S and a TDWDate would not convert to the
                // others.
                if constexpr (TDW_SQL_TYPE_DATE == S)
                {
                    return TDWDate{1900, 1, 1};
                }
                else
                {
                    return typename SqlValueOf<S>::Type();
                }
            }

            EncodingType m_encoding;
            int16_t m_precision;
        };

        // Text to an interval. The functor owns one IntervalParserFacade for its whole life and
        // lends it to each call as a raw pointer, so repeated calls on one functor share the same
        // facade. The unique_ptr member also makes the functor impossible to copy.
        template <TDWType C, TDWType S>
        class CToSqlFunctor<C, S, typename std::enable_if<CToSqlFamily::CHAR_INTERVAL == GetCToSqlFamily(C, S)>::type>
            : public CToSqlFunctorBase<C, S>
        {
        public:
            CToSqlFunctor(const SqlCTypeMetadata& in_source, const SqlTypeMetadata& in_target) :
                m_precision(in_target.GetPrecision()), m_leadingPrecision(in_target.GetLengthOrIntervalPrecision()),
                m_encoding(in_source.GetEncoding()), m_facade(new IntervalParserFacade())
            {
            }

            void operator()(const void* in_source, int64_t in_sourceLength, void* io_target, int64_t& io_targetLength,
                            IConversionListener& in_listener)
            {
                typedef typename SqlIntervalValue<S>::Type T;
                const int64_t length = CToSqlDetail::SafeLength(in_sourceLength);
                if constexpr (TDW_C_WCHAR == C)
                {
                    // The length is not preset in either branch. The converter gets it along with
                    // the typed target, the precision and the leading precision, all of which
                    // describe the target column rather than the source.
                    CharToIntervalTypesConversion::ConvertWCharToSqlInterval<S>(
                        in_source, length, m_encoding, static_cast<T*>(io_target), io_targetLength, m_precision,
                        m_leadingPrecision, in_listener, m_facade.get());
                }
                else
                {
                    CharToIntervalTypesConversion::ConvertToSqlInterval<S>(
                        static_cast<const char*>(in_source), static_cast<size_t>(length), static_cast<T*>(io_target),
                        io_targetLength, m_precision, m_leadingPrecision, in_listener, m_facade.get());
                }
            }

        private:
            int16_t m_precision;
            uint64_t m_leadingPrecision;
            EncodingType m_encoding;
            std::unique_ptr<IntervalParserFacade> m_facade;
        };

        template <TDWType C, TDWType S>
        class CToSqlFunctor<C, S, typename std::enable_if<CToSqlFamily::CHAR_BINARY == GetCToSqlFamily(C, S)>::type>
            : public CToSqlFunctorBase<C, S>
        {
        public:
            CToSqlFunctor(const SqlCTypeMetadata& in_source, const SqlTypeMetadata& in_target) :
                m_encoding(in_source.GetEncoding()),
                m_unit(EncodingInfo::GetNumBytesInCodeUnit(in_source.GetEncoding()))
            {
                // A binary column's declared length counts bytes, so it serves as the capacity
                // without conversion. Two digits make one byte: the text 0AFF needs a capacity of
                // 2, not 4. The this-> is required because the base class depends on C and S, and
                // a bare name would not be looked up there.
                this->m_columnCapacity = in_target.GetLengthOrIntervalPrecision();
            }

            /// Bytes per code unit of the text: kept for narrow text, asked anew for wide text.
            uint8_t GetSourceUnitBytes() const
            {
                return (TDW_C_WCHAR == C) ? EncodingInfo::GetNumBytesInCodeUnit(m_encoding) : m_unit;
            }

            /// Pairs of hexadecimal digits into at most the room's bytes.
            void operator()(const void* in_source, int64_t in_sourceLength, void* io_target, int64_t& io_targetLength,
                            IConversionListener& in_listener)
            {
                const int64_t length = CToSqlDetail::SafeLength(in_sourceLength);
                // Unlike the fixed-size functors, neither branch may set io_targetLength first: it
                // brings in the room that limits the output, and presetting it would lose that
                // limit.
                if constexpr (TDW_C_WCHAR == C)
                {
                    StringTypesConversion::ConvertCWCharToSqlBinary(in_source, length, io_target, io_targetLength,
                                                                    m_encoding, in_listener);
                }
                else
                {
                    StringTypesConversion::ConvertHexaStringToBinary(static_cast<const char*>(in_source),
                                                                     static_cast<size_t>(length), io_target,
                                                                     io_targetLength, false, in_listener);
                }
            }

        private:
            EncodingType m_encoding;
            uint8_t m_unit;
        };

        // Binary sources -------------------------------------------------------------------------

        template <TDWType C, TDWType S>
        class CToSqlFunctor<C, S,
                            typename std::enable_if<CToSqlFamily::BINARY_TEXT == GetCToSqlFamily(C, S) ||
                                                    CToSqlFamily::BINARY_BINARY == GetCToSqlFamily(C, S)>::type>
            : public CToSqlFunctorBase<C, S>
        {
        public:
            CToSqlFunctor(const SqlCTypeMetadata&, const SqlTypeMetadata& in_target)
            {
                // The declared length counts bytes for a binary column but characters for a text
                // column, hence the two ways to a capacity. For a text column of 10 in an encoding
                // with two-byte code units, CToSqlColumnBytes is given 10 and 2; a binary column
                // of 10 keeps 10.
                const uint64_t length = in_target.GetLengthOrIntervalPrecision();
                this->m_columnCapacity =
                    IsBinarySql(S)
                        ? length
                        : CToSqlColumnBytes(length, EncodingInfo::GetNumBytesInCodeUnit(in_target.GetEncoding()));
            }

            /// The bytes unchanged, whole or not at all: a value longer than the room is refused
            /// with STRING_TRUNCATION_ERR.
            void operator()(const void* in_source, int64_t in_sourceLength, void* io_target, int64_t& io_targetLength,
                            IConversionListener& in_listener)
            {
                // io_targetLength carries the room in and the resulting length out. The room is
                // copied first, so the limit stays fixed while the helper writes the length.
                const int64_t room = io_targetLength;
                StringTypesConversion::CharIdenticalHelper<1, false, true>(in_source, in_sourceLength, io_target,
                                                                           io_targetLength, room, in_listener);
            }
        };

        /// Names the pair only: its converter copies the bytes when their length is the value's size.
        template <TDWType C, TDWType S>
        class CToSqlFunctor<C, S, typename std::enable_if<CToSqlFamily::BINARY_FIXED == GetCToSqlFamily(C, S)>::type>
            : public CToSqlFunctorBase<C, S>
        {
        public:
            CToSqlFunctor(const SqlCTypeMetadata&, const SqlTypeMetadata&) {}
        };
    }
}

#endif
