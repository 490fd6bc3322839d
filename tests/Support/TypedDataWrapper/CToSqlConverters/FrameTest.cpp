/*
 * Runs KdnCToSqlConverter with a functor whose behaviour each test scripts, so that what is
 * checked is the converter's own work around the functor: null handling, sizing the target,
 * picking one result and passing exceptions on. A test fills s_script, calls Run, and then reads
 * the state text, the lengths the target recorded and what the functor noted in s_script. That
 * object is the only channel to the functor, because the converter is given just the functor's
 * type and the two metadata objects. It is reset before each test but not between the rows of a
 * table.
 */
#include "ConvertersTestSupport.h"

#include "Support/SupportException.h"

#include <climits>
#include <stdexcept>

using namespace Kadro::Support;
using namespace CToSqlConvTest;

namespace
{
    ::testing::Environment* const s_platform = ::testing::AddGlobalTestEnvironment(new CToSqlTest::PlatformEnvironment);

    /// A functor that does what the test scripts: posts, writes and reports a length.
    struct Script
    {
        // Zero means no cap: a source of 10 bytes is then declared as 10, while a capacity of 6
        // declares 6.
        uint64_t columnCapacity = 0;
        std::vector<const ConversionResult*> posts;
        int64_t written = 0;
        int64_t reported = 0;
        // When false, the functor reports the scripted length instead of the count it wrote, so a
        // test can feed the converter a length that does not match the data.
        bool reportWritten = true;
        bool fail = false;
        bool called = false;
        // The length passed in to the functor. A declared length is not negative, so -1 shows that
        // no call took place.
        int64_t room = -1;
    };
    Script s_script;

    struct ScriptedFunctor
    {
        static constexpr TDWType TARGET = TDW_SQL_VARCHAR;
        static constexpr CToSqlLengthRule LENGTH_RULE = CToSqlLengthRule::SOURCE_BOUNDED;

        ScriptedFunctor(const SqlCTypeMetadata&, const SqlTypeMetadata&) {}
        uint64_t GetColumnCapacity() const { return s_script.columnCapacity; }

        // The order matters to the tests: the call and the room are noted first, results are
        // posted next, and a scripted failure comes before the target or its length is touched.
        void operator()(const void*, int64_t, void* io_target, int64_t& io_targetLength,
                        IConversionListener& in_listener)
        {
            s_script.called = true;
            s_script.room = io_targetLength;
            for (const ConversionResult* post : s_script.posts)
            {
                in_listener.Post(*post);
            }
            if (s_script.fail)
            {
                throw std::runtime_error("functor failed");
            }
            // The script must keep the written count within the room the target was given, since
            // nothing here limits it.
            std::memset(io_target, 'x', static_cast<size_t>(s_script.written));
            io_targetLength = s_script.reportWritten ? s_script.written : s_script.reported;
        }
    };

    class FrameTest : public ConvertersFixture
    {
    protected:
        // The script is shared by the whole file, so without this reset a failure or post scripted
        // by one test would carry over into the next.
        void SetUp() override { s_script = Script(); }

        /// Converts a source of in_length bytes (only the first 64 exist) through the scripted functor.
        std::string Run(GuardedSqlData& io_target, int64_t in_length, bool in_null = false)
        {
            SqlCData& source = CValue(TDW_C_CHAR, std::string(64, 'a'));
            // Sets only the claimed length; the buffer keeps its 64 bytes, which lets a test claim
            // a negative length or one of several GiB.
            source.SetLength(in_length);
            source.SetNull(in_null);
            KdnCToSqlConverter<ScriptedFunctor> converter(*source.GetMetadata(), *io_target.GetMetadata());
            AutoPtr<ConversionResult> result = converter.Convert(source, io_target);
            // The fixture takes ownership, so the result outlives this call and a test can still
            // compare its address.
            m_result.reset(result.Detach());
            return CToSqlTest::StateOf(m_result.get());
        }

        std::unique_ptr<ConversionResult> m_result;
    };
}

TEST_F(FrameTest, ANullSourceLeavesEverythingButTheNullFlag)
{
    GuardedSqlData& target = Guarded(TDW_SQL_VARCHAR, 10);
    target.SetLength(7);
    target.SetConvertedLength(3);
    EXPECT_EQ("", Run(target, 5, true));
    EXPECT_TRUE(target.IsNull());
    EXPECT_FALSE(s_script.called);
    EXPECT_EQ(7u, target.GetLength());
    EXPECT_EQ(3, target.GetConvertedLength());
    // The one recorded call is the test's own SetLength(7); the null conversion added none.
    EXPECT_EQ(1u, target.GetSetLengths().size());
    // The next value clears the flag again.
    s_script.written = 5;
    EXPECT_EQ("", Run(target, 5));
    EXPECT_FALSE(target.IsNull());
}

TEST_F(FrameTest, TheTargetIsDeclaredThenShrunkToWhatWasWritten)
{
    struct Case
    {
        int64_t sourceLength;
        uint64_t capacity;
        int64_t written;
        std::vector<uint32_t> setLengths;
        int64_t converted;
    };
    const Case cases[] = {
        {10, 0, 4, {10, 4}, 4}, // fewer bytes than declared: shrunk
        {10, 0, 10, {10}, 10},  // exactly the declared length: no second call
        {10, 6, 6, {6}, 6},     // capped by the column
        {0, 0, 0, {0}, 0},      // an empty value: declared 0 once
        {-3, 0, 0, {0}, 0},     // a negative source length declares nothing
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sourceLength << " bytes, capacity " << c.capacity);
        // Set for every row because the script keeps its values from the row before.
        s_script.columnCapacity = c.capacity;
        s_script.written = c.written;
        GuardedSqlData& target = Guarded(TDW_SQL_VARCHAR, 10);
        EXPECT_EQ("", Run(target, c.sourceLength));
        EXPECT_EQ(c.setLengths, target.GetSetLengths());
        EXPECT_EQ(c.converted, target.GetConvertedLength());
        // The first declared length is also the length the functor receives, for example 6 for a
        // 10-byte source under a capacity of 6.
        EXPECT_EQ(c.setLengths.front(), s_script.room);
        EXPECT_TRUE(target.GuardsIntact());
    }
}

TEST_F(FrameTest, ReportedLengthsAreNormalisedAndNeverExceedTheRoom)
{
    // A negative report counts by its magnitude and is then capped at the room: -5 gives 5, and -9
    // gives 9, cut to 8. INT64_MIN and INT64_MIN + 5 give 0 instead, while INT64_MIN + 6 is
    // treated like other negatives and ends at 8.
    struct Case
    {
        int64_t reported;
        int64_t converted;
    };
    const Case cases[] = {
        {5, 5},
        {-5, 5},
        {INT64_MIN, 0},
        {INT64_MIN + 5, 0},
        // The room is 8: a length beyond it is never claimed, whatever a formatter counted.
        {INT64_MIN + 6, 8},
        {-9, 8},
        {100, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reported);
        s_script.reportWritten = false;
        s_script.reported = c.reported;
        GuardedSqlData& target = Guarded(TDW_SQL_VARCHAR, 10);
        Run(target, 8);
        EXPECT_EQ(c.converted, target.GetConvertedLength());
        EXPECT_LE(target.GetConvertedLength(), static_cast<int64_t>(target.GetLength()) + 0);
    }
}

TEST_F(FrameTest, TheMostSevereOfSeveralResultsIsReturned)
{
    const ConversionResult* warning = ConversionResult::MAKE_STRING_TRUNCATION();
    const ConversionResult* fraction = ConversionResult::MAKE_FRACTIONAL_TRUNCATION(CONV_FRACTIONAL_ROUNDED_DOWN);
    const ConversionResult* tooLarge = ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_TOO_LARGE);
    const ConversionResult* overflow = ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(CONV_OVERFLOW_INVALID);
    struct Case
    {
        std::vector<const ConversionResult*> posts;
        std::string state;
    };
    // Of two warnings, the row expects the later one, 01S07 after 01004.
    const Case cases[] = {
        {{}, ""},
        {{warning}, "01004"},
        {{warning, tooLarge}, "22003"},
        {{tooLarge, warning}, "22003"}, // a later warning never hides an error
        {{tooLarge, fraction, warning}, "22003"},
        {{tooLarge, overflow}, "22015"}, // among errors the last wins
        {{warning, fraction}, "01S07"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.state);
        s_script.posts = c.posts;
        GuardedSqlData& target = Guarded(TDW_SQL_VARCHAR, 10);
        EXPECT_EQ(c.state, Run(target, 4));
        if (!c.posts.empty())
        {
            // An owned copy, never one of the shared results.
            for (const ConversionResult* post : c.posts)
            {
                EXPECT_NE(post, m_result.get());
            }
        }
    }
}

TEST_F(FrameTest, AValueNoSqlValueCanHoldIsRefusedBeforeAnythingIsSizedOrRead)
{
    // 4 GiB + 10 bytes claimed over a 64-byte buffer: nothing may be read or allocated for it.
    GuardedSqlData& target = Guarded(TDW_SQL_VARCHAR, 10);
    // Cut to 32 bits this length would read as 10 and fit the column, so the check has to see the
    // full 64-bit value.
    EXPECT_EQ("22001", Run(target, (int64_t(1) << 32) + 10));
    EXPECT_FALSE(s_script.called);
    EXPECT_TRUE(target.GetSetLengths().empty());
    EXPECT_EQ(0, target.GetConvertedLength());
    EXPECT_FALSE(target.IsNull());
    // With a column capacity it is declared at the capacity and the functor decides.
    s_script.columnCapacity = 6;
    s_script.written = 6;
    EXPECT_EQ("", Run(target, (int64_t(1) << 32) + 10));
    EXPECT_EQ(6, s_script.room);
}

TEST_F(FrameTest, AnAttachedTargetRefusesToBeSizedAndNothingIsWritten)
{
    SqlTypeMetadata& metadata = SqlMetadata(TDW_SQL_VARCHAR, 10, -1, -1, TDW_BUFFER_ATTACHED);
    SqlVarLengthAttachedType target(&metadata);
    unsigned char buffer[10] = {};
    target.AttachBuffer(buffer, sizeof(buffer));
    // Starts as null so that the last check can show the flag is cleared before sizing throws.
    target.SetNull(true);
    SqlCData& source = CValue(TDW_C_CHAR, "abc");
    KdnCToSqlConverter<ScriptedFunctor> converter(*source.GetMetadata(), metadata);
    EXPECT_THROW(converter.Convert(source, target), InvalidOperationException);
    EXPECT_FALSE(s_script.called);
    EXPECT_FALSE(target.IsNull());
}

TEST_F(FrameTest, AFailingFunctorPassesItsExceptionAndLeaksNothing)
{
    s_script.fail = true;
    // Posted before the throw, so the exception passes through the converter while a result is
    // already pending.
    s_script.posts = {ConversionResult::MAKE_STRING_TRUNCATION()};
    GuardedSqlData& target = Guarded(TDW_SQL_VARCHAR, 10);
    target.SetConvertedLength(-1);
    EXPECT_THROW(Run(target, 4), std::runtime_error);
    // The length declared before the call stays at 4, as the shrinking step after the functor is
    // not reached; the converted length keeps its earlier -1 for the same reason.
    EXPECT_EQ(4u, target.GetLength());
    EXPECT_EQ(-1, target.GetConvertedLength());
}
