// Writing a string result into an application's wide buffer: terminated, cut with 01004, the
// full length reported, nothing written past the buffer.

#include "Utilities/KadroWStringHelper.h"

#include "Diagnostics/DiagManager.h"
#include "OdbcTestSupport.h"

#include "Support/ODBCStringConverter.h"
#include "Support/WideStringConverter.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Kadro::ODBC;
using namespace Kadro::Support;
using OdbcTest::WideBuffer;

namespace
{
    typedef KadroWStringHelper H;

    class KadroWStringHelperTest : public ::testing::Test
    {
    protected:
        KadroWStringHelperTest() : m_diagnostics(m_messages, kadro_wstring(""), kadro_wstring("")) {}

        /// The SQLSTATE and text of the only record, or "" when there is none.
        std::string OnlyRecord()
        {
            SQLINTEGER count = 0;
            // Field reads on record 0 address the header, where SQL_DIAG_NUMBER holds the count of
            // status records.
            m_diagnostics.SQLGetDiagFieldW(0, SQL_DIAG_NUMBER, &count, 0, nullptr);
            if (0 == count)
            {
                return "";
            }
            EXPECT_EQ(1, count);
            WideBuffer state;
            WideBuffer text;
            SQLSMALLINT length = 0;
            EXPECT_EQ(SQL_SUCCESS, m_diagnostics.SQLGetDiagRecW(1, state.Data(), nullptr, text.Data(), 500, &length));
            return state.Text() + " " + text.Text();
        }

        // Declared ahead of m_diagnostics, whose constructor takes it: members are built in
        // declaration order and destroyed in reverse.
        OdbcTest::FakeMessageSource m_messages;
        DiagManager m_diagnostics;
    };
}

TEST_F(KadroWStringHelperTest, AShortValueFitsWithoutAWarning)
{
    WideBuffer buffer;
    // Both outputs start at values the test does not expect, so a call that leaves them alone
    // fails the checks.
    SQLSMALLINT length = -1;
    bool truncated = true;
    H::ExtractWStringForODBCReturnValue(kadro_wstring("abc"), true, buffer.Data(), SQLSMALLINT(10), &length,
                                        &m_diagnostics, &truncated);
    EXPECT_EQ("abc", buffer.Text());
    // Three code units and the terminator take 4 * 2 = 8 bytes; the rest of the 20 bytes offered
    // stays marked.
    EXPECT_TRUE(buffer.UntouchedFrom(8));
    EXPECT_EQ(3, length);
    EXPECT_FALSE(truncated);
    EXPECT_FALSE(m_diagnostics.HasWarning());
    EXPECT_EQ("", OnlyRecord());
}

TEST_F(KadroWStringHelperTest, ALongValueIsCutWithTheFullLengthAndA01004Warning)
{
    struct Case
    {
        bool inCharacters;
        int bufferLength;
        char const* expected;
        // Length of the whole value without a terminator, in the unit the buffer length is given
        // in: 6 characters or 12 bytes for "abcdef".
        int expectedLength;
        // First offset after the terminator, (characters kept + 1) * 2. For "ab" that is 6, so the
        // seventh byte of the odd buffer stays as it was.
        size_t untouchedFrom; // bytes
    };
    Case const cases[] = {
        {true, 4, "abc", 6, 8},   // four characters: three and the terminator
        {false, 8, "abc", 12, 8}, // eight bytes of UTF-16
        {false, 7, "ab", 12, 6},  // an odd byte count holds whole code units only
        {true, 1, "", 6, 2},      // room for the terminator alone
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.bufferLength);
        // The cases share the fixture's manager and OnlyRecord expects a single record, so the
        // previous case's warning has to go.
        m_diagnostics.Clear();
        WideBuffer buffer;
        int32_t length = -1;
        bool truncated = false;
        H::ExtractWStringForODBCReturnValue(kadro_wstring("abcdef"), c.inCharacters, buffer.Data(), c.bufferLength,
                                            &length, &m_diagnostics, &truncated);
        EXPECT_EQ(c.expected, buffer.Text());
        EXPECT_TRUE(buffer.UntouchedFrom(c.untouchedFrom));
        EXPECT_EQ(c.expectedLength, length);
        EXPECT_TRUE(truncated);
        EXPECT_EQ("01004 en-US:StrRightTruncWarn/1()", OnlyRecord());
    }
}

TEST_F(KadroWStringHelperTest, ANullBufferGetsOnlyTheLength)
{
    SQLSMALLINT length = -1;
    bool truncated = true;
    // Two bytes would have room for a terminator alone, yet nothing counts as truncated, as there
    // is no buffer to fill. The length comes in bytes, 6 * 2 = 12.
    H::ExtractWStringForODBCReturnValue(kadro_wstring("abcdef"), false, nullptr, SQLSMALLINT(2), &length,
                                        &m_diagnostics, &truncated);
    EXPECT_EQ(12, length);
    EXPECT_FALSE(truncated);
    EXPECT_FALSE(m_diagnostics.HasWarning());

    // Even a negative length is not looked at without a buffer.
    H::ExtractWStringForODBCReturnValue(kadro_wstring("abcdef"), true, nullptr, SQLSMALLINT(-1), &length, nullptr,
                                        nullptr);
    EXPECT_EQ(6, length);
}

TEST_F(KadroWStringHelperTest, ABufferOfLengthZeroIsNotTouched)
{
    WideBuffer buffer;
    SQLSMALLINT length = -1;
    bool truncated = false;
    // Unlike a null buffer, a real buffer with no room counts as a truncation, although not even a
    // terminator can be written.
    H::ExtractWStringForODBCReturnValue(kadro_wstring("abcdef"), true, buffer.Data(), SQLSMALLINT(0), &length,
                                        &m_diagnostics, &truncated);
    EXPECT_TRUE(buffer.UntouchedFrom(0));
    EXPECT_EQ(6, length);
    EXPECT_TRUE(truncated);
    EXPECT_EQ("01004 en-US:StrRightTruncWarn/1()", OnlyRecord());
}

TEST_F(KadroWStringHelperTest, ANegativeLengthIsRefusedAndNothingIsWritten)
{
    // -3 is left out because it is SQL_NTS, which has a meaning of its own, tested below; -32768
    // is the lowest 16-bit value.
    for (int bufferLength : {-1, -2, -4, -32768})
    {
        SCOPED_TRACE(bufferLength);
        WideBuffer buffer;
        SQLSMALLINT length = -7;
        EXPECT_EQ("InvalidArgument", OdbcTest::ThrownKey(
                                         [&]
                                         {
                                             H::ExtractWStringForODBCReturnValue(kadro_wstring("abc"), true,
                                                                                 buffer.Data(),
                                                                                 static_cast<SQLSMALLINT>(bufferLength),
                                                                                 &length, &m_diagnostics, nullptr);
                                         }));
        EXPECT_TRUE(buffer.UntouchedFrom(0));
        // The argument check must come before the length is stored: -7 is still there.
        EXPECT_EQ(-7, length);
    }
    // ThrownKey passes on just the key, so checking the SQLSTATE needs a catch of its own.
    try
    {
        WideBuffer buffer;
        H::ExtractWStringForODBCReturnValue(kadro_wstring("abc"), true, buffer.Data(), -1, nullptr, nullptr, nullptr);
        FAIL() << "no exception";
    }
    catch (ErrorException const& e)
    {
        EXPECT_STREQ("HY000", e.GetSQLState().c_str());
    }
}

TEST_F(KadroWStringHelperTest, NtsTakesTheTextAlreadyInTheBufferAsItsCapacity)
{
    WideBuffer buffer;
    // "xyz" and a terminator already in the buffer: room for two characters and the terminator.
    unsigned char const existing[] = {'x', 0, 'y', 0, 'z', 0, 0, 0};
    // The capacity is found by looking for a terminator, and the buffer's marker bytes contain
    // none, so one has to be put there first.
    std::copy(std::begin(existing), std::end(existing), buffer.Bytes().begin());
    int32_t length = 0;
    bool truncated = false;
    // -3 is SQL_NTS. The three code units before the old terminator are the capacity, so 'z' gives
    // way to the new terminator and "ab" remains.
    H::ExtractWStringForODBCReturnValue(kadro_wstring("abcdef"), true, buffer.Data(), -3, &length, nullptr, &truncated);
    EXPECT_EQ("ab", buffer.Text());
    EXPECT_TRUE(truncated);
    EXPECT_EQ(6, length);
}

TEST_F(KadroWStringHelperTest, AFullLengthBeyond16BitsIsReportedAsTheLargest16BitValue)
{
    std::string const text(40000, 'q');
    WideBuffer buffer(64);
    SQLSMALLINT length = 0;
    bool truncated = false;
    H::ExtractWStringForODBCReturnValue(kadro_wstring(text), true, buffer.Data(), SQLSMALLINT(32), &length, nullptr,
                                        &truncated);
    EXPECT_TRUE(truncated);
    // 40000 does not fit a signed 16-bit length; it is capped at 32767 instead of wrapping to a
    // negative number (40000 - 65536 = -25536).
    EXPECT_EQ(32767, length);
    EXPECT_EQ(std::string(31, 'q'), buffer.Text());

    int32_t wide = 0;
    H::ExtractWStringForODBCReturnValue(kadro_wstring(text), false, nullptr, 0, &wide, nullptr, nullptr);
    EXPECT_EQ(80000, wide);
}

// DoExtract with a converter for iODBC's four-byte code units.
TEST_F(KadroWStringHelperTest, FourByteCodeUnitsAreCountedInBytesOrCharacters)
{
    // Restores the encoding on scope exit, even when the converter's constructor throws; the
    // static is shared with the other tests, which expect UTF-16LE.
    struct EncodingGuard
    {
        EncodingGuard() : m_saved(kadro_wstring::s_driverManagerEncoding)
        {
            kadro_wstring::s_driverManagerEncoding = ENC_UTF_32LE;
        }
        ~EncodingGuard() { kadro_wstring::s_driverManagerEncoding = m_saved; }
        EncodingType m_saved;
    };
    WideStringConverter wide;
    std::unique_ptr<ODBCStringConverter> converter;
    {
        EncodingGuard guard;
        // The guard ends right after this, so the cases below rely on the converter keeping the
        // encoding it was built under.
        converter.reset(new ODBCStringConverter(wide));
    }

    struct Case
    {
        bool inCharacters;
        int bufferLength;
        size_t writtenBytes; // text and terminator
        bool truncated;
    };
    // Capacity counts in whole four-byte units: 15 bytes hold three, so "ab" and a terminator, 12
    // bytes; 3 bytes hold none, so not even a terminator is written; 7 units or 28 bytes fit
    // "abcdef" exactly.
    Case const cases[] = {
        {true, 4, 16, true},   {true, 7, 28, false}, {false, 16, 16, true},
        {false, 15, 12, true}, {false, 3, 0, true},  {false, 28, 28, false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bufferLength << (c.inCharacters ? " characters" : " bytes"));
        std::vector<unsigned char> buffer(64, 0xAB);
        bool truncated = !c.truncated;
        H::DoExtract(converter.get(), kadro_wstring("abcdef"), c.inCharacters, buffer.data(), c.bufferLength, nullptr,
                     &truncated);
        EXPECT_EQ(c.truncated, truncated);
        for (size_t i = 0; i < buffer.size(); ++i)
        {
            // The last four written bytes are the terminator, for 16 bytes offsets 12 to 15.
            // Adding 4 to i avoids subtracting from an unsigned writtenBytes of 0, which would
            // wrap.
            if (i + 4 >= c.writtenBytes && i < c.writtenBytes)
            {
                EXPECT_EQ(0, buffer[i]) << "terminator byte " << i;
            }
            else if (i < c.writtenBytes)
            {
                // Little-endian UTF-32 puts an ASCII letter in the first byte of its unit: offset
                // 4 is 'b', offsets 5 to 7 are zero.
                unsigned char const expected = (0 == i % 4) ? static_cast<unsigned char>('a' + i / 4) : 0;
                EXPECT_EQ(expected, buffer[i]) << "byte " << i;
            }
            else
            {
                EXPECT_EQ(0xAB, buffer[i]) << "byte " << i << " past the output";
            }
        }
    }
}
