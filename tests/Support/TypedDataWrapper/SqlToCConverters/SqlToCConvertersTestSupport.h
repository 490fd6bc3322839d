#ifndef KADRO_TESTS_SQLTOCCONVERTERSTESTSUPPORT_H
#define KADRO_TESTS_SQLTOCCONVERTERSTESTSUPPORT_H

// Single-value SQL-to-C converters under test: SQL values made by the data factory as the driver
// makes them, application buffers fenced by canary bytes on both sides (a write past the buffer
// shows as a changed canary, one past the canaries as an address-sanitizer report), and a fixture
// that builds converters through a converter factory and converts once.

#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/SqlCData.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/SqlConverterFactory.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlToCConverters/SqlToCConverter.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/TypeConversionInfo.h"

#include "../TypeTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace SqlToCConvTest
{
    using namespace Kadro::Support;

    constexpr unsigned char CANARY = 0xA5;
    constexpr unsigned char FILL = 0xEE;
    constexpr size_t CANARY_SIZE = 16;

    /// The SQLSTATE of a result, "" for none; an InvalidFractionalPrecision result reads
    /// "22015:precision".
    std::string StateOf(const ConversionResult* in_result);

    /// Text of 7-bit characters as code units of an encoding (little-endian forms only).
    std::vector<unsigned char> Encode(const std::string& in_text, EncodingType in_encoding);

    /// Bytes of a value.
    template <typename T>
    std::vector<unsigned char> BytesOf(const T& in_value)
    {
        std::vector<unsigned char> bytes(sizeof(T));
        std::memcpy(bytes.data(), &in_value, sizeof(T));
        return bytes;
    }

    /// An application buffer of a given size between two runs of canaries.
    class FencedBuffer
    {
    public:
        explicit FencedBuffer(size_t in_size) : m_size(in_size), m_memory(in_size + 2 * CANARY_SIZE, CANARY)
        {
            std::memset(m_memory.data() + CANARY_SIZE, FILL, in_size);
        }

        unsigned char* Data() { return m_memory.data() + CANARY_SIZE; }
        size_t Size() const { return m_size; }

        bool CanariesIntact() const;
        /// The buffer's bytes up to where the untouched fill begins.
        std::vector<unsigned char> Written() const;
        std::vector<unsigned char> All() const
        {
            return std::vector<unsigned char>(m_memory.begin() + CANARY_SIZE, m_memory.begin() + CANARY_SIZE + m_size);
        }
        bool Untouched() const { return Written().empty(); }

    private:
        size_t m_size;
        std::vector<unsigned char> m_memory;
    };

    /// What one conversion did.
    struct Outcome
    {
        std::string m_state;                ///< SQLSTATE of the result, "" for none
        int64_t m_length = 0;               ///< the converted length reported
        std::vector<unsigned char> m_bytes; ///< the buffer up to the untouched fill
        bool m_canariesIntact = true;
        bool m_isNull = false;
    };

    class Fixture : public ::testing::Test
    {
    protected:
        /// SQL metadata of a TDW type with the standard values of its ODBC code, the TDW type
        /// forced; precisions and lengths below 0 keep the standard ones.
        SqlTypeMetadata& SourceMetadata(TDWType in_type);

        /// A SQL value of the type holding the bytes (for fixed-size types, the value's image, or
        /// nothing to keep the value the data factory made).
        SqlData& Source(TDWType in_type, const std::vector<unsigned char>& in_bytes);
        SqlData& Source(SqlTypeMetadata& io_metadata, const std::vector<unsigned char>& in_bytes);

        template <typename T>
        SqlData& SourceOf(TDWType in_type, const T& in_value)
        {
            return Source(in_type, BytesOf(in_value));
        }

        /// A fixed-size SQL value of the type set to in_value through its own type; the metadata
        /// is made first and may be adjusted by in_setUp.
        template <typename T, typename SetUp>
        SqlData& ValueSource(TDWType in_type, const T& in_value, SetUp in_setUp)
        {
            SqlTypeMetadata& metadata = SourceMetadata(in_type);
            in_setUp(metadata);
            m_sqlData.emplace_back(m_dataFactory.CreateNewSqlData(&metadata));
            SqlData& data = *m_sqlData.back();
            EXPECT_EQ(sizeof(T), data.GetLength());
            *static_cast<T*>(data.GetBuffer()) = in_value;
            data.SetNull(false);
            return data;
        }

        template <typename T>
        SqlData& ValueSource(TDWType in_type, const T& in_value)
        {
            return ValueSource(in_type, in_value, [](SqlTypeMetadata&) {});
        }

        /// Text in the database's encodings: narrow types UTF-8, wide types UTF-16LE.
        SqlData& TextSource(TDWType in_type, const std::string& in_text);

        /// An application value of a C TDW type (also C TINYINT, SHORT and LONG, which no
        /// standard metadata names) whose metadata says the buffer holds in_bufferLength bytes.
        SqlCData& Target(TDWType in_type, uint64_t in_bufferLength = 0);

        /// Builds through the factory.
        AutoPtr<ISqlToCConverter> Build(SqlData& in_source, SqlCData& in_target)
        {
            return m_factory.CreateNewSqlToCConverter(in_source, in_target, &m_listener);
        }

        /// Converts into a fenced buffer of in_size bytes (the target's buffer pointer set to it,
        /// offset 0) and reports what happened.
        Outcome ConvertInto(ISqlToCConverter& io_converter, SqlData& in_source, SqlCData& io_target, size_t in_size);

        /// Builds with the target's buffer length set to in_size and converts into a fenced
        /// buffer of that size.
        Outcome BuildAndConvert(SqlData& in_source, SqlCData& io_target, size_t in_size);

        TdwTest::ScopedProcessEncodings m_encodings;
        TdwTest::ScopedTypeSingletons m_singletons;
        TdwTest::RecordingWarningListener m_listener;
        SqlTypeMetadataFactory m_sqlMetadataFactory;
        SqlCTypeMetadataFactory m_cMetadataFactory;
        SqlDataFactory m_dataFactory;
        SqlConverterFactory m_factory;
        std::vector<std::unique_ptr<SqlTypeMetadata>> m_sqlMetadata;
        std::vector<std::unique_ptr<SqlData>> m_sqlData;
        std::vector<std::unique_ptr<SqlCData>> m_cData;
    };
}

#endif
