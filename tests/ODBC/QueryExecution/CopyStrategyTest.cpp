// The copy strategies: a value copied unchanged into an application buffer, whole or in parts,
// with terminators, ODBC lengths, truncation and NULL, never past the buffer; and the
// transcoding strategy over faulty sources.

#include "QueryExecutionTestSupport.h"

#include "CInterface/ODBCExports.h"
#include "Exceptions/DataWarningOrError.h"
#include "Exceptions/ODBCInternalException.h"
#include "QueryExecution/OutputDataMultipartConverter.h"

#include "Support/EncodingInfo.h"
#include "Support/Platform.h"
#include "Support/SingletonWrapperT.h"
#include "Support/TypedDataWrapper/SqlCData.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "Support/WideStreamConverterFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

using namespace Kadro;
using namespace Kadro::ODBC;
using QueryExecutionTest::MemoryAdaptor;
using QueryExecutionTest::Utf16Of;

namespace
{
    const unsigned char CANARY = 0xAB;
    const int64_t GUARD = 8;
    const int64_t UNTOUCHED = 0x5A5A5A5A;

    template <typename CharT>
    std::string Bytes(std::basic_string<CharT> const& in_text)
    {
        return std::string(reinterpret_cast<char const*>(in_text.data()), in_text.size() * sizeof(CharT));
    }

    // Multi-byte text: 2-, 3- and 4-byte UTF-8 sequences and a UTF-16 surrogate pair.
    const std::u32string TEXT = U"Z\u00fcrich \u20ac5 \U0001F600 \u011fx";

    std::string Utf8Text()
    {
        return std::string(u8"Z\u00fcrich \u20ac5 \U0001F600 \u011fx");
    }

    /// One copy strategy over an in-memory value, writing into a buffer between canaries.
    class CopyHarness
    {
    public:
        CopyHarness(std::optional<std::string> in_value, int8_t in_unit, bool in_exactLength) :
            m_target(m_cFactory, (1 == in_unit) ? SQL_C_CHAR : SQL_C_WCHAR)
        {
            auto adaptor = std::make_unique<MemoryAdaptor>(std::move(in_value));
            m_adaptor = adaptor.get();
            m_converter = std::make_unique<OutputDataMultipartConverter>(std::move(adaptor), nullptr, in_exactLength);
            const OutputEncodings encodings{Support::ENC_UTF_8,
                                            (4 == in_unit) ? Support::ENC_UTF_32LE : Support::ENC_UTF_16LE};
            m_converter->SetStrategy(CreateNewOutputDataCopyStrategy(
                m_converter.get(), m_adaptor, (1 == in_unit) ? SQL_C_CHAR : SQL_C_WCHAR, in_exactLength, encodings));
            m_converter->Reset();
        }

        /// One call with a buffer of in_bufferLength bytes; the canaries around it are checked.
        bool Call(int64_t in_bufferLength, int64_t* out_length, int64_t* out_indicator, bool in_nullBuffer = false)
        {
            m_buffer.assign(static_cast<size_t>(in_bufferLength + 2 * GUARD), CANARY);
            m_target.SetDataPtr(in_nullBuffer ? nullptr : m_buffer.data() + GUARD);
            m_target.SetOffset(0);
            m_target.GetMetadata()->SetLengthOrIntervalPrecision(static_cast<uint64_t>(in_bufferLength));
            const bool more = m_converter->Convert(&m_target, out_length, out_indicator);
            for (int64_t i = 0; i < GUARD; ++i)
            {
                EXPECT_EQ(CANARY, m_buffer[static_cast<size_t>(i)]) << "before the buffer, byte " << i;
                EXPECT_EQ(CANARY, m_buffer[static_cast<size_t>(GUARD + in_bufferLength + i)])
                    << "after the buffer, byte " << i;
            }
            return more;
        }

        std::string Written(int64_t in_count) const
        {
            return std::string(reinterpret_cast<char const*>(m_buffer.data() + GUARD), static_cast<size_t>(in_count));
        }

        unsigned char ByteAt(int64_t in_index) const { return m_buffer[static_cast<size_t>(GUARD + in_index)]; }

        MemoryAdaptor& Adaptor() { return *m_adaptor; }
        OutputDataMultipartConverter& Converter() { return *m_converter; }
        Support::SqlCData& Target() { return m_target; }

    private:
        Support::SqlCTypeMetadataFactory m_cFactory;
        Support::SqlCData m_target;
        MemoryAdaptor* m_adaptor = nullptr;
        std::unique_ptr<OutputDataMultipartConverter> m_converter;
        std::vector<unsigned char> m_buffer;
    };

    struct PartsCase
    {
        char const* name;
        int8_t unit;
        std::string value;
    };

    std::vector<PartsCase> PartsCases()
    {
        return {{"utf8 into CHAR", 1, Utf8Text()},
                {"utf16 into WCHAR", 2, Bytes(Utf16Of(TEXT))},
                {"utf32 into WCHAR", 4, Bytes(TEXT)},
                {"empty CHAR", 1, ""},
                {"empty WCHAR", 2, ""},
                {"25 bytes", 1, std::string("abcdefghijklmnopqrstuvwxy")}};
    }
}

// SQLGetData's way: parts of 1, 3 and 7 bytes (and a large buffer) until the value is complete;
// the parts reassemble byte for byte, every part but the last says SQL_NO_TOTAL and truncation.
TEST(CopyStrategy, PartsReassembleByteForByte)
{
    for (PartsCase const& c : PartsCases())
    {
        for (int64_t part : {1, 3, 7, 64})
        {
            SCOPED_TRACE(std::string(c.name) + ", parts of " + std::to_string(part));
            const int64_t bufferLength = part + c.unit;
            // Wide buffers round down to whole code units, the terminator takes one.
            const int64_t room = (bufferLength / c.unit) * c.unit - c.unit;
            if (room <= 0)
            {
                continue;
            }
            CopyHarness harness(c.value, c.unit, false);
            std::string reassembled;
            size_t calls = 0;
            bool more = true;
            while (more && (calls < 1000))
            {
                int64_t length = UNTOUCHED;
                int64_t indicator = UNTOUCHED;
                more = harness.Call(bufferLength, &length, &indicator);
                ++calls;
                const int64_t remaining = static_cast<int64_t>(c.value.size() - reassembled.size());
                const int64_t expected = std::min(room, remaining);
                EXPECT_EQ(remaining > room, more);
                EXPECT_EQ(0, indicator);
                EXPECT_EQ(more ? SQL_NO_TOTAL : expected, length);
                reassembled += harness.Written(expected);
                for (int64_t i = 0; i < c.unit; ++i)
                {
                    EXPECT_EQ(0, harness.ByteAt(expected + i)) << "terminator";
                }
            }
            EXPECT_EQ(c.value, reassembled);
            const size_t expectedCalls = c.value.empty() ? 1 : static_cast<size_t>((c.value.size() + room - 1) / room);
            EXPECT_EQ(expectedCalls, calls);
        }
    }
}

// A bound column's way: one call, the full length reported, the rest still readable afterwards.
TEST(CopyStrategy, ExactLengthReportsTheFullLength)
{
    const std::string value = "abcdefghijklmnopqrstuvwxy";
    CopyHarness harness(value, 1, true);
    int64_t length = 0;
    int64_t indicator = UNTOUCHED;
    EXPECT_TRUE(harness.Call(11, &length, &indicator));
    EXPECT_EQ(25, length);
    EXPECT_EQ(0, indicator);
    EXPECT_EQ("abcdefghij", harness.Written(10));
    EXPECT_EQ(0, harness.ByteAt(10));
    // The bytes held back for the length are retrieved again by the next part.
    EXPECT_TRUE(harness.Call(11, &length, nullptr));
    EXPECT_EQ("klmnopqrst", harness.Written(10));
    EXPECT_EQ(15, length);
    EXPECT_FALSE(harness.Call(11, &length, nullptr));
    EXPECT_EQ("uvwxy", harness.Written(5));
    EXPECT_EQ(5, length);
}

// The same pointer for length and indicator (SQLGetData's StrLen_or_IndPtr) ends with the length.
TEST(CopyStrategy, SharedLengthAndIndicatorHoldTheLength)
{
    CopyHarness harness(std::string("abc"), 1, false);
    int64_t both = UNTOUCHED;
    EXPECT_FALSE(harness.Call(10, &both, &both));
    EXPECT_EQ(3, both);
}

// Buffers with no room for data: one code unit holds the terminator only, less holds nothing.
TEST(CopyStrategy, NoRoomForData)
{
    struct Case
    {
        int8_t unit;
        int64_t bufferLength;
        char const* value;
        bool exact;
        bool expectedMore;
        int64_t expectedLength;
        bool terminatorWritten;
    } cases[] = {
        {1, 1, "abc", false, true, SQL_NO_TOTAL, true},
        {1, 1, "", false, false, 0, true},
        {1, 0, "abc", false, true, SQL_NO_TOTAL, false},
        {1, 0, "", false, true, 0, false},
        {1, 0, "abc", true, true, 3, false},
        {2, 1, "abcd", false, true, SQL_NO_TOTAL, false},
        {2, 3, "abcd", true, true, 4, true},
        {4, 3, "abcdefgh", true, true, 8, false},
        {4, 3, "abcdefgh", false, true, SQL_NO_TOTAL, false},
        {4, 7, "", false, false, 0, true},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.unit) + "-byte units, buffer " + std::to_string(c.bufferLength) + ", value '" +
                     c.value + "'");
        CopyHarness harness(std::string(c.value), c.unit, c.exact);
        int64_t length = UNTOUCHED;
        int64_t indicator = UNTOUCHED;
        EXPECT_EQ(c.expectedMore, harness.Call(c.bufferLength, &length, &indicator));
        EXPECT_EQ(c.expectedLength, length);
        EXPECT_EQ(0, indicator);
        const int64_t rounded = (c.bufferLength / c.unit) * c.unit;
        for (int64_t i = 0; i < c.bufferLength; ++i)
        {
            const bool inTerminator = c.terminatorWritten && (i < rounded);
            EXPECT_EQ(inTerminator ? 0 : CANARY, harness.ByteAt(i)) << "byte " << i;
        }
    }
}

// A probe with no room, then the whole value: nothing is lost between the two calls.
TEST(CopyStrategy, ProbeThenReadLosesNothing)
{
    const std::string value = Utf8Text();
    CopyHarness harness(value, 1, false);
    int64_t length = 0;
    EXPECT_TRUE(harness.Call(0, &length, nullptr));
    EXPECT_TRUE(harness.Call(1, &length, nullptr));
    EXPECT_FALSE(harness.Call(100, &length, nullptr));
    EXPECT_EQ(static_cast<int64_t>(value.size()), length);
    EXPECT_EQ(value, harness.Written(length));
}

// A null data pointer has no room, whatever BufferLength says.
TEST(CopyStrategy, NullBufferWritesNothing)
{
    CopyHarness harness(std::string("abc"), 1, false);
    int64_t length = 0;
    EXPECT_TRUE(harness.Call(16, &length, nullptr, true));
    EXPECT_EQ(SQL_NO_TOTAL, length);
    EXPECT_FALSE(harness.Call(16, &length, nullptr));
    EXPECT_EQ("abc", harness.Written(3));
}

TEST(CopyStrategy, NullValue)
{
    for (int64_t bufferLength : {0, 1, 16})
    {
        SCOPED_TRACE(bufferLength);
        CopyHarness withIndicator(std::nullopt, 1, false);
        int64_t indicator = 0;
        EXPECT_FALSE(withIndicator.Call(bufferLength, nullptr, &indicator));
        EXPECT_EQ(SQL_NULL_DATA, indicator);
        EXPECT_TRUE(withIndicator.Target().IsNull());

        CopyHarness withoutIndicator(std::nullopt, 1, false);
        withoutIndicator.Converter().SetRow(3);
        try
        {
            int64_t length = UNTOUCHED;
            withoutIndicator.Call(bufferLength, &length, nullptr);
            ADD_FAILURE() << "no error";
        }
        catch (DataWarningOrError const& e)
        {
            EXPECT_TRUE(e.IsError());
            EXPECT_EQ(Support::DIAG_22002, e.GetStateKey());
            EXPECT_EQ("NullIndPtrNotSupplied", e.GetMessageKeyOrText().GetAsAnsiString(Support::ENC_UTF_8));
            EXPECT_EQ(3, e.GetRowNumber());
            EXPECT_EQ(1, e.GetColumnNumber());
        }
    }
}

TEST(CopyStrategy, FaultySourcesAreInternalErrors)
{
    {
        CopyHarness harness(std::string("abcdefghijklmnopqrstuvwxyz"), 1, false);
        harness.Adaptor().nullAfterFirst = true;
        int64_t length = 0;
        EXPECT_TRUE(harness.Call(20, &length, nullptr));
        // The first part used the whole first piece; NULL after it is the source's fault.
        EXPECT_THROW(harness.Call(20, &length, nullptr), ODBCInternalException);
    }
    {
        CopyHarness harness(std::string("abc"), 1, false);
        harness.Adaptor().emptyPieces = true;
        int64_t length = 0;
        EXPECT_THROW(harness.Call(20, &length, nullptr), ODBCInternalException);
    }
}

// The source is asked for at least 16 bytes; what does not fit is kept, not retrieved again.
TEST(CopyStrategy, SmallPartsKeepTheLeftover)
{
    CopyHarness harness(std::string("0123456789abcdefghij"), 1, false);
    int64_t length = 0;
    EXPECT_TRUE(harness.Call(4, &length, nullptr));
    EXPECT_EQ("012", harness.Written(3));
    ASSERT_EQ(1u, harness.Adaptor().requests.size());
    EXPECT_EQ((std::pair<int64_t, int64_t>(0, 16)), harness.Adaptor().requests[0]);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(harness.Call(4, &length, nullptr));
    }
    EXPECT_EQ("cde", harness.Written(3));
    EXPECT_EQ(1u, harness.Adaptor().requests.size());
    EXPECT_TRUE(harness.Call(4, &length, nullptr));
    EXPECT_EQ("fgh", harness.Written(3));
    EXPECT_EQ(2u, harness.Adaptor().requests.size());
    EXPECT_EQ(16, harness.Adaptor().requests[1].first);
}

TEST(CopyStrategy, CanCopyNeedsTheSameEncoding)
{
    Support::SqlTypeMetadataFactory factory;
    struct Case
    {
        int16_t sqlType;
        Support::EncodingType sourceEncoding;
        int16_t cType;
        bool expected;
    } cases[] = {
        {SQL_VARCHAR, Support::ENC_UTF_8, SQL_C_CHAR, true},
        {SQL_VARCHAR, Support::ENC_UTF_8, SQL_C_WCHAR, false},
        {SQL_WVARCHAR, Support::ENC_UTF_16LE, SQL_C_WCHAR, true},
        {SQL_WVARCHAR, Support::ENC_UTF_16LE, SQL_C_CHAR, false},
        {SQL_VARCHAR, Support::ENC_US_ASCII, SQL_C_CHAR, true},
        {SQL_VARCHAR, Support::ENC_US_ASCII, SQL_C_WCHAR, false},
        {SQL_VARCHAR, Support::ENC_UTF_8, SQL_C_BINARY, false},
        {SQL_VARBINARY, Support::ENC_UTF_8, SQL_C_CHAR, false},
        {SQL_INTEGER, Support::ENC_UTF_8, SQL_C_CHAR, false},
    };
    const OutputEncodings encodings{Support::ENC_UTF_8, Support::ENC_UTF_16LE};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.sqlType) + " to " + std::to_string(c.cType));
        std::unique_ptr<Support::SqlTypeMetadata> metadata(
            factory.CreateNewSqlTypeMetadata(c.sqlType, false, Support::TDW_BUFFER_OWNED));
        metadata->SetEncoding(c.sourceEncoding);
        QueryExecutionTest::BytesData data(metadata.get());
        OutputParamAdaptor adaptor(&data, 1);
        EXPECT_EQ(c.expected, CanCopy(&adaptor, c.cType, encodings));
    }
}

TEST(OutputParamAdaptor, DeliversTheValueOncePerReset)
{
    QueryExecutionTest::BytesData data;
    data.Fill("abc", 3);
    OutputParamAdaptor adaptor(&data, 2);
    EXPECT_EQ(&data, adaptor.GetData(0, 1));
    EXPECT_FALSE(adaptor.HasMoreData());
    EXPECT_THROW(adaptor.GetData(0, -1), ODBCInternalException);
    QueryExecutionTest::BytesData other;
    adaptor.ResetSqlData(&other);
    adaptor.SetHasMoreData(true);
    EXPECT_EQ(&other, adaptor.GetData(0, -1));
}

namespace
{
    /// A UTF-8 character value in memory, for the transcoding strategy.
    class Utf8Adaptor : public MemoryAdaptor
    {
    public:
        explicit Utf8Adaptor(std::optional<std::string> in_value) :
            MemoryAdaptor(std::move(in_value)),
            m_owned(
                Support::SingletonWrapperT<Support::SqlTypeMetadataFactory>::GetInstance()->CreateNewSqlTypeMetadata(
                    SQL_VARCHAR, false, Support::TDW_BUFFER_OWNED))
        {
            m_owned->SetEncoding(Support::ENC_UTF_8);
            m_metadata = m_owned.Get();
        }

    private:
        Support::AutoPtr<Support::SqlTypeMetadata> m_owned;
    };
}

// The transcoder refuses a source that breaks its promises, and reports NULL only at the start.
TEST(WStreamStrategy, NullAndFaultySources)
{
    Support::SqlCTypeMetadataFactory cFactory;
    struct Case
    {
        char const* name;
        std::optional<std::string> value;
        bool nullAfterFirst;
        bool emptyPieces;
    } cases[] = {
        {"NULL", std::nullopt, false, false},
        {"NULL after the first piece", std::string(40, 'a'), true, false},
        {"empty pieces claiming more", std::string("abc"), false, true},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto owned = std::make_unique<Utf8Adaptor>(c.value);
        Utf8Adaptor* adaptor = owned.get();
        adaptor->nullAfterFirst = c.nullAfterFirst;
        adaptor->emptyPieces = c.emptyPieces;
        OutputDataMultipartConverter converter(std::move(owned), nullptr, false);
        OutputEncodings encodings{Support::ENC_UTF_8, Support::ENC_UTF_16LE};
        encodings.chunkSize = 16; // several pieces for a 40-byte value
        ASSERT_TRUE(converter.InitializeStrategy(SQL_C_WCHAR, encodings));
        ASSERT_NE(nullptr, dynamic_cast<OutputDataWStreamStrategy*>(converter.GetStrategy()));
        converter.Reset();
        Support::SqlCData target(cFactory, SQL_C_WCHAR);
        std::vector<unsigned char> buffer(200, CANARY);
        target.SetDataPtr(buffer.data());
        target.GetMetadata()->SetLengthOrIntervalPrecision(100);
        int64_t indicator = UNTOUCHED;
        if (!c.value)
        {
            EXPECT_FALSE(converter.Convert(&target, &indicator, &indicator));
            EXPECT_EQ(SQL_NULL_DATA, indicator);
            EXPECT_EQ(CANARY, buffer[0]);
            converter.Reset();
            EXPECT_THROW(converter.Convert(&target, nullptr, nullptr), DataWarningOrError);
            continue;
        }
        EXPECT_THROW(converter.Convert(&target, &indicator, &indicator), ODBCInternalException);
        for (size_t i = 100; i < buffer.size(); ++i)
        {
            ASSERT_EQ(CANARY, buffer[i]);
        }
    }
}

namespace
{
    /// One step of reading a value in parts: the buffer length, then the bytes of the part, or
    /// nullopt when the call is refused because the next character does not fit.
    struct PartStep
    {
        int64_t bufferLength;
        std::optional<std::string> part;
        bool more;
    };
}

// A part of 8-bit text holds the whole characters that fit before the next one: a buffer with room
// for data but not for the next character (a two-byte EUC-JP character in 2 bytes) is refused with
// HY090 instead of answering empty parts for ever, and the value goes on where it stood with a
// larger buffer. A wide part fills its buffer in code units, as ODBC measures it: a UTF-16 buffer
// with room for one unit takes half a surrogate pair, and nothing is refused. A buffer that holds
// the terminator alone asks for the length, as ODBC has it.
TEST(WStreamStrategy, ABufferTooSmallForTheNextCharacter)
{
    const std::string utf16High("\x3D\xD8", 2);
    const std::string utf16Low("\x00\xDE", 2);
    const std::string utf16A("a\0", 2);
    const std::string utf16B("b\0", 2);
    const std::string utf32Smile("\x00\xF6\x01\x00", 4);
    struct Case
    {
        char const* name;
        int16_t cType;
        Support::EncodingType target;
        std::string value; // UTF-8
        std::vector<PartStep> steps;
    } cases[] = {
        {"UTF-16, 4 bytes",
         SQL_C_WCHAR,
         Support::ENC_UTF_16LE,
         u8"a\U0001F600b",
         {{4, utf16A, true}, {4, utf16High, true}, {4, utf16Low, true}, {4, utf16B, false}}},
        {"UTF-16, 5 bytes",
         SQL_C_WCHAR,
         Support::ENC_UTF_16LE,
         u8"\U0001F600b",
         {{5, utf16High, true}, {5, utf16Low, true}, {5, utf16B, false}}},
        {"UTF-16, the pair split, its rest with more room",
         SQL_C_WCHAR,
         Support::ENC_UTF_16LE,
         u8"a\U0001F600b",
         {{6, utf16A + utf16High, true}, {8, utf16Low + utf16B, false}}},
        {"UTF-16, the terminator alone",
         SQL_C_WCHAR,
         Support::ENC_UTF_16LE,
         u8"\U0001F600",
         {{2, std::string(), true}, {3, std::string(), true}, {6, utf16High + utf16Low, false}}},
        {"UTF-32, one character a part",
         SQL_C_WCHAR,
         Support::ENC_UTF_32LE,
         u8"a\U0001F600",
         {{8, std::string("a\0\0\0", 4), true}, {9, utf32Smile, false}}},
        {"EUC-JP, 2 bytes",
         SQL_C_CHAR,
         Support::ENC_EUC_JP,
         u8"a\u65e5b",
         {{2, std::string("a"), true}, {2, std::nullopt, true}, {3, std::string("\xC6\xFC"), true}, {2, "b", false}}},
    };
    Support::SqlCTypeMetadataFactory cFactory;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        OutputDataMultipartConverter converter(std::make_unique<Utf8Adaptor>(c.value), nullptr, false);
        OutputEncodings encodings{Support::ENC_UTF_8, Support::ENC_UTF_16LE};
        (SQL_C_CHAR == c.cType ? encodings.appCharEncoding : encodings.wideEncoding) = c.target;
        ASSERT_TRUE(converter.InitializeStrategy(c.cType, encodings));
        ASSERT_NE(nullptr, dynamic_cast<OutputDataWStreamStrategy*>(converter.GetStrategy()));
        converter.Reset();
        Support::SqlCData target(cFactory, c.cType);
        size_t index = 0;
        for (PartStep const& step : c.steps)
        {
            SCOPED_TRACE("step " + std::to_string(++index) + ", buffer of " + std::to_string(step.bufferLength));
            std::vector<unsigned char> buffer(static_cast<size_t>(step.bufferLength + GUARD), CANARY);
            target.SetDataPtr(buffer.data());
            target.SetOffset(0);
            target.GetMetadata()->SetLengthOrIntervalPrecision(static_cast<uint64_t>(step.bufferLength));
            int64_t length = UNTOUCHED;
            if (!step.part)
            {
                try
                {
                    converter.Convert(&target, &length, &length);
                    ADD_FAILURE() << "an empty part was answered";
                }
                catch (CharacterExceedsBufferError const& e)
                {
                    EXPECT_STREQ("HY090", e.GetSQLState().c_str());
                    ASSERT_EQ(1u, e.GetMessageParams().size());
                    EXPECT_EQ(std::to_string(step.bufferLength),
                              e.GetMessageParams()[0].GetAsAnsiString(Support::ENC_UTF_8));
                }
                EXPECT_TRUE(converter.GetStrategy()->HasMoreData());
                EXPECT_EQ(UNTOUCHED, length) << "a refused part sets no length";
                for (size_t i = 0; i < buffer.size(); ++i)
                {
                    ASSERT_EQ(CANARY, buffer[i]) << "a refused part writes nothing, byte " << i;
                }
                continue;
            }
            EXPECT_EQ(step.more, converter.Convert(&target, &length, &length));
            EXPECT_EQ(step.more ? SQL_NO_TOTAL : static_cast<int64_t>(step.part->size()), length);
            EXPECT_EQ(*step.part, std::string(reinterpret_cast<char const*>(buffer.data()), step.part->size()));
            const size_t unit = (SQL_C_CHAR == c.cType) ? 1 : Support::EncodingInfo::GetNumBytesInCodeUnit(c.target);
            for (size_t i = step.part->size(); i < step.part->size() + unit; ++i)
            {
                EXPECT_EQ(0, buffer[i]) << "terminator byte " << i;
            }
            for (size_t i = static_cast<size_t>(step.bufferLength); i < buffer.size(); ++i)
            {
                ASSERT_EQ(CANARY, buffer[i]) << "past the buffer, byte " << i;
            }
        }
    }
}

// A bound column's single part fills its buffer too, half a pair included, and says how long the
// value is.
TEST(WStreamStrategy, ABoundColumnFillsItsBufferAndGetsTheWholeLength)
{
    Support::SqlCTypeMetadataFactory cFactory;
    OutputDataMultipartConverter converter(std::make_unique<Utf8Adaptor>(std::string(u8"\U0001F600b")), nullptr, true);
    ASSERT_TRUE(converter.InitializeStrategy(SQL_C_WCHAR, OutputEncodings{Support::ENC_UTF_8, Support::ENC_UTF_16LE}));
    converter.Reset();
    Support::SqlCData target(cFactory, SQL_C_WCHAR);
    std::vector<unsigned char> buffer(4 + GUARD, CANARY);
    target.SetDataPtr(buffer.data());
    target.GetMetadata()->SetLengthOrIntervalPrecision(4);
    int64_t length = UNTOUCHED;
    int64_t indicator = UNTOUCHED;
    EXPECT_TRUE(converter.Convert(&target, &length, &indicator));
    EXPECT_EQ(6, length);
    EXPECT_EQ(0, indicator);
    EXPECT_EQ(std::string("\x3D\xD8\0\0", 4), std::string(reinterpret_cast<char const*>(buffer.data()), 4))
        << "the high surrogate and the terminator";
    EXPECT_EQ(CANARY, buffer[4]);
}

namespace
{
    /// Chooses the platform's stream converters for a while: the built-in pair functions or ICU.
    class StreamConvertersInUse
    {
    public:
        explicit StreamConvertersInUse(bool in_builtIn)
        {
            Support::Platform::s_platform->GetWStreamConverterFactory()->SetUseKdconv(in_builtIn);
        }
        ~StreamConvertersInUse() { Support::Platform::s_platform->GetWStreamConverterFactory()->SetUseKdconv(true); }
    };
}

// SQLGetData's wide parts around a character beyond U+FFFF, at every place against the border of a
// part and of a source piece (16 bytes), with buffers of one to five code units of room (odd
// lengths round down): every part but the last holds exactly BufferLength less the terminator, in
// whole code units, and the parts join to the value. Under UTF-16 the pair is split where it
// straddles a border; under UTF-32 (iODBC) a code unit is the whole character.
TEST(WStreamStrategy, AWidePartFillsItsBufferWhereverAPairFalls)
{
    Support::SqlCTypeMetadataFactory cFactory;
    for (bool builtIn : {true, false})
    {
        StreamConvertersInUse use(builtIn);
        for (Support::EncodingType wide : {Support::ENC_UTF_16LE, Support::ENC_UTF_32LE})
        {
            const int64_t unit = Support::EncodingInfo::GetNumBytesInCodeUnit(wide);
            for (size_t before = 0; before < 18; ++before)
            {
                const std::u32string text = std::u32string(before, U'a') + U"\U0001F600b";
                const std::string value = std::string(before, 'a') + u8"\U0001F600b";
                const std::string expected = (2 == unit) ? Bytes(Utf16Of(text)) : Bytes(text);
                for (int64_t bufferLength = 2 * unit; bufferLength <= 6 * unit + 1; ++bufferLength)
                {
                    SCOPED_TRACE(::testing::Message() << "built-in " << builtIn << ", unit " << unit << ", " << before
                                                      << " before the pair, buffer of " << bufferLength);
                    OutputEncodings encodings{Support::ENC_UTF_8, wide};
                    encodings.chunkSize = 16;
                    OutputDataMultipartConverter converter(std::make_unique<Utf8Adaptor>(value), nullptr, false);
                    ASSERT_TRUE(converter.InitializeStrategy(SQL_C_WCHAR, encodings));
                    converter.Reset();
                    Support::SqlCData target(cFactory, SQL_C_WCHAR);
                    const int64_t room = (bufferLength / unit - 1) * unit;
                    std::string joined;
                    bool more = true;
                    for (int calls = 0; more && (calls < 100); ++calls)
                    {
                        std::vector<unsigned char> buffer(static_cast<size_t>(bufferLength + GUARD), CANARY);
                        target.SetDataPtr(buffer.data());
                        target.GetMetadata()->SetLengthOrIntervalPrecision(static_cast<uint64_t>(bufferLength));
                        int64_t length = UNTOUCHED;
                        more = converter.Convert(&target, &length, &length);
                        const int64_t remaining = static_cast<int64_t>(expected.size() - joined.size());
                        const int64_t part = std::min(room, remaining);
                        ASSERT_EQ(remaining > room, more);
                        EXPECT_EQ(more ? SQL_NO_TOTAL : part, length);
                        ASSERT_EQ(expected.substr(joined.size(), static_cast<size_t>(part)),
                                  std::string(reinterpret_cast<char const*>(buffer.data()), static_cast<size_t>(part)));
                        for (int64_t i = part; i < part + unit; ++i)
                        {
                            EXPECT_EQ(0, buffer[static_cast<size_t>(i)]) << "terminator byte " << i;
                        }
                        for (size_t i = static_cast<size_t>(bufferLength); i < buffer.size(); ++i)
                        {
                            ASSERT_EQ(CANARY, buffer[i]) << "past the buffer, byte " << i;
                        }
                        joined += expected.substr(joined.size(), static_cast<size_t>(part));
                    }
                    EXPECT_FALSE(more);
                    EXPECT_EQ(expected, joined);
                }
            }
        }
    }
}

// A truncated transcoded part reports the whole length when the rest is counted within the
// bound, and SQL_NO_TOTAL beyond it: never a count that stopped short.
TEST(WStreamStrategy, TheFullLengthWithinTheBoundAndNoTotalBeyondIt)
{
    Support::SqlCTypeMetadataFactory cFactory;
    const std::string value(40, 'a');
    for (int64_t bound : {int64_t(64), int64_t(8)})
    {
        SCOPED_TRACE(bound);
        OutputDataMultipartConverter converter(std::make_unique<Utf8Adaptor>(value), nullptr, true);
        OutputEncodings encodings{Support::ENC_UTF_8, Support::ENC_UTF_16LE};
        encodings.chunkSize = 16;
        encodings.lengthBound = bound;
        ASSERT_TRUE(converter.InitializeStrategy(SQL_C_WCHAR, encodings));
        converter.Reset();
        Support::SqlCData target(cFactory, SQL_C_WCHAR);
        std::vector<unsigned char> buffer(16, CANARY);
        target.SetDataPtr(buffer.data());
        target.GetMetadata()->SetLengthOrIntervalPrecision(10);
        int64_t length = UNTOUCHED;
        int64_t indicator = UNTOUCHED;
        EXPECT_TRUE(converter.Convert(&target, &length, &indicator));
        EXPECT_EQ((64 == bound) ? int64_t(80) : int64_t(SQL_NO_TOTAL), length);
        EXPECT_EQ(CANARY, buffer[10]);
    }
}
