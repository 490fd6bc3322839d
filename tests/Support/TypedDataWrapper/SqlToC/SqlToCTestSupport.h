#ifndef KADRO_TESTS_SQLTOCTESTSUPPORT_H
#define KADRO_TESTS_SQLTOCTESTSUPPORT_H

// Helpers of the SQL-to-C functor tests: a listener that records what is posted as short codes
// ("22003:L" numeric out of range too large, "01S07:D" fraction rounded down, "01004" ...), a
// target buffer with canary bytes on both sides, and one call that returns what a conversion
// wrote, reported and posted.

#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/SqlToC/SqlToCFunctor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace SqlToCTest
{
    using Kadro::Support::ConversionResult;

    /// The SQLSTATE a result is reported with.
    inline std::string StateOf(const ConversionResult& in_result)
    {
        switch (in_result.GetConversionState())
        {
        case Kadro::Support::CONV_NUMERIC_OUT_OF_RANGE:
            return "22003";
        case Kadro::Support::CONV_STRING_TRUNCATION:
            return "01004";
        case Kadro::Support::CONV_STRING_TRUNCATION_ERR:
            return "22001";
        case Kadro::Support::CONV_FRACTIONAL_TRUNCATION:
            return "01S07";
        case Kadro::Support::CONV_INTERVAL_FIELD_OVERFLOW:
            return "22015";
        case Kadro::Support::CONV_INVALID_CHAR_VAL_FOR_CAST:
            return "22018";
        case Kadro::Support::CONV_DATETIME_FIELD_OVERFLOW:
            return "22008";
        default:
            return "state" + std::to_string(in_result.GetConversionState());
        }
    }

    /// "22003:L", "22015:S", "01S07:D" ...: the state and, where it has one, the specifier.
    inline std::string CodeOf(const ConversionResult& in_result)
    {
        const std::string state = StateOf(in_result);
        const char* overflow[] = {"L", "S", "I"};
        const char* fractional[] = {"U", "D", "I"};
        if (in_result.GetMessageKey() == Kadro::Support::kadro_wstring("InvalidFractionalPrecision"))
        {
            return state + ":precision";
        }
        switch (in_result.GetConversionState())
        {
        case Kadro::Support::CONV_NUMERIC_OUT_OF_RANGE:
        case Kadro::Support::CONV_INTERVAL_FIELD_OVERFLOW:
            return state + ":" + overflow[in_result.GetOverflowSpecifier()];
        case Kadro::Support::CONV_FRACTIONAL_TRUNCATION:
            return state + ":" + fractional[in_result.GetFractionalSpecifier()];
        default:
            if (in_result.GetMessageKey() == Kadro::Support::kadro_wstring("InvalidFractionalPrecision"))
            {
                return state + ":precision";
            }
            return state;
        }
    }

    /// Keeps the codes of every posted result, in order, joined by commas.
    class RecordingListener : public Kadro::Support::IConversionListener
    {
    public:
        void Post(const ConversionResult& in_result) override
        {
            m_codes += (m_codes.empty() ? "" : ",") + CodeOf(in_result);
        }
        const std::string& Codes() const { return m_codes; }

    private:
        std::string m_codes;
    };

    const unsigned char CANARY = 0xA5;
    const unsigned char UNTOUCHED = 0xEE;
    const size_t CANARY_SIZE = 16;

    /// What one call did.
    struct Outcome
    {
        std::vector<unsigned char> m_buffer; ///< the whole target buffer after the call
        int64_t m_length = 0;                ///< the target length it reported
        std::string m_posted;                ///< the codes of the posted results
        bool m_canariesIntact = true;        ///< nothing written outside the buffer

        /// The buffer up to where the untouched fill begins.
        std::vector<unsigned char> Written() const
        {
            size_t end = m_buffer.size();
            while ((0 < end) && (UNTOUCHED == m_buffer[end - 1]))
            {
                --end;
            }
            return std::vector<unsigned char>(m_buffer.begin(), m_buffer.begin() + static_cast<long>(end));
        }

        /// The written bytes as text.
        std::string Text() const
        {
            const std::vector<unsigned char> written = Written();
            return std::string(written.begin(), written.end());
        }

        bool Untouched() const { return Written().empty(); }
    };

    /// Calls the functor on a buffer of in_bufferSize bytes fenced by canaries (no buffer at all
    /// when in_nullTarget), with in_entryLength as the entry target length.
    template <typename F>
    Outcome Call(F& io_functor, const void* in_source, int64_t in_sourceLength, size_t in_bufferSize,
                 int64_t in_entryLength, bool in_nullTarget = false)
    {
        std::vector<unsigned char> memory(in_bufferSize + 2 * CANARY_SIZE, CANARY);
        std::memset(memory.data() + CANARY_SIZE, UNTOUCHED, in_bufferSize);
        RecordingListener listener;
        Outcome outcome;
        outcome.m_length = in_entryLength;
        io_functor(in_source, in_sourceLength, in_nullTarget ? nullptr : memory.data() + CANARY_SIZE, outcome.m_length,
                   listener);
        outcome.m_posted = listener.Codes();
        for (size_t i = 0; i < CANARY_SIZE; ++i)
        {
            outcome.m_canariesIntact = outcome.m_canariesIntact && (CANARY == memory[i]) &&
                                       (CANARY == memory[CANARY_SIZE + in_bufferSize + i]);
        }
        outcome.m_buffer.assign(memory.begin() + CANARY_SIZE, memory.begin() + CANARY_SIZE + in_bufferSize);
        if (in_nullTarget)
        {
            // A length-only call may not touch the buffer it was not given.
            EXPECT_TRUE(outcome.Untouched()) << "written without a target";
        }
        EXPECT_TRUE(outcome.m_canariesIntact) << "written outside the buffer";
        return outcome;
    }

    template <typename F, typename = void>
    struct HasTargetLength : std::false_type
    {
    };
    template <typename F>
    struct HasTargetLength<F, std::void_t<decltype(std::declval<F&>().m_targetLength)>> : std::true_type
    {
    };

    /// Calls with the buffer size as capacity: in m_targetLength when the functor has it, and as
    /// the entry length.
    template <typename F>
    Outcome CallWithCapacity(F& io_functor, const void* in_source, int64_t in_sourceLength, size_t in_bufferSize,
                             bool in_nullTarget = false)
    {
        if constexpr (HasTargetLength<F>::value)
        {
            io_functor.m_targetLength = static_cast<int64_t>(in_bufferSize);
        }
        return Call(io_functor, in_source, in_sourceLength, in_bufferSize, static_cast<int64_t>(in_bufferSize),
                    in_nullTarget);
    }

    /// As CallWithCapacity, but an m_targetLength the set-up gave (not 0) is kept.
    template <typename F>
    Outcome CallWithCapacityKeepingMembers(F& io_functor, const void* in_source, int64_t in_sourceLength,
                                           size_t in_bufferSize, bool in_nullTarget)
    {
        if constexpr (HasTargetLength<F>::value)
        {
            if (0 == io_functor.m_targetLength)
            {
                io_functor.m_targetLength = static_cast<int64_t>(in_bufferSize);
            }
        }
        return Call(io_functor, in_source, in_sourceLength, in_bufferSize, static_cast<int64_t>(in_bufferSize),
                    in_nullTarget);
    }

    /// One row of a table: a conversion and what it must post, leave in the buffer and report.
    struct Case
    {
        std::string m_name;
        std::function<Outcome()> m_run;
        std::string m_posted;
        std::vector<unsigned char> m_bytes; ///< the buffer up to the untouched fill; empty: untouched
        int64_t m_length;
    };

    /// A conversion of one value of S into a buffer of in_buffer bytes, m_targetLength and the
    /// entry length set to the buffer's size, the other members by in_setUp.
    template <Kadro::Support::TDWType S, Kadro::Support::TDWType T, typename V>
    std::function<Outcome()> Conv(V in_value, size_t in_buffer,
                                  std::function<void(Kadro::Support::SqlToCFunctor<S, T>&)> in_setUp = {},
                                  bool in_nullTarget = false)
    {
        return [=]()
        {
            const typename Kadro::Support::SqlToC::SqlValue<S>::type value(in_value);
            Kadro::Support::SqlToCFunctor<S, T> functor;
            if (in_setUp)
            {
                in_setUp(functor);
            }
            return CallWithCapacityKeepingMembers(functor, &value, sizeof(value), in_buffer, in_nullTarget);
        };
    }

    /// The same for the bytes of a character or binary value.
    template <Kadro::Support::TDWType S, Kadro::Support::TDWType T>
    std::function<Outcome()> ConvBytes(const std::vector<unsigned char>& in_bytes, size_t in_buffer,
                                       std::function<void(Kadro::Support::SqlToCFunctor<S, T>&)> in_setUp = {},
                                       bool in_nullTarget = false)
    {
        return [=]()
        {
            Kadro::Support::SqlToCFunctor<S, T> functor;
            if (in_setUp)
            {
                in_setUp(functor);
            }
            return CallWithCapacityKeepingMembers(functor, in_bytes.data(), static_cast<int64_t>(in_bytes.size()),
                                                  in_buffer, in_nullTarget);
        };
    }

    inline std::vector<unsigned char> Text(const std::string& in_text, bool in_terminated = true)
    {
        std::vector<unsigned char> bytes(in_text.begin(), in_text.end());
        if (in_terminated)
        {
            bytes.push_back(0);
        }
        return bytes;
    }

    inline void RunCases(const std::vector<Case>& in_cases)
    {
        for (const Case& c : in_cases)
        {
            SCOPED_TRACE(c.m_name);
            const Outcome outcome = c.m_run();
            EXPECT_EQ(c.m_posted, outcome.m_posted);
            EXPECT_EQ(c.m_bytes, outcome.Written());
            EXPECT_EQ(c.m_length, outcome.m_length);
        }
    }

    /// A process-wide conversion switch set for one scope and put back after it.
    class ScopedSwitch
    {
    public:
        ScopedSwitch(bool& io_switch, bool in_value) : m_switch(io_switch), m_saved(io_switch) { m_switch = in_value; }
        ~ScopedSwitch() { m_switch = m_saved; }
        ScopedSwitch(const ScopedSwitch&) = delete;
        ScopedSwitch& operator=(const ScopedSwitch&) = delete;

    private:
        bool& m_switch;
        bool m_saved;
    };

    /// A wide text: each character as one code unit of in_unit bytes (little-endian), then a
    /// terminator unit when asked.
    inline std::vector<unsigned char> WideText(const std::string& in_text, int in_unit, bool in_terminated = true)
    {
        std::vector<unsigned char> bytes;
        for (char c : in_text)
        {
            bytes.push_back(static_cast<unsigned char>(c));
            bytes.insert(bytes.end(), static_cast<size_t>(in_unit - 1), 0);
        }
        if (in_terminated)
        {
            bytes.insert(bytes.end(), static_cast<size_t>(in_unit), 0);
        }
        return bytes;
    }

    /// The ODBC interval structure as bytes.
    inline std::vector<unsigned char> IntervalBytes(int32_t in_code, int16_t in_sign,
                                                    std::vector<uint32_t> in_fields = {})
    {
        std::vector<unsigned char> bytes(28, 0);
        std::memcpy(bytes.data(), &in_code, 4);
        std::memcpy(bytes.data() + 4, &in_sign, 2);
        for (size_t f = 0; f < in_fields.size(); ++f)
        {
            std::memcpy(bytes.data() + 8 + 4 * f, &in_fields[f], 4);
        }
        return bytes;
    }

    /// The ODBC numeric structure as bytes, its value below 2^64.
    inline std::vector<unsigned char> NumericBytes(uint8_t in_precision, int8_t in_scale, uint8_t in_sign,
                                                   uint64_t in_value)
    {
        std::vector<unsigned char> bytes{in_precision, static_cast<unsigned char>(in_scale), in_sign};
        for (int b = 0; b < 8; ++b)
        {
            bytes.push_back(static_cast<unsigned char>(in_value >> (8 * b)));
        }
        bytes.resize(19, 0);
        return bytes;
    }

    /// Little-endian bytes of a value.
    template <typename T>
    std::vector<unsigned char> BytesOf(const T& in_value)
    {
        std::vector<unsigned char> bytes(sizeof(T));
        std::memcpy(bytes.data(), &in_value, sizeof(T));
        return bytes;
    }

    /// A value read from the front of a buffer.
    template <typename T>
    T ValueAt(const std::vector<unsigned char>& in_buffer, size_t in_offset = 0)
    {
        T value;
        std::memcpy(&value, in_buffer.data() + in_offset, sizeof(T));
        return value;
    }

    /// Code units of an ASCII text in UTF-16LE.
    inline std::vector<unsigned char> Utf16Le(const std::string& in_text)
    {
        std::vector<unsigned char> bytes;
        for (char c : in_text)
        {
            bytes.push_back(static_cast<unsigned char>(c));
            bytes.push_back(0);
        }
        return bytes;
    }

    /// The ODBC interval structure read back.
    struct IntervalView
    {
        int32_t m_type;
        int16_t m_sign;
        uint32_t m_fields[5];
    };

    inline IntervalView IntervalOf(const std::vector<unsigned char>& in_buffer)
    {
        IntervalView view;
        std::memcpy(&view.m_type, in_buffer.data(), 4);
        std::memcpy(&view.m_sign, in_buffer.data() + 4, 2);
        std::memcpy(view.m_fields, in_buffer.data() + 8, 20);
        return view;
    }
}

#endif
