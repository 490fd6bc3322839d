// Every source family into C CHAR, C WCHAR (UTF-16 and UTF-32) and C BINARY over buffers of
// 0, 1, 2, n-1, n and n+1 bytes (n: what the whole value needs), each fenced by canaries: nothing
// is written outside the buffer, a buffer below one code unit is never written, a value that fits
// arrives whole, and a value that does not is refused untouched or cut at whole code units and
// terminated.

#include "SqlToCConvertersTestSupport.h"

#include <algorithm>
#include <functional>
#include <set>

using namespace SqlToCConvTest;

namespace
{
    /// One sample of a source family.
    struct Sample
    {
        std::string m_name;
        // Called once for each buffer size, so every conversion starts from a source made anew
        // through the fixture rather than one an earlier size has used.
        std::function<SqlData&(Fixture&)> m_make;
        std::string m_text;                  ///< its text in C CHAR and C WCHAR
        // For byte samples this is the entire value and is compared in full. For images only these
        // leading bytes are compared, so a list may stop before the end of the structure.
        std::vector<unsigned char> m_binary; ///< the meaningful front of its C BINARY form
        // For an image this is the threshold between refused and copied, and may exceed the number
        // of bytes listed above: INTERVAL DAY lists 5 of its 8.
        size_t m_binarySize;                 ///< its C BINARY size
        bool m_isBytes;                      ///< C BINARY copies bytes (cut to fit) rather than an image
    };

    // Selects the target type, its encoding and its code unit: one byte for CHAR and BINARY, two
    // for WCHAR16, four for WCHAR32.
    enum class Kind
    {
        CHAR,
        WCHAR16,
        WCHAR32,
        BINARY
    };

    // The sample makers are free functions outside the class, so they can use the fixture's
    // helpers only through the public using-declarations below.
    class BufferLengthSweepTest : public Fixture
    {
    public:
        // The fixture's helpers, for the samples' makers.
        using Fixture::Source;
        using Fixture::TextSource;
        using Fixture::ValueSource;

    protected:
        void Sweep(const Sample& in_sample, Kind in_kind);
    };

    // Takes the bytes by value, so the caller's unterminated copy stays usable for prefix
    // comparisons.
    std::vector<unsigned char> Terminated(std::vector<unsigned char> in_bytes, size_t in_unit)
    {
        in_bytes.insert(in_bytes.end(), in_unit, 0);
        return in_bytes;
    }

    // Runs one sample through every buffer size and sorts each outcome into one branch, in this
    // order: image, below one unit, whole fit, refused, cut. The order matters, as each later
    // branch relies on the earlier ones having ruled their sizes out.
    void BufferLengthSweepTest::Sweep(const Sample& in_sample, Kind in_kind)
    {
        const EncodingType encoding = (Kind::WCHAR16 == in_kind)   ? ENC_UTF_16LE
                                      : (Kind::WCHAR32 == in_kind) ? ENC_UTF_32LE
                                                                   : ENC_UTF_8;
        const TDWType targetType = (Kind::CHAR == in_kind)     ? TDW_C_CHAR
                                   : (Kind::BINARY == in_kind) ? TDW_C_BINARY
                                                               : TDW_C_WCHAR;
        const bool isText = (Kind::BINARY != in_kind);
        const size_t unit = (Kind::WCHAR16 == in_kind) ? 2 : (Kind::WCHAR32 == in_kind) ? 4 : 1;
        // The wide cells take their encoding from the metadata or the driver manager, by family.
        kadro_wstring::s_driverManagerEncoding = encoding;
        // The expected bytes without a terminator. It stays empty for images, whose branch
        // compares against the sample's own front bytes instead.
        const std::vector<unsigned char> full =
            isText ? Encode(in_sample.m_text, encoding)
                   : (in_sample.m_isBytes ? in_sample.m_binary : std::vector<unsigned char>());
        // The length a conversion reports excludes the terminator, while the room it needs
        // includes it. "Hello, world" in UTF-16 has a whole length of 24 and n = 26, giving
        // buffers of 0, 1, 2, 25, 26 and 27 bytes.
        const size_t wholeLength = isText ? full.size() : in_sample.m_binarySize;
        const size_t n = isText ? wholeLength + unit : wholeLength;
        // A set, because small values make these sizes coincide: BIT into BINARY has n = 1, which
        // leaves just 0, 1 and 2.
        std::set<size_t> sizes = {0, 1, 2, n, n + 1};
        if (0 < n)
        {
            // Guarded because n is unsigned, and n - 1 at zero would wrap to an enormous buffer
            // size.
            sizes.insert(n - 1);
        }
        for (size_t size : sizes)
        {
            SCOPED_TRACE("buffer of " + std::to_string(size));
            SqlData& source = in_sample.m_make(*this);
            SqlCData& target = Target(targetType, size);
            target.GetMetadata()->SetEncoding(encoding);
            const Outcome outcome = BuildAndConvert(source, target, size);
            // A fatal assertion leaves Sweep, so the sample's remaining sizes are skipped, but the
            // calling test goes on with the next sample.
            ASSERT_TRUE(outcome.m_canariesIntact) << "written outside the buffer";
            // SQLSTATE class 22 holds the data errors, such as 22003, while truncation warnings
            // begin with 01. An empty state means nothing was reported.
            const bool isError = !outcome.m_state.empty() && ('2' == outcome.m_state[0]);
            if (!isText && !in_sample.m_isBytes)
            {
                // An image is copied whole or not at all.
                if (size < in_sample.m_binarySize)
                {
                    EXPECT_EQ("22003", outcome.m_state);
                    EXPECT_TRUE(outcome.m_bytes.empty());
                }
                else
                {
                    EXPECT_EQ("", outcome.m_state);
                    EXPECT_EQ(static_cast<int64_t>(in_sample.m_binarySize), outcome.m_length);
                    std::vector<unsigned char> front = outcome.m_bytes;
                    // Shortens the result to the listed bytes. Taking the minimum keeps a result
                    // that is too short from being padded with zeros, so it fails the comparison.
                    // An empty list, as for NUMERIC, leaves state and length as the only checks.
                    front.resize(std::min(front.size(), in_sample.m_binary.size()));
                    EXPECT_EQ(in_sample.m_binary, front);
                }
                continue;
            }
            // For BINARY this branch means a buffer of exactly 0 bytes. For UTF-32 it covers 0, 1
            // and 2.
            if (size < (isText ? unit : 1))
            {
                // Below one code unit: measured only.
                EXPECT_TRUE(outcome.m_bytes.empty());
                // Text loses at least its terminator here, so it must be reported even when empty.
                // A binary value of no bytes would lose nothing.
                if (isText || (0 < wholeLength))
                {
                    EXPECT_FALSE(outcome.m_state.empty()) << "a cut value is reported";
                }
                // The length is checked only when the conversion went through or warned; after an
                // error no particular length is expected.
                if (!isError)
                {
                    EXPECT_EQ(static_cast<int64_t>(wholeLength), outcome.m_length);
                }
                continue;
            }
            if (size >= n)
            {
                EXPECT_EQ("", outcome.m_state);
                EXPECT_EQ(static_cast<int64_t>(wholeLength), outcome.m_length);
                EXPECT_EQ(isText ? Terminated(full, unit) : full, outcome.m_bytes);
                continue;
            }
            if (isError)
            {
                // Refused: nothing of the value (a wide buffer may be cleared to zeros).
                const bool zeros = std::all_of(outcome.m_bytes.begin(), outcome.m_bytes.end(),
                                               [](unsigned char in_byte) { return 0 == in_byte; });
                EXPECT_TRUE(zeros) << "an error left part of a value";
                continue;
            }
            // Cut: a whole number of code units of the value, terminated, inside the buffer.
            ASSERT_FALSE(outcome.m_state.empty()) << "a cut value must be reported";
            const std::vector<unsigned char>& bytes = outcome.m_bytes;
            // Removes the terminator from the count: 24 bytes of UTF-16 output mean 22 bytes of
            // value. The size test prevents unsigned wrap-around when less than one unit came
            // back.
            const size_t kept = isText ? ((bytes.size() >= unit) ? bytes.size() - unit : 0) : bytes.size();
            // Fatal because the comparison below depends on it. With the output no longer than the
            // buffer, and the buffer smaller than n, the kept count stays below the length of the
            // expected bytes, so std::equal does not read past their end.
            ASSERT_LE(bytes.size(), size);
            EXPECT_EQ(0u, kept % unit);
            EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + static_cast<long>(kept), full.begin()))
                << "not the front of the value";
            if (isText)
            {
                // Also fails when less than a full unit came back, since the two vectors then
                // differ in length.
                EXPECT_EQ(std::vector<unsigned char>(unit, 0),
                          std::vector<unsigned char>(bytes.begin() + static_cast<long>(kept), bytes.end()))
                    << "no terminator";
            }
            // Either the full length or the length actually kept is accepted. "Hello, world" cut
            // into a 12-byte CHAR buffer may report 12 or 11.
            EXPECT_TRUE((static_cast<int64_t>(wholeLength) == outcome.m_length) ||
                        (static_cast<int64_t>(kept) == outcome.m_length))
                << "reported " << outcome.m_length;
        }
    }

    // Returns a maker that holds its own copies of the value and the set-up, because it runs after
    // the locals of Samples() are gone.
    template <typename T>
    std::function<SqlData&(Fixture&)> Value(TDWType in_type, T in_value,
                                            std::function<void(SqlTypeMetadata&)> in_setUp = {})
    {
        return [=](Fixture& io_fixture) -> SqlData&
        {
            // The downcast holds because Sweep passes its own object to the maker; a maker must
            // not be called with any other fixture.
            auto& sweep = static_cast<BufferLengthSweepTest&>(io_fixture);
            return sweep.ValueSource(in_type, in_value,
                                     [&](SqlTypeMetadata& io_metadata)
                                     {
                                         // Calling an empty std::function throws, so samples
                                         // without a set-up skip it.
                                         if (in_setUp)
                                         {
                                             in_setUp(io_metadata);
                                         }
                                     });
        };
    }

    // The capture copies the string, although the parameter is a reference, so a literal's
    // temporary may end before the maker runs.
    std::function<SqlData&(Fixture&)> Text(TDWType in_type, const std::string& in_text)
    {
        return [=](Fixture& io_fixture) -> SqlData&
        { return static_cast<BufferLengthSweepTest&>(io_fixture).TextSource(in_type, in_text); };
    }

    std::function<SqlData&(Fixture&)> Bytes(TDWType in_type, const std::vector<unsigned char>& in_bytes)
    {
        return [=](Fixture& io_fixture) -> SqlData&
        { return static_cast<BufferLengthSweepTest&>(io_fixture).Source(in_type, in_bytes); };
    }

    std::vector<Sample> Samples()
    {
        TDWTimestamp timestamp;
        timestamp.m_year = 2024;
        timestamp.m_month = 2;
        timestamp.m_day = 29;
        timestamp.m_hour = 13;
        timestamp.m_minute = 45;
        timestamp.m_second = 30;
        // Counted in billionths: with precision 3 this prints as ".123". Interval fractions below
        // count differently, 5 at precision 1 being ".5".
        timestamp.m_fraction = 123000000;
        TDWDate date;
        date.m_year = 2024;
        date.m_month = 2;
        date.m_day = 29;
        TDWTime time;
        time.m_hour = 13;
        time.m_minute = 45;
        time.m_second = 30;
        time.m_fraction = 0;
        TDWSingleFieldInterval days;
        days.m_value = 15;
        days.m_isNegative = true;
        TDWSecondInterval seconds;
        seconds.m_second = 12;
        seconds.m_fraction = 5; // in units of the column's precision
        TDWDaySecondInterval daySeconds;
        daySeconds.m_day = 3;
        daySeconds.m_hour = 4;
        daySeconds.m_minute = 5;
        daySeconds.m_second = 6;
        daySeconds.m_fraction = 7;
        TDWYearMonthInterval yearMonths;
        yearMonths.m_year = 5;
        yearMonths.m_month = 3;
        const TDWGuid guid("12345678-9ABC-DEF0-1234-56789ABCDEF0", true);

        // Three 16-bit fields followed by a 32-bit fraction, low byte first, 10 bytes in all.
        const std::vector<unsigned char> timeImage = {13, 0, 45, 0, 30, 0, 0, 0, 0, 0};
        // In this and the other interval images, each field takes four bytes, low byte first, and
        // the last byte listed is the sign: 1 here for -15, 0 for the positive ones. The table
        // gives each a size three bytes larger, and those three are not compared.
        std::vector<unsigned char> dayImage = {15, 0, 0, 0, 1};
        std::vector<unsigned char> secondImage = {12, 0, 0, 0, 5, 0, 0, 0, 0};
        std::vector<unsigned char> daySecondImage = {3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 7, 0, 0, 0, 0};
        std::vector<unsigned char> yearMonthImage = {5, 0, 0, 0, 3, 0, 0, 0, 0};
        // The first three groups are stored low byte first, so 12345678 becomes 78 56 34 12, while
        // the last eight bytes keep their written order. Only these 16 of the 20 bytes are
        // compared.
        std::vector<unsigned char> guidImage = {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE,
                                                0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0};

        // Builds a metadata set-up for interval columns. The fraction precision decides how the
        // fraction is read, so precision(2, 1) with 12 seconds and fraction 5 gives "12.5".
        auto precision = [](int16_t in_leading, int16_t in_fraction)
        {
            return [=](SqlTypeMetadata& io_metadata)
            {
                io_metadata.SetLengthOrIntervalPrecision(static_cast<uint64_t>(in_leading));
                io_metadata.SetPrecision(in_fraction);
            };
        };

        // Text and binary expectations are independent: VARBINARY prints two hex digits per byte,
        // so its 3 bytes become 6 characters. A new row needs the size of its whole C BINARY form,
        // since the sweep derives its boundary buffers from it.
        return {
            {"VARCHAR", Text(TDW_SQL_VARCHAR, "Hello, world"), "Hello, world", Encode("Hello, world", ENC_UTF_8), 12,
             true},
            {"WVARCHAR", Text(TDW_SQL_WVARCHAR, "Wide text"), "Wide text", Encode("Wide text", ENC_UTF_16LE), 18, true},
            {"BIT", Value(TDW_SQL_BIT, uint8_t(1)), "1", {1}, 1, false},
            {"VARBINARY", Bytes(TDW_SQL_VARBINARY, {0xAB, 0x01, 0xFF}), "AB01FF", {0xAB, 0x01, 0xFF}, 3, true},
            {"NUMERIC", Value(TDW_SQL_NUMERIC, TDWExactNumericType(uint64_t(12345), 2, -1)), "-123.45", {}, 68, false},
            {"INTEGER", Value(TDW_SQL_SINTEGER, int32_t(-12345)), "-12345", BytesOf(int32_t(-12345)), 4, false},
            {"BIGINT", Value(TDW_SQL_UBIGINT, uint64_t(18446744073709551615u)), "18446744073709551615",
             BytesOf(uint64_t(18446744073709551615u)), 8, false},
            {"REAL", Value(TDW_SQL_REAL, 2.25f), "2.25", BytesOf(2.25f), 4, false},
            {"DOUBLE", Value(TDW_SQL_DOUBLE, -1.5), "-1.5", BytesOf(-1.5), 8, false},
            {"DATE", Value(TDW_SQL_TYPE_DATE, date), "2024-02-29", BytesOf(date), 6, false},
            {"TIME", Value(TDW_SQL_TYPE_TIME, time, [](SqlTypeMetadata& io_m) { io_m.SetPrecision(0); }), "13:45:30",
             timeImage, 10, false},
            {"TIMESTAMP", Value(TDW_SQL_TYPE_TIMESTAMP, timestamp, [](SqlTypeMetadata& io_m) { io_m.SetPrecision(3); }),
             "2024-02-29 13:45:30.123", BytesOf(timestamp), 16, false},
            {"INTERVAL DAY", Value(TDW_SQL_INTERVAL_DAY, days, precision(2, 0)), "-15", dayImage, 8, false},
            {"INTERVAL SECOND", Value(TDW_SQL_INTERVAL_SECOND, seconds, precision(2, 1)), "12.5", secondImage, 12,
             false},
            {"INTERVAL DAY TO SECOND", Value(TDW_SQL_INTERVAL_DAY_TO_SECOND, daySeconds, precision(2, 1)),
             "3 04:05:06.7", daySecondImage, 24, false},
            {"INTERVAL YEAR TO MONTH", Value(TDW_SQL_INTERVAL_YEAR_TO_MONTH, yearMonths, precision(2, 0)), "5-03",
             yearMonthImage, 12, false},
            {"GUID", Value(TDW_SQL_GUID, guid), "12345678-9ABC-DEF0-1234-56789ABCDEF0", guidImage, 20, false},
        };
    }
}

TEST_F(BufferLengthSweepTest, EverySourceFamilyIntoText)
{
    for (const Sample& sample : Samples())
    {
        SCOPED_TRACE(sample.m_name);
        Sweep(sample, Kind::CHAR);
    }
}

// With two-byte units, a 2-byte buffer has room for a terminator alone, and an odd size such as n
// - 1 must not end in half a unit.
TEST_F(BufferLengthSweepTest, EverySourceFamilyIntoUtf16Text)
{
    for (const Sample& sample : Samples())
    {
        SCOPED_TRACE(sample.m_name);
        Sweep(sample, Kind::WCHAR16);
    }
}

// BIT's "1" needs 8 bytes here, so its buffers are 0, 1, 2, 7, 8 and 9, and the 7-byte one can
// hold only a terminator.
TEST_F(BufferLengthSweepTest, EverySourceFamilyIntoUtf32Text)
{
    for (const Sample& sample : Samples())
    {
        SCOPED_TRACE(sample.m_name);
        Sweep(sample, Kind::WCHAR32);
    }
}

// No terminator is involved, and the unit is one byte even for WVARCHAR, so its 18 bytes may be
// cut at 17, in the middle of a character.
TEST_F(BufferLengthSweepTest, EverySourceFamilyIntoBinary)
{
    for (const Sample& sample : Samples())
    {
        SCOPED_TRACE(sample.m_name);
        Sweep(sample, Kind::BINARY);
    }
}
