// Wide text of the driver manager's encoding written back into an ANSI buffer (the ANSI form of a
// call with a string output): terminated, cut to whole characters with the full length reported,
// nothing written past the buffer, whether the text is plain ASCII or not.

#include "CInterface/CInterfaceUtilities.h"
#include "DriverManagerWideText.h"

#include "OdbcTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Kadro::ODBC;
using namespace Kadro::Support;

// Each row is converted into a buffer larger than the length the function is told, so that an
// overrun shows. The returned length is that of the whole converted text in bytes, without the
// terminator, even when less was written.
TEST(WideToAnsiText, WrittenTerminatedAndCutToWholeCharactersWithTheFullLength)
{
    struct Case
    {
        char const* m_name;
        std::u16string m_text;
        // Counted in characters of the wide text, or SQL_NTS to stop at its terminator: 2 with
        // "abcd" converts "ab".
        int m_length;
        // In bytes, including the terminator: 4 holds "abc" and its NUL.
        int m_bufferLength;
        EncodingType m_encoding;
        std::string m_written;
        int m_returned;
        bool m_truncated;
    };
    // In the row cut before a whole character, the UTF-8 text takes 5 bytes and a buffer of 5
    // leaves 4 for text. Only the first byte of the two-byte last character would fit, so it is
    // dropped whole: "caf" is written and 5 returned.
    std::vector<Case> const cases = {
        {"ASCII, room to spare", u"amount_due", SQL_NTS, 16, ENC_UTF_8, "amount_due", 10, false},
        {"ASCII, the NUL fills the buffer", u"abc", SQL_NTS, 4, ENC_UTF_8, "abc", 3, false},
        {"ASCII, one byte short", u"abcd", SQL_NTS, 4, ENC_UTF_8, "abc", 4, true},
        {"ASCII, no room at all", u"abcd", SQL_NTS, 1, ENC_UTF_8, "", 4, true},
        {"ASCII, a counted prefix", u"abcd", 2, 16, ENC_UTF_8, "ab", 2, false},
        {"empty", u"", SQL_NTS, 16, ENC_UTF_8, "", 0, false},
        {"a length of zero", u"abcd", 0, 16, ENC_UTF_8, "", 0, false},
        {"ASCII into Latin-1", u"total", SQL_NTS, 16, ENC_LATIN1, "total", 5, false},
        {"beyond ASCII into UTF-8", u"caf\u00e9", SQL_NTS, 16, ENC_UTF_8, "caf\xc3\xa9", 5, false},
        {"beyond ASCII into Latin-1", u"caf\u00e9", SQL_NTS, 16, ENC_LATIN1, "caf\xe9", 4, false},
        {"beyond ASCII, cut before a whole character", u"caf\u00e9", SQL_NTS, 5, ENC_UTF_8, "caf", 5, true},
        {"a unit above the byte range", u"x\u0141y", SQL_NTS, 16, ENC_UTF_8, "x\xc5\x81y", 4, false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        std::vector<unsigned char> const wide = ODBCTest::Wide(c.m_text);
        // The largest buffer length in the table is 16, so at least 16 filler bytes lie behind it.
        std::vector<unsigned char> buffer(32, 0xEE);
        // Starts as the opposite of the expected value, so a call that leaves the flag unset fails
        // the row.
        bool truncated = !c.m_truncated;
        int const returned = CInterfaceUtilities::ConvertSQLWCHARBufferToSQLCHARBuffer(
            wide.data(), c.m_length, buffer.data(), c.m_bufferLength, c.m_encoding, truncated);
        EXPECT_EQ(c.m_returned, returned);
        EXPECT_EQ(c.m_truncated, truncated);
        // Reads up to the first NUL, so a missing terminator would show as filler bytes in the
        // text.
        EXPECT_EQ(c.m_written, std::string(reinterpret_cast<char const*>(buffer.data())));
        for (size_t i = static_cast<size_t>(c.m_bufferLength); i < buffer.size(); ++i)
        {
            ASSERT_EQ(0xEE, buffer[i]) << "written past the buffer at " << i;
        }
    }
    // Without a buffer only the length is told.
    std::vector<unsigned char> const wide = ODBCTest::Wide(u"amount_due");
    // Starts as true, so the call has to clear it: with no target nothing counts as cut, although
    // a length of 16 is given.
    bool truncated = true;
    EXPECT_EQ(10, CInterfaceUtilities::ConvertSQLWCHARBufferToSQLCHARBuffer(wide.data(), SQL_NTS, nullptr, 16,
                                                                            ENC_UTF_8, truncated));
    EXPECT_FALSE(truncated);
}
