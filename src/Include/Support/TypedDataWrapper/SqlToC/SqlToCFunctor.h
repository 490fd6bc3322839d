#ifndef KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_SQLTOCFUNCTOR_H
#define KADRO_SUPPORT_TYPEDDATAWRAPPER_SQLTOC_SQLTOCFUNCTOR_H

// SqlToCFunctor<S, T>: converts one value of SQL type S into C type T. It exists for exactly the
// pairs of the catalogue; its members are those the catalogue's member table names, in that
// order; its body is its family's. The single-value converters, the bulk converters and the
// driver's converters all call these functors, so each rule is written once.
//
// The call: operator()(source, source length, target, target length, listener). The source is
// never null and never a SQL NULL. A null target asks for the length only: nothing is written
// through it. The target length comes in as the buffer's capacity in bytes and goes out as the
// length of the whole converted value without a terminator (the C type's size for fixed-size
// types). Problems are posted to the listener as shared results, never thrown.

#include "Support/IntervalParserFacade.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlToC/ApproximateSourceFunctors.h"
#include "Support/TypedDataWrapper/SqlToC/BitBinarySameKindFunctors.h"
#include "Support/TypedDataWrapper/SqlToC/CharacterToIntervalFunctors.h"
#include "Support/TypedDataWrapper/SqlToC/CharacterToValueFunctors.h"
#include "Support/TypedDataWrapper/SqlToC/DateTimeSourceFunctors.h"
#include "Support/TypedDataWrapper/SqlToC/ExactSourceFunctors.h"
#include "Support/TypedDataWrapper/SqlToC/FixedCopyGuidFunctors.h"
#include "Support/TypedDataWrapper/SqlToC/IntegerSourceFunctors.h"
#include "Support/TypedDataWrapper/SqlToC/IntervalToTextFunctors.h"
#include "Support/TypedDataWrapper/SqlToC/IntervalToValueFunctors.h"
#include "Support/TypedDataWrapper/SqlToC/SqlToCCatalogue.h"
#include "Support/TypedDataWrapper/SqlToC/SqlToCFrame.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/kadro_wstring.h"

#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace Kadro
{
    namespace Support
    {
        /// Defined only for the pairs of the catalogue.
        template <TDWType S, TDWType T, typename V = void>
        class SqlToCFunctor;

        /// Base of the functors in the polymorphic form: a virtual table with Convert as its only
        /// slot (no virtual destructor; functors are never deleted through this base).
        template <typename Derived, TDWType S, TDWType T, typename V = void>
        class SqlToCFunctorHelper
        {
        public:
            virtual void Convert(const void* in_source, int64_t in_sourceLength, void* io_target,
                                 int64_t& io_targetLength, IConversionListener& io_listener)
            {
                static_cast<Derived&> (*this)(in_source, in_sourceLength, io_target, io_targetLength, io_listener);
            }

        protected:
            SqlToCFunctorHelper() = default;
            SqlToCFunctorHelper(const SqlToCFunctorHelper&) = default;
            SqlToCFunctorHelper& operator=(const SqlToCFunctorHelper&) = default;
            ~SqlToCFunctorHelper() = default;
        };

        namespace SqlToCMembers
        {
            /// One member and how a builder fills it from the type metadata.
            template <SqlToCMember M>
            struct Holder;

            template <>
            struct Holder<SqlToCMember::TARGET_LENGTH>
            {
                int64_t m_targetLength = 0;

                template <TDWType S, TDWType T>
                void InitializeMember(const SqlTypeMetadata&, const SqlCTypeMetadata& in_target)
                {
                    // Fixed-size C types use their own size, the others the buffer's octet length.
                    m_targetLength = SqlToC::ToSigned(in_target.IsFixedLength() ? in_target.GetFixedOctetLength()
                                                                                : in_target.GetOctetLength());
                }
            };

            template <>
            struct Holder<SqlToCMember::TARGET_ENCODING_FROM_C>
            {
                EncodingType m_targetEncoding = ENC_UTF_8;

                template <TDWType S, TDWType T>
                void InitializeMember(const SqlTypeMetadata&, const SqlCTypeMetadata& in_target)
                {
                    m_targetEncoding = in_target.GetEncoding();
                }
            };

            template <>
            struct Holder<SqlToCMember::TARGET_ENCODING_FROM_DM>
            {
                EncodingType m_targetEncoding = ENC_UTF_8;

                template <TDWType S, TDWType T>
                void InitializeMember(const SqlTypeMetadata&, const SqlCTypeMetadata&)
                {
                    m_targetEncoding = kadro_wstring::s_driverManagerEncoding;
                }
            };

            template <>
            struct Holder<SqlToCMember::SOURCE_ENCODING>
            {
                EncodingType m_sourceEncoding = ENC_UTF_8;

                template <TDWType S, TDWType T>
                void InitializeMember(const SqlTypeMetadata& in_source, const SqlCTypeMetadata&)
                {
                    m_sourceEncoding = in_source.GetEncoding();
                }
            };

            template <>
            struct Holder<SqlToCMember::TARGET_PRECISION>
            {
                int16_t m_targetPrecision = 0;

                template <TDWType S, TDWType T>
                void InitializeMember(const SqlTypeMetadata&, const SqlCTypeMetadata& in_target)
                {
                    m_targetPrecision = in_target.GetPrecision();
                }
            };

            template <>
            struct Holder<SqlToCMember::TARGET_SCALE>
            {
                int16_t m_targetScale = 0;

                template <TDWType S, TDWType T>
                void InitializeMember(const SqlTypeMetadata&, const SqlCTypeMetadata& in_target)
                {
                    m_targetScale = in_target.GetScale();
                }
            };

            template <>
            struct Holder<SqlToCMember::SOURCE_PRECISION>
            {
                int16_t m_sourcePrecision = 0;

                template <TDWType S, TDWType T>
                void InitializeMember(const SqlTypeMetadata& in_source, const SqlCTypeMetadata&)
                {
                    m_sourcePrecision = in_source.GetPrecision();
                }
            };

            template <>
            struct Holder<SqlToCMember::TARGET_LEADING_PRECISION>
            {
                uint64_t m_targetLeadingPrecision = 0;

                template <TDWType S, TDWType T>
                void InitializeMember(const SqlTypeMetadata&, const SqlCTypeMetadata& in_target)
                {
                    // An interval read as C DEFAULT into its own kind gets the default precision 2.
                    constexpr bool sameKind = SqlToC::IsIntervalSource(S) &&
                                              (SqlToC::GetIntervalKind(S).m_code == SqlToC::GetIntervalKind(T).m_code);
                    m_targetLeadingPrecision = (sameKind && (TDW_C_DEFAULT == in_target.GetTDWType()))
                                                   ? 2
                                                   : in_target.GetLengthOrIntervalPrecision();
                }
            };

            template <>
            struct Holder<SqlToCMember::SOURCE_LEADING_PRECISION>
            {
                uint64_t m_sourceLeadingPrecision = 0;

                template <TDWType S, TDWType T>
                void InitializeMember(const SqlTypeMetadata& in_source, const SqlCTypeMetadata&)
                {
                    m_sourceLeadingPrecision = in_source.GetLengthOrIntervalPrecision();
                }
            };

            template <>
            struct Holder<SqlToCMember::INTERVAL_PARSER>
            {
                IntervalParserFacade m_intervalParser;

                template <TDWType S, TDWType T>
                void InitializeMember(const SqlTypeMetadata&, const SqlCTypeMetadata&)
                {
                }
            };

            /// The members of a functor, in order.
            template <SqlToCMember... M>
            struct Pack : Holder<M>...
            {
                template <TDWType S, TDWType T>
                void InitializeMembers(const SqlTypeMetadata& in_source, const SqlCTypeMetadata& in_target)
                {
                    (Holder<M>::template InitializeMember<S, T>(in_source, in_target), ...);
                }
            };

            template <TDWType S, TDWType T, size_t... I>
            Pack<GetSqlToCMembers(S, T).m_members[I]...> MakePack(std::index_sequence<I...>);

            template <TDWType S, TDWType T>
            using PackOf = decltype(MakePack<S, T>(std::make_index_sequence<GetSqlToCMembers(S, T).m_count>()));

            /// The plain form has no base of its own.
            struct PlainForm
            {
            };
        }

        template <TDWType S, TDWType T>
        class SqlToCFunctor<S, T, std::enable_if_t<IsSqlToCPairSupported(S, T)>> final
            : public std::conditional_t<IsSqlToCPairPolymorphic(S, T), SqlToCFunctorHelper<SqlToCFunctor<S, T>, S, T>,
                                        SqlToCMembers::PlainForm>,
              public SqlToCMembers::PackOf<S, T>
        {
        public:
            static constexpr TDWType SOURCE_TYPE = S;
            static constexpr TDWType TARGET_TYPE = T;
            static constexpr SqlToCFamily FAMILY = GetSqlToCFamily(S, T);

            /// Members at their zero values; set them directly or through the metadata.
            SqlToCFunctor() = default;

            /// Fills the members from the column's and the application buffer's metadata.
            SqlToCFunctor(const SqlTypeMetadata& in_source, const SqlCTypeMetadata& in_target)
            {
                this->template InitializeMembers<S, T>(in_source, in_target);
            }

            void operator()(const void* in_source, int64_t in_sourceLength, void* io_target, int64_t& io_targetLength,
                            IConversionListener& io_listener)
            {
                SqlToCFamilyBody<FAMILY>::template Run<S, T>(*this, in_source, in_sourceLength, io_target,
                                                             io_targetLength, io_listener);
            }
        };
    }
}

#endif
