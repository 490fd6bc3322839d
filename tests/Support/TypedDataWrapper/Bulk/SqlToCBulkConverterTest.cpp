// The bulk converter's row loop around a probe functor: the order of the stores per row, the
// ODBC lengths, the strides, the row register, both segment kinds, custom and invalid kinds, and
// text buffers below one code unit.

#include "BulkTestSupport.h"

#include "Support/SupportException.h"
#include "Support/TypedDataWrapper/Bulk/SqlToCBulkConverter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

using namespace BulkTest;

namespace
{
    /// What the probe saw of one call.
    struct Call
    {
        // Null would mean that the functor was called for a NULL row, which the loop settles
        // without calling it.
        const void* m_source;
        int64_t m_sourceLength;
        void* m_target;
        // The target length as it stood when the call began, copied before the probe overwrites it
        // with its result.
        int64_t m_capacity;
    };

    /// Writes the first source byte into the first target byte, reports a length chosen by the
    /// test (the source length unless told otherwise), posts 22003 for a source of length 7.
    struct Probe
    {
        static constexpr TDWType TARGET_TYPE = TDW_C_SLONG;

        // Points at the fixture's vector and isn't owned. It must be set before the first row with
        // a value, because the call operator dereferences it unchecked.
        std::vector<Call>* m_calls = nullptr;
        // When set, m_negative is reported instead of the source length, so a test can feed the
        // loop lengths that no real source has.
        bool m_reportNegative = false;
        int64_t m_negative = -1;

        void operator()(const void* in_source, int64_t in_sourceLength, void* io_target, int64_t& io_targetLength,
                        IConversionListener& io_listener)
        {
            // Recorded first, because io_targetLength is both input and output: it holds the
            // capacity now and the reported length after the last statement.
            m_calls->push_back(Call{in_source, in_sourceLength, io_target, io_targetLength});
            // The source byte is read even for a length of 0, so a zero-length row still needs a
            // pointer to a readable byte. Without a target neither side is touched.
            if (nullptr != io_target)
            {
                *static_cast<unsigned char*>(io_target) = *static_cast<const unsigned char*>(in_source);
            }
            // Length 7 serves as a trigger: a test picks the row that posts a result by giving it
            // this length, and the row number seen by the listener can then be checked.
            if (7 == in_sourceLength)
            {
                io_listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_TOO_LARGE));
            }
            io_targetLength = m_reportNegative ? m_negative : in_sourceLength;
        }
    };

    // Ties one converter to one call log and one listener. The constructor body runs after the
    // members are built, so the address of m_calls is valid there although it is declared after
    // the converter.
    class BulkLoopTest : public ::testing::Test
    {
    protected:
        BulkLoopTest() { m_converter.GetFunctor().m_calls = &m_calls; }

        SqlToCBulkConverter<Probe> m_converter;
        std::vector<Call> m_calls;
        // Starting at 41 rather than 0 or 1 shows that the loop advances the register from where
        // it stands: row index r is row 41 + r.
        RecordingBulkListener m_listener{41};
    };

    // All letters differ, so the byte found in a target tells which offset it was read from.
    const unsigned char BYTES[] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};

    // The column points into BYTES without a copy. The offset plus the length must stay within its
    // 8 bytes, as in Value(7, 1), which ends exactly at the last one.
    DataLengthColumn Value(int64_t in_length, size_t in_at = 0)
    {
        return DataLengthColumn{BYTES + in_at, in_length};
    }

    // The length is what marks NULL. The null pointer makes a loop that calls the functor anyway
    // fail at once.
    DataLengthColumn Null()
    {
        return DataLengthColumn{nullptr, COLUMN_SEGMENT_NULL_LENGTH};
    }
}

TEST_F(BulkLoopTest, EachRowGetsTheCapacityFirstThenItsValueOrMinusOneForNull)
{
    // The rows have register values 41 to 44. The second is NULL and gets no call but still
    // counts, so the length 7 of the fourth row posts at 44, not 43.
    PairSegment segment({Value(3, 0), Null(), Value(0, 2), Value(7, 1)});
    Block block(4, 4);
    ASSERT_EQ(4u, m_converter.Convert(segment.m_segment, block.Buffer(), 4, block.Stride(), block.Lengths(),
                                      Block::LENGTH_STRIDE, m_listener));
    // The functor found the buffer length in its target length, for every row it was called for.
    ASSERT_EQ(3u, m_calls.size());
    for (size_t i = 0; i < m_calls.size(); ++i)
    {
        EXPECT_EQ(4, m_calls[i].m_capacity);
    }
    // The call log skips the NULL row, so from there on the call index runs one behind the row:
    // call 1 belongs to element 2 and call 2 to element 3.
    EXPECT_EQ(block.Element(0), m_calls[0].m_target);
    EXPECT_EQ(block.Element(2), m_calls[1].m_target);
    EXPECT_EQ(block.Element(3), m_calls[2].m_target);
    EXPECT_EQ(BYTES + 2, m_calls[1].m_source);
    EXPECT_EQ(3, block.LengthOf(0));
    EXPECT_EQ(-1, block.LengthOf(1));
    // An empty value reports 0 and stays distinct from the -1 of NULL.
    EXPECT_EQ(0, block.LengthOf(2));
    EXPECT_EQ(7, block.LengthOf(3));
    EXPECT_EQ(std::vector<unsigned char>{'a'}, block.Written(0));
    EXPECT_TRUE(block.Written(1).empty()) << "a NULL row's element is not touched";
    EXPECT_EQ(std::vector<unsigned char>{'b'}, block.Written(3));
    EXPECT_TRUE(block.CanariesIntact());
    // The result of the fourth row carries that row's number; the register ends past the segment.
    EXPECT_EQ((std::vector<Posted>{{44, CONV_NUMERIC_OUT_OF_RANGE}}), m_listener.m_posted);
    EXPECT_EQ(45u, m_listener.m_register);
}

TEST_F(BulkLoopTest, AnEmptySegmentTouchesNothing)
{
    PairSegment segment({});
    Block block(1, 4);
    EXPECT_EQ(0u, m_converter.Convert(segment.m_segment, block.Buffer(), 4, block.Stride(), block.Lengths(),
                                      Block::LENGTH_STRIDE, m_listener));
    // The 8 bytes are the row's length cell. With no rows, not even the capacity may be stored
    // there.
    EXPECT_EQ(std::vector<unsigned char>(8, FILL), std::vector<unsigned char>(block.Cell(0), block.Cell(0) + 8));
    EXPECT_EQ(41u, m_listener.m_register);
    EXPECT_TRUE(m_calls.empty());
}

TEST_F(BulkLoopTest, AllNullRowsGiveMinusOneAndAdvanceTheRegister)
{
    PairSegment segment({Null(), Null(), Null()});
    Block block(3, 4);
    EXPECT_EQ(3u, m_converter.Convert(segment.m_segment, block.Buffer(), 4, block.Stride(), block.Lengths(),
                                      Block::LENGTH_STRIDE, m_listener));
    for (size_t r = 0; r < 3; ++r)
    {
        EXPECT_EQ(-1, block.LengthOf(r));
        EXPECT_TRUE(block.Written(r).empty());
    }
    // No call was made, yet the register moves from 41 to 44: the loop advances it, not the
    // functor.
    EXPECT_TRUE(m_calls.empty());
    EXPECT_EQ(44u, m_listener.m_register);
    EXPECT_TRUE(block.CanariesIntact());
}

TEST_F(BulkLoopTest, ANullBufferStaysNullForEveryRow)
{
    PairSegment segment({Value(2), Null(), Value(5)});
    Block block(3, 4);
    // The stride of 100 is deliberate. Stepping a null pointer by it would hand row 2 the address
    // 200, which the functor would take for a real buffer.
    m_converter.Convert(segment.m_segment, nullptr, 4, 100, block.Lengths(), Block::LENGTH_STRIDE, m_listener);
    ASSERT_EQ(2u, m_calls.size());
    EXPECT_EQ(nullptr, m_calls[0].m_target);
    EXPECT_EQ(nullptr, m_calls[1].m_target);
    // Lengths are still reported without a data buffer, which lets a caller measure values before
    // it allocates.
    EXPECT_EQ(2, block.LengthOf(0));
    EXPECT_EQ(-1, block.LengthOf(1));
    EXPECT_EQ(5, block.LengthOf(2));
}

TEST_F(BulkLoopTest, EveryNegativeLengthBecomesNoTotal)
{
    // A functor's -1 must not pass through, since the application would read it as NULL. INT64_MIN
    // gives -4 here too, unlike in cells filled by a custom conversion, where it gives -1.
    for (int64_t negative : {int64_t(-1), int64_t(-2), int64_t(-4), int64_t(-1000), INT64_MIN + 1, INT64_MIN})
    {
        SCOPED_TRACE(std::to_string(negative));
        m_converter.GetFunctor().m_reportNegative = true;
        m_converter.GetFunctor().m_negative = negative;
        PairSegment segment({Value(1)});
        Block block(1, 4);
        m_converter.Convert(segment.m_segment, block.Buffer(), 4, block.Stride(), block.Lengths(), Block::LENGTH_STRIDE,
                            m_listener);
        EXPECT_EQ(-4, block.LengthOf(0));
    }
}

TEST_F(BulkLoopTest, ALengthStrideOfZeroLeavesTheLastRowsLength)
{
    PairSegment segment({Value(2), Value(6), Null()});
    // 99 is neither of the expected results, so a cell that was never written would show.
    int64_t cell = 99;
    Block block(3, 4);
    m_converter.Convert(segment.m_segment, block.Buffer(), 4, block.Stride(), &cell, 0, m_listener);
    EXPECT_EQ(-1, cell);
    m_calls.clear();
    // The order is reversed, with NULL first and a value last, so that neither kind of row can be
    // the one that simply sticks in the shared cell.
    PairSegment second({Null(), Value(6)});
    m_converter.Convert(second.m_segment, block.Buffer(), 4, block.Stride(), &cell, 0, m_listener);
    EXPECT_EQ(6, cell);
}

TEST_F(BulkLoopTest, FixedRowSegmentsAreReadAtTheirStrides)
{
    // Three rows of 3 bytes at a stride of 5; their lengths at a stride of 16 bytes.
    const unsigned char data[] = {'p', 0, 0, 9, 9, 'q', 0, 0, 9, 9, 'r', 0, 0};
    // The stride of 16 bytes spans two entries, so row r has its length at lengths[2 * r]. A
    // reader stepping by 8 bytes would pick up a -77.
    int64_t lengths[6] = {3, -77, COLUMN_SEGMENT_NULL_LENGTH, -77, 7, -77};
    FixedRowSizeColumnSegment segment;
    segment.m_kind = AbstractColumnSegment::FIXED_ROW_SIZE;
    segment.m_rowCount = 3;
    segment.m_data = data;
    // Row r starts at data + 5 * r, and the nines are padding. The last row has no padding after
    // it: the array ends at 2 * 5 + 3 = 13 bytes.
    segment.m_dataStride = 5;
    segment.m_lengths = lengths;
    segment.m_lengthStride = 16;
    Block block(3, 2);
    EXPECT_EQ(3u, m_converter.Convert(segment, block.Buffer(), 2, block.Stride(), block.Lengths(), Block::LENGTH_STRIDE,
                                      m_listener));
    // Row 1 is NULL by its length alone, although its data byte 'q' is present. The second call is
    // therefore row 2, at data + 10.
    ASSERT_EQ(2u, m_calls.size());
    EXPECT_EQ(data, m_calls[0].m_source);
    EXPECT_EQ(data + 10, m_calls[1].m_source);
    EXPECT_EQ(3, block.LengthOf(0));
    EXPECT_EQ(-1, block.LengthOf(1));
    EXPECT_EQ(7, block.LengthOf(2));
    EXPECT_EQ(std::vector<unsigned char>{'r'}, block.Written(2));
    EXPECT_EQ((std::vector<Posted>{{43, CONV_NUMERIC_OUT_OF_RANGE}}), m_listener.m_posted);
    EXPECT_TRUE(block.CanariesIntact());
}

TEST_F(BulkLoopTest, InvalidKindsThrowBeforeAnythingIsWritten)
{
    // 0x7FFF is the last value below the custom range, which starts at 0x8000 in the next test.
    for (uint32_t kind : {0u, 3u, 0x7FFFu})
    {
        SCOPED_TRACE(kind);
        PairSegment segment({Value(1)});
        // The kind alone is changed. The rows stay valid, so the exception can come from nothing
        // but the kind.
        segment.m_segment.m_kind = kind;
        Block block(1, 4);
        EXPECT_THROW(m_converter.Convert(segment.m_segment, block.Buffer(), 4, block.Stride(), block.Lengths(),
                                         Block::LENGTH_STRIDE, m_listener),
                     InvalidArgumentException);
        EXPECT_TRUE(block.Written(0).empty());
        EXPECT_EQ(std::vector<unsigned char>(8, FILL), std::vector<unsigned char>(block.Cell(0), block.Cell(0) + 8));
        EXPECT_EQ(41u, m_listener.m_register);
    }
}

TEST_F(BulkLoopTest, CustomKindsReachConvertCustomWhichRefusesThemByDefault)
{
    // Both ends of the custom range. The exception type tells the cases apart: an invalid kind is
    // a bad argument, a custom kind without an override an unsupported operation.
    for (uint32_t kind : {0x8000u, 0xFFFFFFFFu})
    {
        SCOPED_TRACE(kind);
        PairSegment segment({Value(1)});
        segment.m_segment.m_kind = kind;
        Block block(1, 4);
        EXPECT_THROW(m_converter.Convert(segment.m_segment, block.Buffer(), 4, block.Stride(), block.Lengths(),
                                         Block::LENGTH_STRIDE, m_listener),
                     InvalidOperationException);
        EXPECT_EQ(41u, m_listener.m_register);
    }
}

namespace
{
    /// A converter of custom segments that writes a fixed set of raw lengths.
    class CustomLengths : public SqlToCBulkConverter<Probe>
    {
    public:
        // One raw length per row. Its size, not the segment's row count, decides how many cells
        // are filled.
        std::vector<int64_t> m_raw;

        // Fills length cells and leaves the data buffer and the listener alone. The functor is
        // never called, so its m_calls may stay null here.
        uint64_t ConvertCustom(const AbstractColumnSegment&, void*, int64_t, int64_t, int64_t* io_lengths,
                               int64_t in_lengthStride, IBulkConversionListener&) override
        {
            unsigned char* cell = reinterpret_cast<unsigned char*>(io_lengths);
            for (int64_t raw : m_raw)
            {
                // The stride counts bytes, so the cell is stepped as a byte pointer and stored by
                // memcpy, which needs no alignment.
                std::memcpy(cell, &raw, sizeof(raw));
                cell += in_lengthStride;
            }
            // Convert rewrites this many cells as ODBC lengths and returns the same count.
            return m_raw.size();
        }
    };
}

// INT64_MIN becomes -1 for NULL, the next few values up to INT64_MIN + 5 pass unchanged, higher
// negative values become -4, and lengths from 0 up are kept. The cases sit on both sides of each
// border.
TEST(BulkCustomKindTest, TheCellsACustomConversionFilledAreMadeODBCLengths)
{
    // raw length, ODBC length
    const std::vector<std::pair<int64_t, int64_t>> cases = {
        {INT64_MIN, -1},
        {INT64_MIN + 1, INT64_MIN + 1},
        {INT64_MIN + 5, INT64_MIN + 5},
        {INT64_MIN + 6, -4},
        {-1, -4},
        {-4, -4},
        {0, 0},
        {12, 12},
    };
    CustomLengths converter;
    for (const auto& c : cases)
    {
        converter.m_raw.push_back(c.first);
    }
    // The row count of 99 is wrong on purpose: a rewrite driven by it would run far past the 9
    // cells of the block.
    AbstractColumnSegment segment{0x8001u, 99};
    // One cell more than there are cases. It must keep its fill bytes, which shows that the
    // rewrite stops at the returned count.
    Block block(cases.size() + 1, 4);
    RecordingBulkListener listener(5);
    EXPECT_EQ(cases.size(), converter.Convert(segment, block.Buffer(), 4, block.Stride(), block.Lengths(),
                                              Block::LENGTH_STRIDE, listener));
    for (size_t i = 0; i < cases.size(); ++i)
    {
        EXPECT_EQ(cases[i].second, block.LengthOf(i)) << "raw " << cases[i].first;
    }
    EXPECT_EQ(std::vector<unsigned char>(8, FILL),
              std::vector<unsigned char>(block.Cell(cases.size()), block.Cell(cases.size()) + 8));
    // For custom segments Convert leaves the register alone; advancing it is up to the override.
    EXPECT_EQ(5u, listener.m_register);
    EXPECT_TRUE(converter.UsesODBCConventionsForOutputLengths());
}

TEST(BulkTextCopyTest, ElementsBelowOneCodeUnitAreNeverWrittenAndReportTheWholeLength)
{
    // Bytes as UTF-16 hexadecimal text into elements of one byte: not even a terminator fits.
    // Left to itself the functor would zero the byte; the loop measures instead.
    SqlToCBulkConverter<SqlToCFunctor<TDW_SQL_VARBINARY, TDW_C_WCHAR>> converter;
    converter.GetFunctor().m_targetEncoding = ENC_UTF_16LE;
    converter.GetFunctor().m_targetLength = 1;
    const unsigned char bytes[] = {0xAB, 0x01};
    PairSegment segment({DataLengthColumn{bytes, 2}, DataLengthColumn{nullptr, COLUMN_SEGMENT_NULL_LENGTH},
                         DataLengthColumn{bytes, 0}});
    Block block(3, 1);
    // Starting at 1 makes the posted numbers equal the 1-based rows: 1 and 3, with the NULL row 2
    // posting nothing.
    RecordingBulkListener listener(1);
    converter.Convert(segment.m_segment, block.Buffer(), 1, block.Stride(), block.Lengths(), Block::LENGTH_STRIDE,
                      listener);
    for (size_t r = 0; r < 3; ++r)
    {
        EXPECT_EQ(std::vector<unsigned char>{FILL}, block.All(r)) << r;
    }
    EXPECT_EQ(8, block.LengthOf(0)) << "four hexadecimal digits of two bytes each";
    EXPECT_EQ(-1, block.LengthOf(1));
    EXPECT_EQ(0, block.LengthOf(2));
    // Even an empty value is cut: its terminator does not fit.
    EXPECT_EQ((std::vector<Posted>{{1, CONV_STRING_TRUNCATION}, {3, CONV_STRING_TRUNCATION}}), listener.m_posted);
    EXPECT_TRUE(block.CanariesIntact());
}

TEST(BulkTextCopyTest, ACopyIntoElementsBelowOneCodeUnitWritesNothingAndReportsTheWholeLength)
{
    SqlToCBulkConverter<CharToCharIdentEncCvtFunctor<2>> converter;
    // The functor holds the element size itself, so it is set to the same value that Convert gets
    // as its buffer length.
    converter.GetFunctor().m_targetLength = 1;
    const unsigned char text[] = {'h', 0, 'i', 0};
    PairSegment segment({DataLengthColumn{text, 4}, DataLengthColumn{text, 0}});
    Block block(2, 1);
    RecordingBulkListener listener(1);
    converter.Convert(segment.m_segment, block.Buffer(), 1, block.Stride(), block.Lengths(), Block::LENGTH_STRIDE,
                      listener);
    EXPECT_TRUE(block.Written(0).empty());
    EXPECT_TRUE(block.Written(1).empty());
    // The whole source length in bytes, as if the element had been large enough, so the caller can
    // tell how much to allocate.
    EXPECT_EQ(4, block.LengthOf(0));
    EXPECT_EQ(0, block.LengthOf(1));
    EXPECT_EQ((std::vector<Posted>{{1, CONV_STRING_TRUNCATION}, {2, CONV_STRING_TRUNCATION}}), listener.m_posted);
    EXPECT_TRUE(block.CanariesIntact());
}

TEST(BulkTextCopyTest, CopiesCutAtWholeCodeUnitsAndTerminate)
{
    // Elements of 10 bytes, values of 2-byte code units; the stride leaves canaries between.
    SqlToCBulkConverter<CharToCharIdentEncCvtFunctor<2>> converter;
    converter.GetFunctor().m_targetLength = 10;
    const unsigned char text[10] = {'a', 0, 'b', 0, 'c', 0, 'd', 0, 'e', 0};
    // Ten bytes hold four code units and a terminator. The 8-byte value just fits; the 10-byte
    // value would fill the element without a terminator, so it is cut to 8 bytes yet reports 10.
    PairSegment segment({DataLengthColumn{text, 8}, DataLengthColumn{text, 10}, DataLengthColumn{text, 0}});
    Block block(3, 10);
    RecordingBulkListener listener(1);
    converter.Convert(segment.m_segment, block.Buffer(), 10, block.Stride(), block.Lengths(), Block::LENGTH_STRIDE,
                      listener);
    // Rows 0 and 1 end up with the same bytes. The reported length and the posted truncation are
    // what tell the cut value from the whole one.
    EXPECT_EQ((std::vector<unsigned char>{'a', 0, 'b', 0, 'c', 0, 'd', 0, 0, 0}), block.All(0));
    EXPECT_EQ((std::vector<unsigned char>{'a', 0, 'b', 0, 'c', 0, 'd', 0, 0, 0}), block.All(1));
    EXPECT_EQ(8, block.LengthOf(0));
    EXPECT_EQ(10, block.LengthOf(1));
    EXPECT_EQ(0, block.LengthOf(2));
    // Two bytes are compared because an empty value owes no more than its terminator; the rest of
    // the element is left unchecked.
    EXPECT_EQ((std::vector<unsigned char>{0, 0}), std::vector<unsigned char>(block.Element(2), block.Element(2) + 2));
    EXPECT_EQ((std::vector<Posted>{{2, CONV_STRING_TRUNCATION}}), listener.m_posted);
    EXPECT_TRUE(block.CanariesIntact());
}
