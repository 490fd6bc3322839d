#ifndef KADRO_TESTS_CTOSQLCONVERTERSTESTSUPPORT_H
#define KADRO_TESTS_CTOSQLCONVERTERSTESTSUPPORT_H

// Single-value C-to-SQL converters under test: SQL values whose bytes sit in exactly sized blocks
// followed by guard bytes (a write past the value shows as a changed guard, one past the guard as
// an address-sanitizer report), and application values of any C type, the three C types that the
// standard metadata never names included.

#include "../CToSql/CToSqlTestSupport.h"

#include "Support/TypedDataWrapper/ConversionFunctors/CToSqlLengthRules.h"
#include "Support/TypedDataWrapper/TypeConversionInfo.h"

#include <cstring>
#include <string>
#include <vector>

namespace CToSqlConvTest
{
    using namespace Kadro::Support;

    constexpr size_t GUARD = 16;
    /// A length argument that keeps the standard length of the type.
    constexpr uint64_t STANDARD = UINT64_MAX;
    constexpr unsigned char GUARD_BYTE = 0xA5;
    constexpr unsigned char FILL_BYTE = 0xEE;

    /// The value size of a fixed-size SQL type, 0 for text and binary types.
    uint32_t FixedSizeOf(TDWType in_type);

    /// A SQL value whose buffer is exactly its length, then GUARD guard bytes. A variable-length
    /// value grows to the exact new length (contents not kept, as the owned value does) and keeps
    /// its block when shrinking. Every SetLength call is recorded.
    class GuardedSqlData : public SqlData
    {
    public:
        explicit GuardedSqlData(SqlTypeMetadata* in_metadata) :
            SqlData(in_metadata, FixedSizeOf(in_metadata->GetTDWType())),
            m_variable(0 == FixedSizeOf(in_metadata->GetTDWType()))
        {
            Allocate(m_length);
        }

        void* GetBuffer() override { return m_block.data(); }

        void SetLength(uint32_t in_length) override
        {
            m_setLengths.push_back(in_length);
            if (!m_variable)
            {
                return;
            }
            if (in_length > m_capacity)
            {
                Allocate(in_length);
            }
            m_length = in_length;
        }

        bool GuardsIntact() const
        {
            for (size_t i = m_capacity; i < m_block.size(); ++i)
            {
                if (GUARD_BYTE != m_block[i])
                {
                    return false;
                }
            }
            return true;
        }

        size_t GetCapacity() const { return m_capacity; }
        const std::vector<uint32_t>& GetSetLengths() const { return m_setLengths; }
        std::string Bytes() const { return std::string(reinterpret_cast<const char*>(m_block.data()), GetLength()); }

    private:
        void Allocate(size_t in_capacity)
        {
            m_capacity = in_capacity;
            m_block.assign(in_capacity + GUARD, GUARD_BYTE);
            std::memset(m_block.data(), FILL_BYTE, in_capacity);
        }

        bool m_variable;
        size_t m_capacity = 0;
        std::vector<unsigned char> m_block;
        std::vector<uint32_t> m_setLengths;
    };

    /// Text of 7-bit characters in the code units of an encoding (little-endian or big-endian).
    std::string Widen(const std::string& in_text, EncodingType in_encoding);
    /// The 7-bit text of code units in an encoding; '?' for anything else.
    std::string Narrow(const std::string& in_bytes, EncodingType in_encoding);

    class ConvertersFixture : public CToSqlTest::Fixture
    {
    protected:
        /// SQL metadata of a TDW type (the SQL code's standard values, the TDW type forced).
        SqlTypeMetadata& SqlMetadata(TDWType in_type, uint64_t in_length = STANDARD, int16_t in_precision = -1,
                                     int16_t in_scale = -1, TDWBufferOwnership in_ownership = TDW_BUFFER_OWNED)
        {
            m_sqlMetadata.emplace_back(m_sqlMetadataFactory.CreateNewSqlTypeMetadata(
                TypeConversionInfo::GetSqlTypeForTDWType(in_type), false, in_ownership));
            SqlTypeMetadata& metadata = *m_sqlMetadata.back();
            metadata.SetTDWType(in_type);
            if (STANDARD != in_length)
            {
                metadata.SetLengthOrIntervalPrecision(in_length);
            }
            if (in_precision >= 0)
            {
                metadata.SetPrecision(in_precision);
            }
            if (in_scale >= 0)
            {
                metadata.SetScale(in_scale);
            }
            return metadata;
        }

        GuardedSqlData& Guarded(TDWType in_type, uint64_t in_length = STANDARD, int16_t in_precision = -1,
                                int16_t in_scale = -1)
        {
            m_guarded.emplace_back(new GuardedSqlData(&SqlMetadata(in_type, in_length, in_precision, in_scale)));
            return *m_guarded.back();
        }

        /// An application value of a TDW C type over a copy of the bytes.
        SqlCData& CValue(TDWType in_type, const std::string& in_bytes)
        {
            SqlCData& data = Source(TypeConversionInfo::GetSqlTypeForTDWType(in_type), in_bytes.data(),
                                    static_cast<int64_t>(in_bytes.size()));
            data.GetMetadata()->SetTDWType(in_type);
            return data;
        }

        template <typename T>
        SqlCData& CValueOf(TDWType in_type, const T& in_value)
        {
            return CValue(in_type, std::string(reinterpret_cast<const char*>(&in_value), sizeof(in_value)));
        }

        AutoPtr<ICToSqlConverter> Build(SqlCData& in_source, SqlData& in_target)
        {
            return m_factory.CreateNewCToSqlConverter(in_source, in_target, &m_listener);
        }

        /// Builds and converts once; the SQLSTATE of the result ("" for none).
        std::string Convert(SqlCData& in_source, SqlData& io_target)
        {
            AutoPtr<ICToSqlConverter> converter = Build(in_source, io_target);
            AutoPtr<ConversionResult> result = converter->Convert(in_source, io_target);
            return CToSqlTest::StateOf(result.Get());
        }

        std::vector<std::unique_ptr<GuardedSqlData>> m_guarded;
    };
}

#endif
