#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOCCONVERTERS_SQLTOCCONVERTER_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOCCONVERTERS_SQLTOCCONVERTER_H

// The single-value SQL-to-C converter around one functor, the builders that make it from the
// two type metadata objects, and which builder each cell of the SQL-to-C table holds.
//
// A builder copies everything the functor needs, and the target length, out of the metadata
// once; the converter never reads either metadata object again. Convert hands the functor the
// value's bytes and the application's buffer, but only a buffer that exists and has room for at
// least one code unit: a smaller one is measured, never written, and reported as truncated with
// the whole length. The listener keeps the most severe result posted, so a later warning never
// hides an error.

#include "Support/AutoPtr.h"
#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/IValueConverter.h"
#include "Support/TypedDataWrapper/SingleRowConversionListener.h"
#include "Support/TypedDataWrapper/SqlCData.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlToC/CharacterCopyFunctors.h"
#include "Support/TypedDataWrapper/SqlToC/SqlToCFunctor.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"

#include <cstdint>
#include <type_traits>
#include <utility>

namespace Kadro
{
    namespace Support
    {
        namespace SqlToCFrame
        {
            /// The target length a builder stores: the C type's size when its metadata marks it
            /// fixed-length, else the application buffer's length.
            int64_t TargetLengthOf(const SqlCTypeMetadata& in_target);

            /// Where the functor may write: null when the caller wants no write, when there is no
            /// buffer (whatever the offset), or when in_room is below in_unit bytes.
            void* TargetAddress(SqlCData& io_target, int64_t in_room, int64_t in_unit);

            /// Whether a buffer exists that was withheld only for want of room.
            bool IsWithheldForRoom(const SqlCData& in_target, int64_t in_room, int64_t in_unit);

            /// After a functor measured a value it could not write for want of room: the value
            /// was cut to nothing, unless the functor already posted an error.
            void PostWithheld(SingleRowConversionListener& io_listener, bool in_isText, int64_t in_length);

            /// Bytes of one code unit of an encoding (1, 2 or 4).
            int64_t CodeUnitOf(EncodingType in_encoding);

            template <typename F, typename = void>
            struct HeldLength : std::false_type
            {
            };
            template <typename F>
            struct HeldLength<F, std::void_t<decltype(std::declval<F&>().m_targetLength)>> : std::true_type
            {
            };

            template <typename F>
            struct IdentityCopy : std::false_type
            {
            };
            template <int N>
            struct IdentityCopy<CharToCharIdentEncCvtFunctor<N>> : std::true_type
            {
                static constexpr int UNIT = N;
            };

            /// Bytes the buffer must hold before the functor may write into it. Text and binary
            /// buffers are as long as the application says; every other C type has the size ODBC
            /// gives it whatever length is bound (0: no room check).
            template <typename F>
            int64_t WriteUnit(const F& in_functor)
            {
                if constexpr (IdentityCopy<F>::value)
                {
                    (void)in_functor;
                    return IdentityCopy<F>::UNIT;
                }
                else if constexpr (std::is_same<F, CharToFromWCharCvtFunctor>::value)
                {
                    return CodeUnitOf(in_functor.m_targetEncoding);
                }
                else if constexpr (TDW_C_WCHAR == F::TARGET_TYPE)
                {
                    return CodeUnitOf(in_functor.m_targetEncoding);
                }
                else
                {
                    (void)in_functor;
                    return ((TDW_C_CHAR == F::TARGET_TYPE) || (TDW_C_BINARY == F::TARGET_TYPE)) ? 1 : 0;
                }
            }

            /// Whether the target is text, whose terminator never fits an empty buffer.
            template <typename F>
            constexpr bool IsTextTarget()
            {
                if constexpr (IdentityCopy<F>::value || std::is_same<F, CharToFromWCharCvtFunctor>::value)
                {
                    return true;
                }
                else
                {
                    return (TDW_C_CHAR == F::TARGET_TYPE) || (TDW_C_WCHAR == F::TARGET_TYPE);
                }
            }

            /// The functor, filled from the metadata by its own constructor.
            template <typename F>
            F MakeFunctor(const SqlTypeMetadata& in_source, const SqlCTypeMetadata& in_target)
            {
                if constexpr (std::is_constructible<F, const SqlTypeMetadata&, const SqlCTypeMetadata&>::value)
                {
                    return F(in_source, in_target);
                }
                else if constexpr (std::is_constructible<F, const SqlCTypeMetadata&>::value)
                {
                    (void)in_source;
                    return F(in_target);
                }
                else
                {
                    (void)in_source;
                    (void)in_target;
                    return F();
                }
            }
        }

        /// One SQL value into one application value through the functor F.
        template <class F>
        class KdnSqlToCConverter final : public ISqlToCConverter
        {
        public:
            /// Copies the functor's state and the target length; keeps no reference to either.
            KdnSqlToCConverter(const SqlTypeMetadata& in_source, const SqlCTypeMetadata& in_target) :
                m_functor(SqlToCFrame::MakeFunctor<F>(in_source, in_target)),
                m_targetLength(SqlToCFrame::TargetLengthOf(in_target))
            {
                if constexpr (SqlToCFrame::HeldLength<F>::value)
                {
                    // The functor's copy of the length is the converter's, by one rule.
                    m_functor.m_targetLength = m_targetLength;
                }
            }

            AutoPtr<ConversionResult> Convert(SqlData& in_source, SqlCData& io_target) override
            {
                if (in_source.IsNull())
                {
                    io_target.SetNull(true);
                    return AutoPtr<ConversionResult>();
                }
                io_target.SetNull(false);
                int64_t length = m_targetLength;
                SingleRowConversionListener listener;
                const void* source = in_source.GetBuffer();
                // Widened without sign: a value of 2 GiB or more stays positive.
                const int64_t sourceLength = static_cast<int64_t>(static_cast<uint64_t>(in_source.GetLength()));
                const int64_t unit = SqlToCFrame::WriteUnit(m_functor);
                void* target = SqlToCFrame::TargetAddress(io_target, m_targetLength, unit);
                m_functor(source, sourceLength, target, length, listener);
                if ((nullptr == target) && SqlToCFrame::IsWithheldForRoom(io_target, m_targetLength, unit))
                {
                    SqlToCFrame::PostWithheld(listener, SqlToCFrame::IsTextTarget<F>(), length);
                }
                io_target.SetConvertedLength(length);
                return listener.TakeResult();
            }

            const F& GetFunctor() const { return m_functor; }
            int64_t GetTargetLength() const { return m_targetLength; }

        private:
            KdnSqlToCConverter(const KdnSqlToCConverter&) = delete;
            KdnSqlToCConverter& operator=(const KdnSqlToCConverter&) = delete;

            F m_functor;
            int64_t m_targetLength;
        };

        /// The builder of a cell whose converter holds the pair's own functor.
        template <TDWType S, TDWType T>
        struct KdnSqlToCDefaultBuilder
        {
            static AutoPtr<ISqlToCConverter> Builder(const SqlTypeMetadata& in_source,
                                                     const SqlCTypeMetadata& in_target)
            {
                return AutoPtr<ISqlToCConverter>(new KdnSqlToCConverter<SqlToCFunctor<S, T>>(in_source, in_target));
            }
        };

        /// What a cell of the SQL-to-C table holds.
        enum class SqlToCCell : uint8_t
        {
            EMPTY,
            DEFAULT, ///< KdnSqlToCDefaultBuilder of the pair
            IDENTITY ///< SqlToCIdentCharCvtBuilder
        };

        /// The cells are the functor catalogue's pairs and the twelve character identity cells,
        /// less C LONG from VARCHAR and the wide types: those functors serve other callers, but
        /// the single-value table leaves the gap, as it does for SINTEGER to C INTERVAL MINUTE TO
        /// SECOND and INTERVAL MINUTE to C TINYINT (absent from the catalogue too). SQL_C_LONG
        /// reaches every character type through C SLONG, the type its metadata carries.
        constexpr SqlToCCell GetSqlToCCell(TDWType in_source, TDWType in_target)
        {
            if (IsSqlToCCharacterCopyPair(in_source, in_target))
            {
                return SqlToCCell::IDENTITY;
            }
            if ((TDW_C_LONG == in_target) && (TDW_SQL_CHAR != in_source) && (TDW_SQL_LONGVARCHAR != in_source) &&
                SqlToC::IsCharacterSource(in_source))
            {
                return SqlToCCell::EMPTY;
            }
            return IsSqlToCPairSupported(in_source, in_target) ? SqlToCCell::DEFAULT : SqlToCCell::EMPTY;
        }
    }
}

#endif
