// The converter frame around a scripted functor: NULL handling, the target address and its room,
// the target length taken once from the metadata, and which posted result reaches the caller.

#include "SqlToCConvertersTestSupport.h"

#include <climits>
#include <stdexcept>

using namespace SqlToCConvTest;

namespace
{
    /// What the scripted functor does and what it was given.
    struct Script
    {
        // Posted to the listener in this order on each call, before the functor throws or writes.
        std::vector<const ConversionResult*> posts;
        // Number of 'x' bytes put into the target. The functor does not compare it with the room
        // it was given, so a test has to choose a count that fits its buffer.
        size_t written = 0;
        // The length handed back to the frame. It is independent of written, so a test can tell a
        // reported length from a count of bytes.
        int64_t reported = 0;
        bool fail = false;
        int calls = 0;
        const void* source = nullptr;
        // Starts at -1, which no real length has, so a value that was never recorded stands out.
        // entryLength does the same.
        int64_t sourceLength = -1;
        void* target = nullptr;
        int64_t entryLength = -1;
    };
    // The converter holds its own functor object, so the script and the recorded arguments pass
    // through this global. It keeps its contents from one conversion to the next within a test.
    Script s_script;

    template <TDWType T>
    struct ScriptedFunctor
    {
        static constexpr TDWType TARGET_TYPE = T;
        // The frame is expected to overwrite this. -7 cannot be a real length, so a functor that
        // was never given its target length would be noticed.
        int64_t m_targetLength = -7;
        // A UTF-32 code unit takes four bytes; the 3-byte and 4-byte wide buffers in
        // BufferBelowOneCodeUnitIsNotWritten are chosen around that width.
        EncodingType m_targetEncoding = ENC_UTF_32LE;

        void operator()(const void* in_source, int64_t in_sourceLength, void* io_target, int64_t& io_targetLength,
                        IConversionListener& io_listener)
        {
            // The arguments are recorded before anything is posted or thrown, so they can be
            // inspected after a failing call as well.
            ++s_script.calls;
            s_script.source = in_source;
            s_script.sourceLength = in_sourceLength;
            s_script.target = io_target;
            s_script.entryLength = io_targetLength;
            for (const ConversionResult* post : s_script.posts)
            {
                io_listener.Post(*post);
            }
            // Thrown after the posts but before the write and the length, so a failing call leaves
            // the target bytes and io_targetLength as they were.
            if (s_script.fail)
            {
                throw std::runtime_error("functor failed");
            }
            // A null target means the call only measures: nothing is written, but the length below
            // is still reported.
            if (nullptr != io_target)
            {
                std::memset(io_target, 'x', s_script.written);
            }
            io_targetLength = s_script.reported;
        }
    };

    /// A value whose length says 2^31 bytes; only its first bytes exist.
    class LongSqlData : public SqlData
    {
    public:
        // 0x80000000 is 2^31, one more than a signed 32-bit integer can hold, so passing it
        // through one would turn it negative.
        explicit LongSqlData(SqlTypeMetadata* in_metadata) : SqlData(in_metadata, 0x80000000u) {}
        void* GetBuffer() override { return m_bytes; }

    private:
        // Eight bytes are enough because the scripted functor records the source pointer without
        // reading through it. A functor that read the stated length would run far past the end.
        unsigned char m_bytes[8] = {};
    };

    class FrameTest : public Fixture
    {
    protected:
        void SetUp() override { s_script = Script(); }

        template <TDWType T = TDW_C_CHAR>
        std::unique_ptr<KdnSqlToCConverter<ScriptedFunctor<T>>> Scripted(SqlCData& in_target)
        {
            // Creates the converter directly instead of through Build, so the frame runs with the
            // scripted functor. The target's metadata is read here, so a test has to set its
            // length beforehand.
            return std::unique_ptr<KdnSqlToCConverter<ScriptedFunctor<T>>>(
                new KdnSqlToCConverter<ScriptedFunctor<T>>(SourceMetadata(TDW_SQL_VARCHAR), *in_target.GetMetadata()));
        }

        SqlData& Text() { return TextSource(TDW_SQL_VARCHAR, "abc"); }
    };
}

TEST_F(FrameTest, NullSourceOnlyMarksTheTargetNull)
{
    SqlCData& target = Target(TDW_C_CHAR, 8);
    auto converter = Scripted(target);
    SqlData& source = Text();
    source.SetNull(true);
    // 77 is a marker: still finding it after the conversion shows that a NULL source leaves the
    // length alone.
    target.SetConvertedLength(77);
    FencedBuffer buffer(8);
    target.SetDataPtr(buffer.Data());
    AutoPtr<ConversionResult> result = converter->Convert(source, target);
    EXPECT_TRUE(result.IsNull());
    EXPECT_TRUE(target.IsNull());
    EXPECT_EQ(77, target.GetConvertedLength());
    EXPECT_EQ(0, s_script.calls);
    EXPECT_TRUE(buffer.Untouched());

    // The next value is not null again.
    source.SetNull(false);
    // The same converter and target are used again, so the null mark from the first conversion has
    // to be cleared by the second.
    s_script.reported = 3;
    EXPECT_TRUE(converter->Convert(source, target).IsNull());
    EXPECT_FALSE(target.IsNull());
    EXPECT_EQ(3, target.GetConvertedLength());
    EXPECT_TRUE(buffer.CanariesIntact());
}

TEST_F(FrameTest, FunctorGetsTheValueAndTheTargetLengthTakenAtBuildTime)
{
    SqlCData& target = Target(TDW_C_CHAR, 10);
    auto converter = Scripted(target);
    // Raised after the build, so the two checks for 10 below fail if either the converter or its
    // functor reads the metadata later.
    target.GetMetadata()->SetOctetLength(100);
    EXPECT_EQ(10, converter->GetTargetLength());
    EXPECT_EQ(10, converter->GetFunctor().m_targetLength) << "the functor's copy is the converter's";

    SqlData& source = Text();
    s_script.written = 2;
    s_script.reported = 3;
    const Outcome outcome = ConvertInto(*converter, source, target, 10);
    EXPECT_EQ(source.GetBuffer(), s_script.source);
    EXPECT_EQ(3, s_script.sourceLength);
    // On entry the length argument carries the room in the target; on return it carries the length
    // of the value.
    EXPECT_EQ(10, s_script.entryLength);
    EXPECT_EQ(std::vector<unsigned char>({'x', 'x'}), outcome.m_bytes);
    EXPECT_EQ(3, outcome.m_length);
    EXPECT_TRUE(outcome.m_canariesIntact);
}

TEST_F(FrameTest, TargetAddressIsTheBufferPlusItsOffset)
{
    SqlCData& target = Target(TDW_C_CHAR, 4);
    auto converter = Scripted(target);
    // Twelve bytes are the offset of 8 plus the 4 bytes of room, so a write that ignored the
    // offset would disturb the first eight.
    FencedBuffer buffer(12);
    target.SetDataPtr(buffer.Data());
    target.SetOffset(8);
    s_script.written = 4;
    EXPECT_TRUE(converter->Convert(Text(), target).IsNull());
    EXPECT_EQ(buffer.Data() + 8, s_script.target);
    const std::vector<unsigned char> all = buffer.All();
    EXPECT_EQ(std::vector<unsigned char>(8, FILL), std::vector<unsigned char>(all.begin(), all.begin() + 8));
    EXPECT_EQ(std::vector<unsigned char>(4, 'x'), std::vector<unsigned char>(all.begin() + 8, all.end()));
    EXPECT_TRUE(buffer.CanariesIntact());
}

// No buffer, an offset without a buffer, or a caller that wants no write: the functor only
// measures, and nothing is reported for want of room.
TEST_F(FrameTest, WithoutABufferTheFunctorOnlyMeasures)
{
    SqlCData& target = Target(TDW_C_CHAR, 16);
    auto converter = Scripted(target);
    s_script.reported = 5;

    target.SetDataPtr(nullptr);
    target.SetOffset(0);
    EXPECT_TRUE(converter->Convert(Text(), target).IsNull());
    EXPECT_EQ(nullptr, s_script.target);

    // Adding 64 to a null pointer would give an address that no longer looks null, so the buffer
    // has to be checked before the offset is applied.
    target.SetOffset(64);
    EXPECT_TRUE(converter->Convert(Text(), target).IsNull());
    EXPECT_EQ(nullptr, s_script.target) << "an offset alone is no address";
    EXPECT_EQ(5, target.GetConvertedLength());

    FencedBuffer buffer(16);
    target.SetDataPtr(buffer.Data());
    target.SetOffset(0);
    target.SetWriteWanted(false);
    EXPECT_TRUE(converter->Convert(Text(), target).IsNull());
    EXPECT_EQ(nullptr, s_script.target);
    EXPECT_TRUE(buffer.Untouched());
    // The functor ran in all three cases: a missing or unwanted buffer skips the write, not the
    // measuring.
    EXPECT_EQ(3, s_script.calls);
}

// A buffer too small for one code unit is measured, never written, and reported as cut.
TEST_F(FrameTest, BufferBelowOneCodeUnitIsNotWritten)
{
    // One byte would be written if the functor received an address, so a wrong call shows in the
    // buffer as well as in the recorded pointer.
    s_script.written = 1;
    s_script.reported = 6;
    {
        SqlCData& target = Target(TDW_C_CHAR, 0);
        auto converter = Scripted(target);
        const Outcome outcome = ConvertInto(*converter, Text(), target, 0);
        EXPECT_EQ(nullptr, s_script.target);
        EXPECT_EQ("01004", outcome.m_state);
        EXPECT_EQ(6, outcome.m_length) << "the whole length";
        EXPECT_TRUE(outcome.m_canariesIntact);
    }
    {
        // A wide buffer needs a whole code unit of its encoding (UTF-32 here).
        SqlCData& target = Target(TDW_C_WCHAR, 3);
        auto converter = Scripted<TDW_C_WCHAR>(target);
        const Outcome outcome = ConvertInto(*converter, Text(), target, 3);
        EXPECT_EQ(nullptr, s_script.target);
        EXPECT_EQ("01004", outcome.m_state);
        EXPECT_TRUE(outcome.m_bytes.empty());
        EXPECT_TRUE(outcome.m_canariesIntact);

        SqlCData& four = Target(TDW_C_WCHAR, 4);
        auto roomy = Scripted<TDW_C_WCHAR>(four);
        // The script still reports 6 for 4 bytes of room, yet the state is empty. Once one code
        // unit fits, the frame leaves it to the functor to post a cut.
        EXPECT_EQ("", ConvertInto(*roomy, Text(), four, 4).m_state);
        EXPECT_NE(nullptr, s_script.target);
    }
    {
        // Bytes have no terminator: an empty value fits an empty buffer.
        SqlCData& target = Target(TDW_C_BINARY, 0);
        auto converter = Scripted<TDW_C_BINARY>(target);
        s_script.reported = 0;
        EXPECT_EQ("", ConvertInto(*converter, Text(), target, 0).m_state);
        s_script.reported = 2;
        EXPECT_EQ("01004", ConvertInto(*converter, Text(), target, 0).m_state);
    }
    {
        // An error the functor found while measuring stays the answer.
        SqlCData& target = Target(TDW_C_CHAR, 0);
        auto converter = Scripted(target);
        // The buffer has no room either, so the frame's own 01004 competes with this error and has
        // to lose.
        s_script.posts = {ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_INVALID)};
        EXPECT_EQ("22003", ConvertInto(*converter, Text(), target, 0).m_state);
    }
    {
        // Fixed-size C types have the size ODBC gives them: no room check.
        SqlCData& target = Target(TDW_C_GUID, 0);
        auto converter = Scripted<TDW_C_GUID>(target);
        // The posts of the previous block would otherwise be repeated here, since SetUp resets the
        // script once per test and not per block.
        s_script.posts.clear();
        // The metadata says 0 bytes while the real buffer has the 16 of a GUID, so the functor can
        // write although the stated length is below one unit.
        const Outcome outcome = ConvertInto(*converter, Text(), target, 16);
        EXPECT_NE(nullptr, s_script.target);
        EXPECT_EQ("", outcome.m_state);
    }
}

TEST_F(FrameTest, MostSevereResultReachesTheCaller)
{
    const ConversionResult* cut = ConversionResult::MAKE_STRING_TRUNCATION();
    const ConversionResult* fraction = ConversionResult::MAKE_FRACTIONAL_TRUNCATION(CONV_FRACTIONAL_ROUNDED_DOWN);
    const ConversionResult* range = ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_TOO_LARGE);
    const ConversionResult* overflow = ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(CONV_OVERFLOW_INVALID);
    struct Case
    {
        std::vector<const ConversionResult*> posts;
        std::string state;
    };
    const Case cases[] = {
        {{}, ""},
        {{cut}, "01004"},
        {{range, cut}, "22003"}, // a later warning never hides the error
        {{cut, range}, "22003"},
        {{fraction, cut}, "01004"}, // among warnings the last
        {{range, overflow}, "22015"},
        {{overflow, fraction, cut}, "22015"},
    };
    SqlCData& target = Target(TDW_C_CHAR, 8);
    auto converter = Scripted(target);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.state);
        s_script.posts = c.posts;
        EXPECT_EQ(c.state, ConvertInto(*converter, Text(), target, 8).m_state);
    }

    // The caller owns a new object each time; the shared constants stay.
    s_script.posts = {range};
    // Both calls post the same constant, so different addresses show that each caller receives a
    // separate copy.
    AutoPtr<ConversionResult> first = converter->Convert(Text(), target);
    AutoPtr<ConversionResult> second = converter->Convert(Text(), target);
    ASSERT_FALSE(first.IsNull());
    EXPECT_NE(range, first.Get());
    EXPECT_NE(first.Get(), second.Get());
    // Releasing the first result must not touch the constant behind it; the state read from range
    // afterwards checks this.
    first = AutoPtr<ConversionResult>();
    EXPECT_EQ(CONV_NUMERIC_OUT_OF_RANGE, range->GetConversionState());
}

TEST_F(FrameTest, FunctorFailurePassesOnAndKeepsTheOldLength)
{
    SqlCData& target = Target(TDW_C_CHAR, 8);
    auto converter = Scripted(target);
    target.SetConvertedLength(41);
    // The old null mark is set on purpose: it is cleared before the functor runs, while the length
    // is stored only after the functor returns. After a throw the target is therefore not null but
    // still has length 41.
    target.SetNull(true);
    s_script.posts = {ConversionResult::MAKE_STRING_TRUNCATION()};
    s_script.fail = true;
    FencedBuffer buffer(8);
    target.SetDataPtr(buffer.Data());
    EXPECT_THROW(converter->Convert(Text(), target), std::runtime_error);
    EXPECT_EQ(41, target.GetConvertedLength());
    EXPECT_FALSE(target.IsNull());
}

TEST_F(FrameTest, SourceLengthAbove2GiBStaysPositive)
{
    SqlCData& target = Target(TDW_C_CHAR, 8);
    auto converter = Scripted(target);
    LongSqlData source(&SourceMetadata(TDW_SQL_LONGVARCHAR));
    source.SetNull(false);
    // The outcome is ignored, as the test is about the source length the functor recorded.
    ConvertInto(*converter, source, target, 8);
    EXPECT_EQ(int64_t(0x80000000u), s_script.sourceLength);
}

// The target length: the fixed size for fixed-size C types, else the buffer's length, also for
// C GUID and for a C DEFAULT request, whatever default type the factory resolves it to.
TEST_F(FrameTest, TargetLengthFollowsTheFixedLengthFlag)
{
    // The metadata says 100 bytes in each case, so 100 in the second column means the buffer's
    // length was used and a smaller number means the type's fixed size.
    const std::pair<TDWType, int64_t> cases[] = {
        {TDW_C_BIT, 1},       {TDW_C_STINYINT, 1},        {TDW_C_SSHORT, 2},        {TDW_C_SLONG, 4},
        {TDW_C_FLOAT, 4},     {TDW_C_UBIGINT, 8},         {TDW_C_DOUBLE, 8},        {TDW_C_NUMERIC, 19},
        {TDW_C_TYPE_DATE, 6}, {TDW_C_TYPE_TIMESTAMP, 16}, {TDW_C_INTERVAL_DAY, 28}, {TDW_C_CHAR, 100},
        {TDW_C_WCHAR, 100},   {TDW_C_BINARY, 100},        {TDW_C_GUID, 100},        {TDW_C_DEFAULT, 100},
    };
    for (const std::pair<TDWType, int64_t>& c : cases)
    {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(c.second, SqlToCFrame::TargetLengthOf(*Target(c.first, 100).GetMetadata()));
    }

    SqlCData& target = Target(TDW_C_DEFAULT, 100);
    AutoPtr<ISqlToCConverter> converter = Build(SourceOf(TDW_SQL_SINTEGER, int32_t(1)), target);
    // The cast proves that the factory resolved C DEFAULT to C SLONG for this source. The length
    // is nevertheless 100 and not 4, because it comes from the C DEFAULT metadata.
    auto* slong = dynamic_cast<KdnSqlToCConverter<SqlToCFunctor<TDW_SQL_SINTEGER, TDW_C_SLONG>>*>(converter.Get());
    ASSERT_NE(nullptr, slong);
    EXPECT_EQ(100, slong->GetTargetLength());
}

TEST_F(FrameTest, SameValueTwiceGivesTheSameResult)
{
    // Five bytes hold "-123" and its terminator exactly. If the reported length of 4 replaced the
    // stored room after the first conversion, the second would have space for just "-12".
    SqlCData& target = Target(TDW_C_CHAR, 5);
    AutoPtr<ISqlToCConverter> converter = Build(SourceOf(TDW_SQL_SINTEGER, int32_t(-123)), target);
    SqlData& source = SourceOf(TDW_SQL_SINTEGER, int32_t(-123));
    const Outcome first = ConvertInto(*converter, source, target, 5);
    const Outcome second = ConvertInto(*converter, source, target, 5);
    EXPECT_EQ(std::vector<unsigned char>({'-', '1', '2', '3', 0}), first.m_bytes);
    EXPECT_EQ(first.m_bytes, second.m_bytes);
    EXPECT_EQ(4, first.m_length);
    EXPECT_EQ(first.m_length, second.m_length);
    EXPECT_EQ("", second.m_state);
}
