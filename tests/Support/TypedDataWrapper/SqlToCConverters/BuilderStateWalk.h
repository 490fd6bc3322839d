#ifndef KADRO_TESTS_SQLTOCCONVERTERS_BUILDERSTATEWALK_H
#define KADRO_TESTS_SQLTOCCONVERTERS_BUILDERSTATEWALK_H

// A walk over the default cells of the SQL-to-C table: each cell's builder must copy exactly the
// state the hand-written state tables name, in that order, from the metadata as it stands when the builder runs,
// and keep it when the metadata and the process's driver-manager encoding change afterwards.
// The walk is a template over a range of sources so that its instantiations spread over a few
// test files.

#include "SqlToCConvertersTestSupport.h"

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace SqlToCConvTest
{
    /// A piece of state a builder hands its functor.
    enum class Field
    {
        TARGET_LENGTH,            ///< the target length
        TARGET_ENCODING,          ///< the target metadata's encoding
        DM_ENCODING,              ///< the driver manager's encoding when the builder runs
        SOURCE_ENCODING,          ///< the source metadata's encoding
        TARGET_PRECISION,         ///< the target metadata's precision
        TARGET_SCALE,             ///< the target metadata's scale
        SOURCE_PRECISION,         ///< the source metadata's precision
        TARGET_LEADING_PRECISION, ///< the target's length or interval precision (2 for C DEFAULT in same-kind cells)
        SOURCE_LEADING_PRECISION, ///< the source's length or interval precision
        INTERVAL_PARSER           ///< an interval literal parser of the functor's own
    };

    std::string NameOf(Field in_field);

    /// The target length a builder gives a C type over a buffer of in_bufferLength bytes: the
    /// type's size for the fixed-size types, else the buffer's length (the metadata
    /// of the test's targets marks C TINYINT, SHORT and LONG fixed, as their plain codes' defaults do).
    int64_t DesignedTargetLength(TDWType in_target, uint64_t in_bufferLength);

    /// Whether the state tables have a line for the cell.
    bool IsDesignedCell(int in_source, int in_target);

    /// The state the state tables name for a default cell, in order.
    std::vector<Field> DesignedState(int in_source, int in_target);

    /// Members the functor catalogue gives a functor beyond what the single-value state tables name
    /// (they are filled from the metadata too; their functors do not read them).
    std::vector<Field> CatalogueExtras(int in_source, int in_target);

    /// Metadata values of one build.
    struct MetadataValues
    {
        EncodingType m_sourceEncoding;
        int16_t m_sourcePrecision;
        uint64_t m_sourceLeading;
        EncodingType m_targetEncoding;
        int16_t m_targetPrecision;
        int16_t m_targetScale;
        uint64_t m_targetLeading;
        uint64_t m_bufferLength;
        EncodingType m_driverManagerEncoding;
    };

    /// What was found of one field in a functor: whether it is held, its value and its place.
    struct Held
    {
        Field m_field;
        int64_t m_value;
        const void* m_address;
    };

#define SQLTOCCONV_HAS_MEMBER(Name)                                                                                    \
    template <typename F, typename = void>                                                                             \
    struct Has_##Name : std::false_type                                                                                \
    {                                                                                                                  \
    };                                                                                                                 \
    template <typename F>                                                                                              \
    struct Has_##Name<F, std::void_t<decltype(std::declval<F&>().Name)>> : std::true_type                              \
    {                                                                                                                  \
    };
    SQLTOCCONV_HAS_MEMBER(m_targetLength)
    SQLTOCCONV_HAS_MEMBER(m_targetEncoding)
    SQLTOCCONV_HAS_MEMBER(m_sourceEncoding)
    SQLTOCCONV_HAS_MEMBER(m_targetPrecision)
    SQLTOCCONV_HAS_MEMBER(m_targetScale)
    SQLTOCCONV_HAS_MEMBER(m_sourcePrecision)
    SQLTOCCONV_HAS_MEMBER(m_targetLeadingPrecision)
    SQLTOCCONV_HAS_MEMBER(m_sourceLeadingPrecision)
    SQLTOCCONV_HAS_MEMBER(m_intervalParser)
#undef SQLTOCCONV_HAS_MEMBER

    /// The fields a functor holds, with their values (an encoding member is reported as the
    /// field its value shows: the target metadata's or the driver manager's).
    template <typename F>
    std::vector<Held> HeldFields(const F& in_functor, const MetadataValues& in_values)
    {
        std::vector<Held> held;
        if constexpr (Has_m_targetLength<F>::value)
        {
            held.push_back({Field::TARGET_LENGTH, in_functor.m_targetLength, &in_functor.m_targetLength});
        }
        if constexpr (Has_m_targetEncoding<F>::value)
        {
            const bool fromDriverManager = (in_functor.m_targetEncoding == in_values.m_driverManagerEncoding);
            held.push_back({fromDriverManager ? Field::DM_ENCODING : Field::TARGET_ENCODING,
                            in_functor.m_targetEncoding, &in_functor.m_targetEncoding});
        }
        if constexpr (Has_m_sourceEncoding<F>::value)
        {
            held.push_back({Field::SOURCE_ENCODING, in_functor.m_sourceEncoding, &in_functor.m_sourceEncoding});
        }
        if constexpr (Has_m_targetPrecision<F>::value)
        {
            held.push_back({Field::TARGET_PRECISION, in_functor.m_targetPrecision, &in_functor.m_targetPrecision});
        }
        if constexpr (Has_m_targetScale<F>::value)
        {
            held.push_back({Field::TARGET_SCALE, in_functor.m_targetScale, &in_functor.m_targetScale});
        }
        if constexpr (Has_m_sourcePrecision<F>::value)
        {
            held.push_back({Field::SOURCE_PRECISION, in_functor.m_sourcePrecision, &in_functor.m_sourcePrecision});
        }
        if constexpr (Has_m_targetLeadingPrecision<F>::value)
        {
            held.push_back({Field::TARGET_LEADING_PRECISION, static_cast<int64_t>(in_functor.m_targetLeadingPrecision),
                            &in_functor.m_targetLeadingPrecision});
        }
        if constexpr (Has_m_sourceLeadingPrecision<F>::value)
        {
            held.push_back({Field::SOURCE_LEADING_PRECISION, static_cast<int64_t>(in_functor.m_sourceLeadingPrecision),
                            &in_functor.m_sourceLeadingPrecision});
        }
        if constexpr (Has_m_intervalParser<F>::value)
        {
            held.push_back({Field::INTERVAL_PARSER, 0, &in_functor.m_intervalParser});
        }
        return held;
    }

    class BuilderStateWalk : public Fixture
    {
    protected:
        /// Sets the metadata, builds the cell through the factory and checks its state; then
        /// changes everything and checks that the converter kept it while a new one sees the
        /// change. Faults are collected, one line each.
        template <TDWType S, TDWType T>
        void CheckCell(std::vector<std::string>& io_faults)
        {
            typedef KdnSqlToCConverter<SqlToCFunctor<S, T>> Converter;
            const std::string name = std::to_string(S) + "->" + std::to_string(T);
            const MetadataValues first = {ENC_UTF_32BE, 4, 8, ENC_UTF_32LE, 5, 3, 7, 100, ENC_UTF_16LE};
            const MetadataValues second = {ENC_UTF_8, 2, 3, ENC_UTF_16BE, 9, 0, 1, 50, ENC_UTF_32BE};
            SqlTypeMetadata& sourceMetadata = SourceMetadata(S);
            SqlCData& target = Target(T, 0);
            Apply(first, sourceMetadata, *target.GetMetadata());
            SqlData& source = Source(sourceMetadata, SampleBytes(S));
            AutoPtr<ISqlToCConverter> built = Build(source, target);
            const Converter* converter = dynamic_cast<const Converter*>(built.Get());
            if (nullptr == converter)
            {
                io_faults.push_back(name + ": not the converter of the pair's functor");
                return;
            }
            Compare(name, HeldFields(converter->GetFunctor(), first), converter->GetTargetLength(), first, S, T,
                    io_faults);

            Apply(second, sourceMetadata, *target.GetMetadata());
            Compare(name + " after the change", HeldFields(converter->GetFunctor(), first),
                    converter->GetTargetLength(), first, S, T, io_faults);

            AutoPtr<ISqlToCConverter> rebuilt = Build(source, target);
            const Converter* later = dynamic_cast<const Converter*>(rebuilt.Get());
            if (nullptr != later)
            {
                Compare(name + " built later", HeldFields(later->GetFunctor(), second), later->GetTargetLength(),
                        second, S, T, io_faults);
            }
        }

        template <int FIRST, size_t... I>
        void WalkCells(std::vector<std::string>& io_faults, std::index_sequence<I...>)
        {
            const int TARGETS = TDW_C_GUID + 1;
            // A list, not a fold: hundreds of cells would nest a fold past compilers' limits.
            int const cells[] = {(CheckIfDefault<static_cast<TDWType>(FIRST + static_cast<int>(I) / TARGETS),
                                                 static_cast<TDWType>(static_cast<int>(I) % TARGETS)>(io_faults),
                                  0)...};
            static_cast<void>(cells);
        }

        /// Walks the default cells of the sources FIRST to LAST; returns their number.
        template <int FIRST, int LAST>
        int Walk(std::vector<std::string>& io_faults)
        {
            m_cells = 0;
            WalkCells<FIRST>(io_faults,
                             std::make_index_sequence<static_cast<size_t>((LAST - FIRST + 1) * (TDW_C_GUID + 1))>());
            return m_cells;
        }

    private:
        template <TDWType S, TDWType T>
        void CheckIfDefault(std::vector<std::string>& io_faults)
        {
            if constexpr (SqlToCCell::DEFAULT == GetSqlToCCell(S, T))
            {
                ++m_cells;
                CheckCell<S, T>(io_faults);
            }
        }

        /// Sets the metadata and the driver-manager encoding to the values.
        void Apply(const MetadataValues& in_values, SqlTypeMetadata& io_source, SqlCTypeMetadata& io_target);

        /// Bytes of a sample value of the source type.
        std::vector<unsigned char> SampleBytes(TDWType in_source);

        /// Checks the held fields against the state tables and the values of one build.
        void Compare(const std::string& in_name, const std::vector<Held>& in_held, int64_t in_targetLength,
                     const MetadataValues& in_values, TDWType in_source, TDWType in_target,
                     std::vector<std::string>& io_faults);

        int m_cells = 0;
    };
}

#endif
