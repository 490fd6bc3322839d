// Fraction precisions that come from the application's descriptors outside 0 to 9 are copied by the
// builders as they stand; the conversion that would use one as a count of fraction digits refuses
// it with a diagnostic and writes no value. (A column's metadata refuses such precisions itself.)

#include "SqlToCConvertersTestSupport.h"

#include <algorithm>
#include <functional>

using namespace SqlToCConvTest;

namespace
{
    // The makers in the case table run inside the test class derived from this one, and C++ lets a
    // derived class reach protected members only through its own type, not through a PrecisionTest
    // reference. The using declarations and the public helper therefore have to stay public.
    class PrecisionTest : public Fixture
    {
    public:
        // For the cases' makers.
        using Fixture::TextSource;
        using Fixture::ValueSource;

        TDWTimestamp Timestamp()
        {
            TDWTimestamp value;
            value.m_year = 2024;
            value.m_month = 2;
            value.m_day = 29;
            value.m_hour = 13;
            value.m_minute = 45;
            value.m_second = 30;
            value.m_fraction = 123456789;
            return value;
        }

        // The fraction is zero, so the value has no digits to lose and a refusal can come only
        // from the precision.
        TDWTime Time()
        {
            TDWTime value;
            value.m_hour = 13;
            value.m_minute = 45;
            value.m_second = 30;
            value.m_fraction = 0;
            return value;
        }
    };

    // The source is held as a maker, not as a value, because each run of a case needs a fresh one
    // from the running fixture. m_buffer is in bytes and serves both as the length the target's
    // metadata states and as the size of the real buffer.
    struct Case
    {
        std::string m_name;
        std::function<SqlData&(PrecisionTest&)> m_source;
        TDWType m_target;
        size_t m_buffer;
    };
}

TEST_F(PrecisionTest, FractionPrecisionsOutsideZeroToNineAreRefused)
{
    // The inner lambda copies the pointer, not the characters, so in_text must outlive the table;
    // the string literals used here do.
    auto text = [](TDWType in_type, const char* in_text)
    {
        return [=](PrecisionTest& io_test) -> SqlData& { return io_test.TextSource(in_type, in_text); };
    };
    const Case cases[] = {
        {"text to C TIMESTAMP", text(TDW_SQL_VARCHAR, "2024-02-29 13:45:30.123456"), TDW_C_TYPE_TIMESTAMP, 16},
        {"wide text to C TIMESTAMP", text(TDW_SQL_WVARCHAR, "2024-02-29 13:45:30.5"), TDW_C_TYPE_TIMESTAMP, 16},
        {"text to C INTERVAL SECOND", text(TDW_SQL_CHAR, "12.5"), TDW_C_INTERVAL_SECOND, 28},
        {"text to C INTERVAL DAY TO SECOND", text(TDW_SQL_LONGVARCHAR, "1 02:03:04.5"), TDW_C_INTERVAL_DAY_TO_SECOND,
         28},
        {"NUMERIC to C INTERVAL SECOND",
         [](PrecisionTest& io_test) -> SqlData&
         { return io_test.ValueSource(TDW_SQL_NUMERIC, TDWExactNumericType(uint64_t(125), 1, 1)); },
         TDW_C_INTERVAL_SECOND, 28},
        {"DOUBLE to C INTERVAL SECOND",
         [](PrecisionTest& io_test) -> SqlData& { return io_test.ValueSource(TDW_SQL_DOUBLE, 12.5); },
         TDW_C_INTERVAL_SECOND, 28},
        {"REAL to C INTERVAL SECOND",
         [](PrecisionTest& io_test) -> SqlData& { return io_test.ValueSource(TDW_SQL_REAL, 12.5f); },
         TDW_C_INTERVAL_SECOND, 28},
        {"TIME to C TIMESTAMP",
         [](PrecisionTest& io_test) -> SqlData& { return io_test.ValueSource(TDW_SQL_TYPE_TIME, io_test.Time()); },
         TDW_C_TYPE_TIMESTAMP, 16},
    };
    for (const Case& c : cases)
    {
        // -1 and 10 lie just outside the accepted range on either side, while 32767 and -32768 are
        // the ends of int16_t.
        for (int16_t precision : {int16_t(-1), int16_t(10), int16_t(19), int16_t(32767), int16_t(-32768)})
        {
            SCOPED_TRACE(c.m_name + " with precision " + std::to_string(precision));
            SqlData& source = c.m_source(*this);
            SqlCData& target = Target(c.m_target, c.m_buffer);
            // Must come before BuildAndConvert, which builds the converter from this metadata;
            // that call replaces only the octet length, so the precision set here stays.
            target.GetMetadata()->SetPrecision(precision);
            const Outcome outcome = BuildAndConvert(source, target, c.m_buffer);
            EXPECT_TRUE(outcome.m_canariesIntact);
            // The suffix comes from the message key, so a 22015 raised for another reason fails
            // here.
            EXPECT_EQ("22015:precision", outcome.m_state);
            if ((TDW_C_INTERVAL_DAY <= c.m_target) && (c.m_target <= TDW_C_INTERVAL_YEAR_TO_MONTH))
            {
                // An interval structure may keep its type code and sign, never a field.
                std::vector<unsigned char> fields = outcome.m_bytes;
                // m_bytes ends where the untouched fill begins, so it can hold fewer than 8 bytes.
                // The bound keeps erase inside the vector: with 3 bytes all 3 go and the check
                // below passes on an empty range, with 28 bytes 20 remain to be checked.
                fields.erase(fields.begin(), fields.begin() + std::min<long>(8, static_cast<long>(fields.size())));
                EXPECT_TRUE(std::all_of(fields.begin(), fields.end(), [](unsigned char in_b) { return 0 == in_b; }));
            }
            else
            {
                EXPECT_TRUE(outcome.m_bytes.empty()) << "a refused value is not written";
            }
        }
    }
}
