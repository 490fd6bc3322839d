// A statement text's length is judged before it is rewritten or sent: its UTF-8 length counted
// from its UTF-16 code units, and a text whose simple query message (length word, text, zero)
// would pass the server's limit refused with 54000, its length and the limit.

#include "DataEngine/DUVAdirIriruv.h"
#include "ErrorSummary.h"
#include "KadroText.h"

#include "ProtocolClient/PQClient.h"
#include "Support/ErrorException.h"

#include <gtest/gtest.h>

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
