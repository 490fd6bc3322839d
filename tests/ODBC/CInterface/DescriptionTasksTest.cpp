// The wide SQLDescribeCol and SQLColAttribute tasks made as task objects: they write into their
// own buffers on the pool thread and hand the results over on the completing poll, cut to the
// poll's buffer with 01004 only when the poll's buffer is the smaller one.

#include "Tasks/DescriptionTasks.h"
#include "../DriverManagerWideText.h"

#include "CInterface/CInterfaceUtilities.h"
#include "Diagnostics/DiagManager.h"
#include "OdbcTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Bytes in one wide code unit. The helpers below use it to turn unit counts into byte offsets,
    // so they hold for whichever width the driver reports.
    int UnitSize()
    {
        return Kadro::ODBC::CInterfaceUtilities::WideUnitSize();
    }

    /// A NUL-terminated wide text as UTF-16.
    std::u16string ReadTerminated(void const* in_text)
    {
        int length = 0;
        unsigned char const* bytes = static_cast<unsigned char const*>(in_text);
        // The count includes the NUL: "amou" leaves length at 5 and an empty text at 1, hence the
        // length - 1 below. Without a NUL in the buffer the loop would run past its end.
        for (uint32_t value = 1; value; ++length)
        {
            // The copy fills only UnitSize() bytes, so the remaining bytes must be cleared or the
            // test for zero could miss the NUL.
            value = 0;
            std::memcpy(&value, bytes + length * UnitSize(), static_cast<size_t>(UnitSize()));
        }
        return ODBCTest::ReadWide(in_text, length - 1);
    }

    /// A statement whose column 1 is named "amount_due" (10 characters).
    struct StandInStatement
    {
        OdbcTest::FakeMessageSource messages;
        // Built from messages, so it has to stay declared after it: members are constructed in
        // declaration order.
        Kadro::ODBC::DiagManager diagnostics{messages, "", ""};
        std::u16string name = u"amount_due";
        int calls = 0;

        SQLRETURN SQLDescribeColW(SQLUSMALLINT, void* out_name, SQLSMALLINT in_bufferLength,
                                  SQLSMALLINT* out_nameLength, SQLSMALLINT* out_dataType, SQLULEN* out_columnSize,
                                  SQLSMALLINT* out_decimalDigits, SQLSMALLINT* out_nullable)
        {
            ++calls;
            // Here the buffer length is already in code units, while SQLColAttributeW gets bytes
            // and divides first.
            Write(out_name, in_bufferLength);
            *out_nameLength = static_cast<SQLSMALLINT>(name.size());
            *out_dataType = SQL_DECIMAL;
            *out_columnSize = 12;
            *out_decimalDigits = 2;
            *out_nullable = SQL_NULLABLE;
            // Plain success even when Write cut the name, and no record posted, so a warning seen
            // by a test does not come from this statement.
            return SQL_SUCCESS;
        }

        SQLRETURN SQLColAttributeW(SQLUSMALLINT, SQLUSMALLINT, SQLPOINTER out_value, SQLSMALLINT in_bufferLength,
                                   SQLSMALLINT* out_length, SQLLEN* out_numeric)
        {
            ++calls;
            Write(out_value, in_bufferLength / UnitSize());
            *out_length = static_cast<SQLSMALLINT>(name.size() * UnitSize());
            *out_numeric = 0;
            return SQL_SUCCESS;
        }

        void Write(void* out_buffer, int in_room)
        {
            if (!out_buffer || (in_room <= 0))
                return;
            // One unit is kept for the NUL. Room for 8 gives min(10, 7) = 7, so "amount_" and a
            // NUL are written; room for 1 gives the NUL alone. The check above keeps in_room - 1
            // from going negative before the cast.
            size_t const count = std::min(name.size(), static_cast<size_t>(in_room - 1));
            unsigned char* bytes = static_cast<unsigned char*>(out_buffer);
            for (size_t i = 0; i <= count; ++i)
            {
                uint32_t value = (i < count) ? name[i] : 0;
                std::memcpy(bytes + i * UnitSize(), &value, static_cast<size_t>(UnitSize()));
            }
        }
    };
}

namespace Kadro
{
    namespace ODBC
    {
        // Must come before the first use of a task with StandInStatement, since a template may not
        // be specialized after it has been implicitly instantiated.
        template <>
        struct HandleTraits<StandInStatement>
        {
            static constexpr bool IS_AVAILABLE = true;
            // The same object the tests query with HasWarning, so what a task posts through the
            // traits can be seen there.
            static DiagManager& GetDiagManager(StandInStatement& in_handle) { return in_handle.diagnostics; }
            static void StartEvent(EventHandlerHelper&, StandInStatement&) {}
            static Support::EncodingType GetAppCharEncoding(StandInStatement&) { return Support::ENC_UTF_8; }
        };
    }
}

using namespace Kadro::ODBC;

TEST(DescriptionTasks, WideDescribeColHandsItsOwnOutputsToThePoll)
{
    struct Case
    {
        SQLSMALLINT pollBuffer;
        SQLRETURN result;
        std::u16string name;
        bool warned;
    };
    // The task ran with room for 16 characters.
    Case const cases[] = {{16, SQL_SUCCESS, u"amount_due", false},
                          {20, SQL_SUCCESS, u"amount_due", false},
                          {5, SQL_SUCCESS_WITH_INFO, u"amou", true}};
    // A fresh statement for each case keeps the call count and the warnings of one case out of the
    // next.
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.pollBuffer);
        StandInStatement statement;
        // The 0xEE fill makes a write visible: the first byte of the name would replace it.
        std::vector<unsigned char> first(16 * UnitSize(), 0xEE);
        SQLSMALLINT length = 0;
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        SQLSMALLINT digits = 0;
        SQLSMALLINT nullable = 0;
        SQLDescribeColTask<true, StandInStatement>::TaskParameters parameters{
            1, reinterpret_cast<SQLWCHAR*>(first.data()), 16, &length, &type, &size, &digits, &nullable};
        SQLDescribeColTask<true, StandInStatement> task(statement, parameters);
        // Called directly, so the run is complete on return and no thread or waiting is involved.
        task.Run();
        EXPECT_EQ(1, statement.calls);
        EXPECT_EQ(0xEE, first[0]) << "the pool thread writes only into the task";
        EXPECT_EQ(0, length);

        std::vector<unsigned char> poll(static_cast<size_t>(c.pollBuffer + 1) * UnitSize(), 0xEE);
        // Only the name buffer and its length differ from the first parameters. The other outputs
        // are the same variables, so the values checked below arrive with GetResults.
        SQLDescribeColTask<true, StandInStatement>::TaskParameters pollParameters{
            1, reinterpret_cast<SQLWCHAR*>(poll.data()), c.pollBuffer, &length, &type, &size, &digits, &nullable};
        EXPECT_EQ(c.result, task.GetResults(pollParameters));
        EXPECT_EQ(c.name, ReadTerminated(poll.data()));
        // The full length, also in the case where only the 4 characters of "amou" fit beside the
        // NUL.
        EXPECT_EQ(10, length);
        EXPECT_EQ(SQL_DECIMAL, type);
        EXPECT_EQ(12u, size);
        EXPECT_EQ(2, digits);
        EXPECT_EQ(SQL_NULLABLE, nullable);
        EXPECT_EQ(c.warned, statement.diagnostics.HasWarning());
    }
}

TEST(DescriptionTasks, WideColAttributeHandsOverOnlyStringFields)
{
    StandInStatement statement;
    std::vector<unsigned char> first(8 * UnitSize(), 0xEE);
    // Starting at -1 tells an untouched output from the 0 that the statement reports as its
    // numeric value.
    SQLSMALLINT length = -1;
    SQLLEN numeric = -1;
    SQLColAttributeTask<true, StandInStatement>::TaskParameters parameters{
        1, SQL_DESC_NAME, first.data(), static_cast<SQLSMALLINT>(first.size()), &length, &numeric};
    SQLColAttributeTask<true, StandInStatement> task(statement, parameters);
    task.Run();
    EXPECT_EQ(0xEE, first[0]);
    EXPECT_EQ(-1, length);
    // The poll's buffer is as large as the one the task ran with, so handing over cuts nothing
    // more and the answer is success, although the name was already cut to 7 characters in the
    // run.
    EXPECT_EQ(SQL_SUCCESS, task.GetResults(parameters));
    EXPECT_EQ(u"amount_", ReadTerminated(first.data()));
    EXPECT_EQ(10 * UnitSize(), length) << "bytes";
    EXPECT_EQ(0, numeric);

    // A numeric field writes through the application's pointers at once.
    SQLColAttributeTask<true, StandInStatement>::TaskParameters numericParameters{1, SQL_DESC_TYPE, nullptr,
                                                                                  0, &length,       &numeric};
    SQLColAttributeTask<true, StandInStatement> numericTask(statement, numericParameters);
    // The string case left exactly the value expected below, so without this reset the check would
    // pass even if nothing were written.
    length = -1;
    // No GetResults follows: the length has to be there after the run alone. The statement ignores
    // the field identifier, so it reports the name's byte length for this field too.
    numericTask.Run();
    EXPECT_EQ(10 * UnitSize(), length);
}
