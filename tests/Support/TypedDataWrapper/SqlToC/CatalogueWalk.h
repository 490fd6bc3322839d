#ifndef KADRO_TESTS_SQLTOC_CATALOGUEWALK_H
#define KADRO_TESTS_SQLTOC_CATALOGUEWALK_H

// A walk over every (SQL type, C type) cell: a functor exists exactly for the catalogued pairs, it
// has the form the catalogue gives it, and every functor, called on a sample value with buffers
// of every size from 0 up and with no buffer at all, writes only inside its buffer. The walk is a
// template over a range of sources so that its instantiations spread over a few test files.

#include "SqlToCTestSupport.h"

#include "Support/TypedDataWrapper/SqlToC/CharacterCopyFunctors.h"

#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace SqlToCTest
{
    using Kadro::Support::TDWType;

    template <typename F, typename = void>
    struct IsDefined : std::false_type
    {
    };
    template <typename F>
    struct IsDefined<F, std::void_t<decltype(sizeof(F))>> : std::true_type
    {
    };

#define SQLTOC_HAS_MEMBER(Name)                                                                                        \
    template <typename F, typename = void>                                                                             \
    struct Has_##Name : std::false_type                                                                                \
    {                                                                                                                  \
    };                                                                                                                 \
    template <typename F>                                                                                              \
    struct Has_##Name<F, std::void_t<decltype(std::declval<F&>().Name)>> : std::true_type                              \
    {                                                                                                                  \
    };
    SQLTOC_HAS_MEMBER(m_targetEncoding)
    SQLTOC_HAS_MEMBER(m_sourceEncoding)
    SQLTOC_HAS_MEMBER(m_targetPrecision)
    SQLTOC_HAS_MEMBER(m_targetScale)
    SQLTOC_HAS_MEMBER(m_sourcePrecision)
    SQLTOC_HAS_MEMBER(m_targetLeadingPrecision)
    SQLTOC_HAS_MEMBER(m_sourceLeadingPrecision)
    SQLTOC_HAS_MEMBER(m_intervalParser)
#undef SQLTOC_HAS_MEMBER

    /// A sample value of a SQL type, as the driver holds it.
    struct Sample
    {
        const void* m_data;
        int64_t m_length;
    };
    Sample SampleSource(TDWType in_source);

    /// Members as a builder would set them for a buffer of in_buffer bytes.
    template <typename F>
    void SetUpMembers(F& io_functor, size_t in_buffer)
    {
        using namespace Kadro::Support;
        if constexpr (HasTargetLength<F>::value)
        {
            io_functor.m_targetLength = static_cast<int64_t>(in_buffer);
        }
        if constexpr (Has_m_targetEncoding<F>::value)
        {
            io_functor.m_targetEncoding = ENC_UTF_16LE;
        }
        if constexpr (Has_m_sourceEncoding<F>::value)
        {
            io_functor.m_sourceEncoding = ENC_UTF_16LE;
        }
        if constexpr (Has_m_targetPrecision<F>::value)
        {
            io_functor.m_targetPrecision = (TDW_C_NUMERIC == F::TARGET_TYPE) ? 10 : 6;
        }
        if constexpr (Has_m_targetScale<F>::value)
        {
            io_functor.m_targetScale = 2;
        }
        if constexpr (Has_m_sourcePrecision<F>::value)
        {
            io_functor.m_sourcePrecision = 6;
        }
        if constexpr (Has_m_targetLeadingPrecision<F>::value)
        {
            io_functor.m_targetLeadingPrecision = 9;
        }
        if constexpr (Has_m_sourceLeadingPrecision<F>::value)
        {
            io_functor.m_sourceLeadingPrecision = 2;
        }
    }

    /// What the walk of one source range found; empty lists when all is well.
    struct WalkReport
    {
        std::set<std::pair<int, int>> m_pairs;       ///< the cells that have a functor
        std::set<std::pair<int, int>> m_polymorphic; ///< those in the polymorphic form
        std::vector<std::string> m_faults;
    };

    const size_t LARGEST_BUFFER = 80;

    /// The size of a fixed-size C type, whose buffer ODBC takes to be that large whatever length
    /// is bound; 0 for C CHAR, C WCHAR and C BINARY, whose buffers may have any length.
    constexpr size_t FixedCSize(TDWType in_target)
    {
        using namespace Kadro::Support;
        switch (in_target)
        {
        case TDW_C_CHAR:
        case TDW_C_WCHAR:
        case TDW_C_BINARY:
            return 0;
        case TDW_C_BIT:
        case TDW_C_STINYINT:
        case TDW_C_UTINYINT:
        case TDW_C_TINYINT:
            return 1;
        case TDW_C_SSHORT:
        case TDW_C_USHORT:
        case TDW_C_SHORT:
            return 2;
        case TDW_C_SLONG:
        case TDW_C_ULONG:
        case TDW_C_LONG:
        case TDW_C_FLOAT:
            return 4;
        case TDW_C_SBIGINT:
        case TDW_C_UBIGINT:
        case TDW_C_DOUBLE:
            return 8;
        case TDW_C_NUMERIC:
            return 19;
        case TDW_C_TYPE_DATE:
        case TDW_C_TYPE_TIME:
            return 6;
        case TDW_C_TYPE_TIMESTAMP:
        case TDW_C_GUID:
            return 16;
        default:
            return 28;
        }
    }

    template <TDWType S, TDWType T>
    void WalkPair(WalkReport& io_report)
    {
        using namespace Kadro::Support;
        typedef SqlToCFunctor<S, T> F;
        const std::string name = std::to_string(S) + "->" + std::to_string(T);
        static_assert(IsDefined<F>::value == IsSqlToCPairSupported(S, T), "a functor exactly for the catalogue");
        if constexpr (IsDefined<F>::value)
        {
            io_report.m_pairs.insert({S, T});
            static_assert(std::is_polymorphic<F>::value == IsSqlToCPairPolymorphic(S, T), "the catalogued form");
            if (std::is_polymorphic<F>::value)
            {
                io_report.m_polymorphic.insert({S, T});
            }
            const Sample source = SampleSource(S);
            for (size_t buffer = FixedCSize(T); buffer <= LARGEST_BUFFER; ++buffer)
            {
                for (bool nullTarget : {false, true})
                {
                    F functor;
                    SetUpMembers(functor, buffer);
                    std::vector<unsigned char> memory(buffer + 2 * CANARY_SIZE, CANARY);
                    std::memset(memory.data() + CANARY_SIZE, UNTOUCHED, buffer);
                    RecordingListener listener;
                    int64_t length = static_cast<int64_t>(buffer);
                    functor(source.m_data, source.m_length, nullTarget ? nullptr : memory.data() + CANARY_SIZE, length,
                            listener);
                    bool intact = true;
                    for (size_t i = 0; i < CANARY_SIZE; ++i)
                    {
                        intact = intact && (CANARY == memory[i]) && (CANARY == memory[CANARY_SIZE + buffer + i]);
                    }
                    bool untouched = true;
                    for (size_t i = 0; i < buffer; ++i)
                    {
                        untouched = untouched && (UNTOUCHED == memory[CANARY_SIZE + i]);
                    }
                    if (!intact)
                    {
                        io_report.m_faults.push_back(name + " wrote outside a buffer of " + std::to_string(buffer));
                    }
                    if (nullTarget && !untouched)
                    {
                        io_report.m_faults.push_back(name + " wrote without a target");
                    }
                    if (!nullTarget && (length < 0))
                    {
                        io_report.m_faults.push_back(name + " reported a negative length");
                    }
                }
            }
            if constexpr (std::is_polymorphic<F>::value)
            {
                // The one virtual slot does what the call does.
                F functor;
                SetUpMembers(functor, LARGEST_BUFFER);
                SqlToCFunctorHelper<F, S, T>& helper = functor;
                std::vector<unsigned char> first(LARGEST_BUFFER, 0);
                std::vector<unsigned char> second(LARGEST_BUFFER, 0);
                RecordingListener firstListener;
                RecordingListener secondListener;
                int64_t firstLength = LARGEST_BUFFER;
                int64_t secondLength = LARGEST_BUFFER;
                helper.Convert(source.m_data, source.m_length, first.data(), firstLength, firstListener);
                functor(source.m_data, source.m_length, second.data(), secondLength, secondListener);
                if ((first != second) || (firstLength != secondLength) ||
                    (firstListener.Codes() != secondListener.Codes()))
                {
                    io_report.m_faults.push_back(name + " Convert differs from the call");
                }
            }
        }
    }

    template <int FIRST_SOURCE, size_t... I>
    void WalkSources(WalkReport& io_report, std::index_sequence<I...>)
    {
        const int TARGETS = Kadro::Support::TDW_C_GUID + 1;
        // A list, not a fold: hundreds of pairs would nest a fold past compilers' limits.
        int const pairs[] = {(WalkPair<static_cast<TDWType>(FIRST_SOURCE + static_cast<int>(I) / TARGETS),
                                       static_cast<TDWType>(static_cast<int>(I) % TARGETS)>(io_report),
                              0)...};
        static_cast<void>(pairs);
    }

    /// Walks the sources FIRST_SOURCE to LAST_SOURCE against every C target.
    template <int FIRST_SOURCE, int LAST_SOURCE>
    WalkReport Walk()
    {
        WalkReport report;
        WalkSources<FIRST_SOURCE>(report, std::make_index_sequence<static_cast<size_t>(
                                              (LAST_SOURCE - FIRST_SOURCE + 1) * (Kadro::Support::TDW_C_GUID + 1))>());
        return report;
    }

    /// The pairs and polymorphic pairs of the catalogue as transcribed by hand.
    const std::set<std::pair<int, int>>& TranscribedPairs();
    const std::set<std::pair<int, int>>& TranscribedPolymorphic();

    /// Checks a walk of the sources in_first to in_last against the transcription.
    void ExpectWalk(const WalkReport& in_report, int in_first, int in_last);
}

#endif
