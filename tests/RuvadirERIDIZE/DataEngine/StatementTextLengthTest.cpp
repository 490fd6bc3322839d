// A statement text's length is judged before it is rewritten or sent: its UTF-8 length counted
// from its UTF-16 code units, and a text whose simple query message (length word, text, zero)
// would pass the server's limit refused with 54000, its length and the limit.

#include "DataEngine/DUVAdirIriruv.h"
#include "ErrorSummary.h"
#include "KadroText.h"

#include "ProtocolClient/PQClient.h"
#include "Support/ErrorException.h"
#include "Support/WideStringConverter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

using namespace Kadro::Support;
using namespace Kadro::RuvadirERIDIZE;

// The oracle is the compiler's own UTF-8 encoding of each literal.
TEST(StatementTextLengthTest, TheUtf8LengthIsCountedFromTheCodeUnits)
{
    for (std::string const& text : {std::string(), std::string("SELECT 1"), std::string(u8"SELECT 'é'"),
                                    std::string(u8"'€ ह'"), std::string(u8"'😀x😀'"), std::string(u8"ü€😀a")})
    {
        EXPECT_EQ(text.size(), Utf8LengthOf(KadroTest::W(text))) << text;
    }
}

// At each boundary of UTF-8's lengths, and for a surrogate pair, the length is the bytes written
// out by hand and what the driver's converter writes: a statement text whose two lengths differ is
// refused (HY000) rather than sent cut short, so one measured wrong refuses every text holding it.
TEST(StatementTextLengthTest, EachBoundaryOfTheEncodingIsMeasuredAsTheConverterWritesIt)
{
    struct Case
    {
        char const* m_name;
        std::u16string m_units;
        uint64_t m_bytes;
    } const cases[] = {
        {"U+007F", {0x007F}, 1},
        {"U+0080", {0x0080}, 2},
        {"U+07FF", {0x07FF}, 2},
        {"U+0800", {0x0800}, 3},
        {"U+FFFF", {0xFFFF}, 3},
        {"U+10000, a surrogate pair", {0xD800, 0xDC00}, 4},
        {"U+10FFFF, a surrogate pair", {0xDBFF, 0xDFFF}, 4},
        {"a statement of each",
         {u'S', u'E', u'L', u'E', u'C', u'T', u' ', u'\'', 0x07FF, 0x0800, 0xFFFF, 0xD83D, 0xDE00, u'\''},
         8 + 2 + 3 + 3 + 4 + 1},
    };
    WideStringConverter converter;
    for (Case const& c : cases)
    {
        kadro_wstring const text(reinterpret_cast<unsigned char const*>(c.m_units.data()),
                                 static_cast<int>(c.m_units.size() * sizeof(char16_t)), ENC_UTF_16LE);
        ASSERT_EQ(c.m_units.size(), static_cast<std::size_t>(text.GetLength())) << c.m_name;
        std::string written(4 * c.m_units.size() + 4, '\0');
        bool truncated = false;
        int const length = converter.ConvertFromWString(text, reinterpret_cast<unsigned char*>(&written[0]),
                                                        static_cast<int>(written.size()), ENC_UTF_8, truncated);
        EXPECT_FALSE(truncated) << c.m_name;
        EXPECT_EQ(c.m_bytes, static_cast<uint64_t>(length)) << c.m_name;
        EXPECT_EQ(c.m_bytes, Utf8LengthOf(text)) << c.m_name;
    }
}

// The lengths are said, not made: a text of a gigabyte is not needed to see the limit.
TEST(StatementTextLengthTest, ATextWhoseMessageWouldPassTheLimitIsRefusedWithItsLengthAndTheLimit)
{
    ASSERT_EQ(1073741822u, PQ_MAX_MESSAGE_LENGTH);
    struct Case
    {
        uint64_t m_length;
        char const* m_refusal;
    } const cases[] = {
        {0, nullptr},
        {1073741817, nullptr},
        {1073741818, "54000 ZEVStatementTooLong 1073741818 1073741823 1073741822"},
        // Counted in 64 bits: cut to 32 bits this would be a short text.
        {(uint64_t{1} << 32) + 8, "54000 ZEVStatementTooLong 4294967304 4294967309 1073741822"},
    };
    for (Case const& c : cases)
    {
        try
        {
            CheckStatementTextLength(c.m_length);
            EXPECT_EQ(nullptr, c.m_refusal) << c.m_length;
        }
        catch (ErrorException const& e)
        {
            ASSERT_NE(nullptr, c.m_refusal) << c.m_length;
            EXPECT_EQ(c.m_refusal, KadroTest::StateKeyAndParams(e));
        }
    }
}
