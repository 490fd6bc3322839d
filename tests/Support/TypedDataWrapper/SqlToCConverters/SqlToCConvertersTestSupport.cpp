/*
 * Makes SQL values and application targets, runs one conversion between them and turns its effects
 * into plain values that a test can compare. A source starts as metadata, on which the value is
 * then made; the fixture's vectors own both, so the references handed out last as long as the
 * fixture. BuildAndConvert builds a converter and hands it to ConvertInto, which lends the target
 * a fenced buffer, converts, and gathers state, length, null flag and bytes into an Outcome. What
 * was written is told from the fill pattern alone, without trusting the length the converter
 * reports.
 */
#include "SqlToCConvertersTestSupport.h"

#include "Support/Platform.h"
#include "Support/SQLState.h"

#include <sqlext.h>

#include <algorithm>

namespace SqlToCConvTest
{
    namespace
    {
        /// The wide targets transcode through the process's string converter, which the platform owns.
        class PlatformEnvironment : public ::testing::Environment
        {
        public:
            // GoogleTest calls this once before the first test and TearDown once after the last.
            // It also deletes the registered environment, so nothing here may do so.
            void SetUp() override { Platform::InitializePlatform(false); }
            void TearDown() override { Platform::UninitializePlatform(); }
        };

        ::testing::Environment* const s_platform = ::testing::AddGlobalTestEnvironment(new PlatformEnvironment);
    }

    std::string StateOf(const ConversionResult* in_result)
    {
        if (nullptr == in_result)
        {
            return "";
        }
        const char* text = SQLState::GetSQLStateText(ConversionResult::GetDiagState(in_result->GetConversionState()));
        // A std::string must not be built from a null pointer. The "?" also keeps a result without
        // a known state apart from the empty string that means no result.
        const std::string state = (nullptr != text) ? text : "?";
        // The message key separates precision failures that the state text alone would not tell
        // apart.
        if (in_result->GetMessageKey() == kadro_wstring("InvalidFractionalPrecision"))
        {
            return state + ":precision";
        }
        if (in_result->GetMessageKey() == kadro_wstring("InvalidLeadingPrecision"))
        {
            return state + ":leading";
        }
        return state;
    }

    std::vector<unsigned char> Encode(const std::string& in_text, EncodingType in_encoding)
    {
        const size_t unit = (ENC_UTF_16LE == in_encoding) ? 2 : (ENC_UTF_32LE == in_encoding) ? 4 : 1;
        std::vector<unsigned char> bytes;
        for (char c : in_text)
        {
            bytes.push_back(static_cast<unsigned char>(c));
            // Little-endian units hold the character in their first byte, so zeros follow it: "A"
            // becomes 41 00 in UTF-16LE and 41 00 00 00 in UTF-32LE. Other encodings add nothing.
            bytes.insert(bytes.end(), unit - 1, 0);
        }
        return bytes;
    }

    bool FencedBuffer::CanariesIntact() const
    {
        for (size_t i = 0; i < CANARY_SIZE; ++i)
        {
            // Both runs are checked in one pass. For a buffer of 16 bytes they are at 0 to 15 and
            // 32 to 47.
            if ((CANARY != m_memory[i]) || (CANARY != m_memory[CANARY_SIZE + m_size + i]))
            {
                return false;
            }
        }
        return true;
    }

    std::vector<unsigned char> FencedBuffer::Written() const
    {
        size_t end = m_size;
        // Scans back from the end, so fill bytes ahead of the last changed byte stay in the
        // result: 41 EE 00 EE gives 41 EE 00. An untouched or zero-sized buffer gives an empty
        // vector.
        while ((0 < end) && (FILL == m_memory[CANARY_SIZE + end - 1]))
        {
            --end;
        }
        return std::vector<unsigned char>(m_memory.begin() + CANARY_SIZE,
                                          m_memory.begin() + CANARY_SIZE + static_cast<long>(end));
    }

    SqlTypeMetadata& Fixture::SourceMetadata(TDWType in_type)
    {
        m_sqlMetadata.emplace_back(m_sqlMetadataFactory.CreateNewSqlTypeMetadata(
            TypeConversionInfo::GetSqlTypeForTDWType(in_type), false, TDW_BUFFER_OWNED));
        SqlTypeMetadata& metadata = *m_sqlMetadata.back();
        metadata.SetTDWType(in_type);
        return metadata;
    }

    SqlData& Fixture::Source(SqlTypeMetadata& io_metadata, const std::vector<unsigned char>& in_bytes)
    {
        // The value is made on a pointer to its metadata. m_sqlMetadata is declared before
        // m_sqlData, so the values are destroyed first; keep that order.
        m_sqlData.emplace_back(m_dataFactory.CreateNewSqlData(&io_metadata));
        SqlData& data = *m_sqlData.back();
        const TDWType type = io_metadata.GetTDWType();
        const bool variable = (TDW_SQL_CHAR <= type) && (type <= TDW_SQL_LONGVARBINARY) && (TDW_SQL_BIT != type);
        if (variable)
        {
            // The length has to be set before the copy below, which is bounded by GetLength.
            data.SetLength(static_cast<uint32_t>(in_bytes.size()));
        }
        else if (!in_bytes.empty())
        {
            EXPECT_EQ(data.GetLength(), in_bytes.size()) << "the image of a fixed-size value";
        }
        if (!in_bytes.empty())
        {
            // The length check above does not stop the test, so the smaller of the two sizes keeps
            // a wrong image from running past either buffer.
            std::memcpy(data.GetBuffer(), in_bytes.data(), std::min<size_t>(in_bytes.size(), data.GetLength()));
        }
        // Set even when no bytes were given, so empty text is a value of length 0 and not a null.
        data.SetNull(false);
        return data;
    }

    SqlData& Fixture::Source(TDWType in_type, const std::vector<unsigned char>& in_bytes)
    {
        return Source(SourceMetadata(in_type), in_bytes);
    }

    SqlData& Fixture::TextSource(TDWType in_type, const std::string& in_text)
    {
        SqlTypeMetadata& metadata = SourceMetadata(in_type);
        const bool wide = (TDW_SQL_WCHAR <= in_type) && (in_type <= TDW_SQL_WLONGVARCHAR);
        // The encoding is set before the text is encoded, because the next line reads it back to
        // choose the unit size.
        metadata.SetEncoding(wide ? ENC_UTF_16LE : ENC_UTF_8);
        return Source(metadata, Encode(in_text, metadata.GetEncoding()));
    }

    SqlCData& Fixture::Target(TDWType in_type, uint64_t in_bufferLength)
    {
        // C XML and custom types have no standard metadata: they start as C CHAR.
        const bool standard = (TDW_C_XML != in_type) && (TDW_C_CUSTOM != in_type);
        m_cData.emplace_back(new SqlCData(m_cMetadataFactory,
                                          standard ? TypeConversionInfo::GetSqlTypeForTDWType(in_type) : SQL_C_CHAR));
        SqlCData& data = *m_cData.back();
        data.GetMetadata()->SetTDWType(in_type);
        data.GetMetadata()->SetOctetLength(in_bufferLength);
        return data;
    }

    Outcome Fixture::ConvertInto(ISqlToCConverter& io_converter, SqlData& in_source, SqlCData& io_target,
                                 size_t in_size)
    {
        FencedBuffer buffer(in_size);
        io_target.SetDataPtr(buffer.Data());
        io_target.SetOffset(0);
        AutoPtr<ConversionResult> result = io_converter.Convert(in_source, io_target);
        // The buffer dies with this call while the target lives on in the fixture, so the pointer
        // is taken back.
        io_target.SetDataPtr(nullptr);
        Outcome outcome;
        outcome.m_state = StateOf(result.Get());
        outcome.m_length = io_target.GetConvertedLength();
        outcome.m_bytes = buffer.Written();
        outcome.m_canariesIntact = buffer.CanariesIntact();
        outcome.m_isNull = io_target.IsNull();
        return outcome;
    }

    Outcome Fixture::BuildAndConvert(SqlData& in_source, SqlCData& io_target, size_t in_size)
    {
        // Replaces the length given to Target, and does so before the build, so that the converter
        // sees the size of the buffer it will really write to.
        io_target.GetMetadata()->SetOctetLength(in_size);
        AutoPtr<ISqlToCConverter> converter = Build(in_source, io_target);
        return ConvertInto(*converter, in_source, io_target, in_size);
    }
}
