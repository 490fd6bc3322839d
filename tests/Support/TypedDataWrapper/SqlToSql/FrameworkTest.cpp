// What every converter shares: the single-value listener keeps the most severe result, a
// converted value's outcome always reaches the warning listener or the caller as an error, and
// one converter serves any number of values.

#include "SqlToSqlTestSupport.h"

#include "Support/ErrorException.h"
#include "Support/SupportException.h"
#include "Support/TypedDataWrapper/IValueConverter.h"
#include "Support/TypedDataWrapper/SingleRowConversionListener.h"
#include "Support/TypedDataWrapper/SqlCData.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/SqlToSql/SqlToSqlConversion.h"
#include "Support/TypedDataWrapper/TDWGuid.h"

using namespace SqlToSqlTest;

namespace
{
    // Adds nothing to SqlToSqlFixture; the separate name groups the tests below, which share its
    // factory, its recording listener and its value helpers.
    class FrameworkTest : public SqlToSqlFixture
    {
    };
}

TEST(SingleRowConversionListenerTest, KeepsTheLastResultUnlessAWarningFollowsAnError)
{
    SingleRowConversionListener listener;
    EXPECT_FALSE(listener.HasResult());
    EXPECT_TRUE(listener.TakeResult().IsNull());

    // Between two warnings the later one wins, so the fractional cut replaces the string cut.
    listener.Post(*ConversionResult::MAKE_STRING_TRUNCATION());
    listener.Post(*ConversionResult::MAKE_FRACTIONAL_TRUNCATION(CONV_FRACTIONAL_ROUNDED_UP));
    EXPECT_EQ(CutUp(), Summarize(listener.Peek()));

    // An error replaces a held warning, and the string warning posted after it is ignored. The
    // next error then replaces this one, since an error gives way to a later error.
    listener.Post(*ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_TOO_LARGE));
    listener.Post(*ConversionResult::MAKE_STRING_TRUNCATION());
    EXPECT_EQ(TooLarge(), Summarize(listener.Peek()));
    listener.Post(*ConversionResult::MAKE_INVALID_CHAR_VAL_FOR_CAST());
    AutoPtr<ConversionResult> taken = listener.TakeResult();
    EXPECT_EQ(InvalidChar(), Summarize(taken.Get()));
    // The listener holds a copy, never the shared result.
    EXPECT_NE(ConversionResult::MAKE_INVALID_CHAR_VAL_FOR_CAST(), taken.Get());
    EXPECT_FALSE(listener.HasResult());

    // A result still held when the listener goes is freed with it (the sanitizer sees a leak).
    SingleRowConversionListener abandoned;
    abandoned.Post(*ConversionResult::MAKE_DATETIME_FIELD_OVERFLOW());
}

TEST_F(FrameworkTest, AWarningIsPostedToTheStatementsListener)
{
    SqlData& target = Value(TDW_SQL_SINTEGER);
    // 254.9 loses its fraction and 254 is stored; the true return says that an outcome was posted.
    // The last two arguments are column 3 and row 1, as the recorded post shows.
    EXPECT_TRUE(ConvertSqlToSqlValue(m_factory, Fixed<double>(TDW_SQL_DOUBLE, 254.9), target, m_listener, 3, 1));
    EXPECT_EQ(254, Get<int>(target));
    ASSERT_EQ(1u, m_listener.m_posts.size());
    EXPECT_EQ("warning", m_listener.m_posts[0].kind);
    EXPECT_EQ("01S07", m_listener.m_posts[0].sqlState);
    EXPECT_EQ(3, m_listener.m_posts[0].column);
    EXPECT_EQ(1, m_listener.m_posts[0].row);
}

TEST_F(FrameworkTest, AnErrorIsRaisedNotDropped)
{
    SqlData& target = Value(TDW_SQL_UTINYINT);
    try
    {
        // 255.5 is out of range for an unsigned 8-bit target even though its integer part, 255,
        // would fit, so the result is 22003 and not the 01S07 cut.
        ConvertSqlToSqlValue(m_factory, Fixed<double>(TDW_SQL_DOUBLE, 255.5), target, m_listener, 2, 1);
        // Reached when the call returns normally; without it a missing exception would let the
        // test pass.
        ADD_FAILURE() << "no exception";
    }
    catch (const ErrorException& e)
    {
        EXPECT_STREQ("22003", SQLState::GetSQLStateText(e.GetStateKey()));
        EXPECT_EQ("NumericValOutOfRange", TdwTest::KeyOf(e));
    }
    // A plain number cannot fill an interval of two fields, and the refusal carries the interval
    // state 22015 instead of 22003.
    SqlData& interval = Value(TDW_SQL_INTERVAL_DAY_TO_HOUR);
    try
    {
        ConvertSqlToSqlValue(m_factory, Fixed<int>(TDW_SQL_SINTEGER, 1), interval, m_listener, 1, 1);
        ADD_FAILURE() << "no exception";
    }
    catch (const ErrorException& e)
    {
        EXPECT_STREQ("22015", SQLState::GetSQLStateText(e.GetStateKey()));
    }
    EXPECT_TRUE(m_listener.m_posts.empty());
}

TEST_F(FrameworkTest, AValueWithoutOutcomePostsNothing)
{
    SqlData& target = Value(TDW_SQL_SBIGINT);
    EXPECT_FALSE(ConvertSqlToSqlValue(m_factory, Fixed<int>(TDW_SQL_SINTEGER, -7), target, m_listener, 1, 1));
    EXPECT_EQ(-7, Get<long long>(target));
    EXPECT_TRUE(m_listener.m_posts.empty());
    // A pair of types with no conversion raises its own exception type, apart from the
    // ErrorException used for a value that does not fit.
    EXPECT_THROW(ConvertSqlToSqlValue(m_factory, Value(TDW_SQL_GUID), Value(TDW_SQL_BIT), m_listener, 1, 1),
                 InvalidTypeConversionException);
}

TEST_F(FrameworkTest, OneConverterServesManyValuesAsFreshOnesWould)
{
    SqlData& source = Value(TDW_SQL_DOUBLE);
    SqlData& target = Value(TDW_SQL_STINYINT);
    AutoPtr<ISqlToSqlConverter> reused = m_factory.CreateNewSqlToSqlConverter(source, target, &m_listener);
    // Clean values follow ones that are cut or out of range: -2.0 comes right after 300.0, so a
    // result left over from the overflow would show.
    const double values[] = {1.5, 300.0, -2.0, -128.9, 7.0};
    for (double value : values)
    {
        SCOPED_TRACE(value);
        Get<double>(source) = value;
        SqlData& fresh = Value(TDW_SQL_STINYINT);
        const Outcome expected = Convert(source, fresh);
        EXPECT_EQ(expected, Summarize(reused->Convert(source, target).Get()));
        // After an error the stored bytes carry no meaning here, so the targets are compared only
        // for a clean result or a fractional cut.
        if (expected.m_state.empty() || ("01S07" == expected.m_state))
        {
            EXPECT_EQ(Get<signed char>(fresh), Get<signed char>(target));
        }
    }
    // A null source gives a null target and no outcome. The next value, 5.0, must clear that flag
    // again or the target would still read as null.
    source.SetNull(true);
    EXPECT_EQ(None(), Summarize(reused->Convert(source, target).Get()));
    EXPECT_TRUE(target.IsNull());
    source.SetNull(false);
    Get<double>(source) = 5.0;
    EXPECT_EQ(None(), Summarize(reused->Convert(source, target).Get()));
    EXPECT_FALSE(target.IsNull());
    EXPECT_EQ(5, Get<signed char>(target));
}

// Floating-point text and GUID text also serve application values; those writes end with a NUL.
TEST_F(FrameworkTest, TheSecondInterfaceConvertsApplicationValues)
{
    SqlCTypeMetadataFactory cFactory;
    SqlData& text = Value(TDW_SQL_VARCHAR);
    AutoPtr<ISqlToSqlConverter> approx = m_factory.CreateNewSqlToSqlConverter(Value(TDW_SQL_DOUBLE), text, &m_listener);
    // The same object implements both interfaces, so this is a cross-cast: the raw pointer owns
    // nothing and is valid only while approx lives. A null result stops the test before it is
    // used.
    ICToSqlConverter* fromApplication = dynamic_cast<ICToSqlConverter*>(approx.Get());
    ASSERT_NE(nullptr, fromApplication);
    double value = 2.5;
    SqlCData number(cFactory, SQL_C_DOUBLE);
    number.SetDataPtr(reinterpret_cast<unsigned char*>(&value));
    number.SetOffset(0);
    number.SetLength(sizeof(value));
    number.SetNull(false);
    EXPECT_EQ(None(), Summarize(fromApplication->Convert(number, text).Get()));
    EXPECT_EQ(3, text.GetConvertedLength());
    // The converted length of 3 leaves out the NUL, while the buffer holds four bytes. The
    // explicit 4 keeps the NUL in the expected string, which would otherwise end at it.
    EXPECT_EQ(std::string("2.5\0", 4), Text(text));

    SqlData& guid = Value(TDW_SQL_GUID);
    AutoPtr<ISqlToSqlConverter> guidText = m_factory.CreateNewSqlToSqlConverter(Value(TDW_SQL_CHAR), guid, &m_listener);
    ICToSqlConverter* guidFromApplication = dynamic_cast<ICToSqlConverter*>(guidText.Get());
    ASSERT_NE(nullptr, guidFromApplication);
    std::string bad = "not a guid";
    SqlCData chars(cFactory, SQL_C_CHAR);
    chars.SetDataPtr(reinterpret_cast<unsigned char*>(&bad[0]));
    chars.SetOffset(0);
    chars.SetLength(static_cast<int64_t>(bad.size()));
    chars.SetNull(false);
    // Bad application text is an invalid character value, not an out-of-range number.
    EXPECT_EQ(InvalidChar(), Summarize(guidFromApplication->Convert(chars, guid).Get()));
    std::string good = "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
    chars.SetDataPtr(reinterpret_cast<unsigned char*>(&good[0]));
    // The length must change with the pointer: the bad text had 10 characters, this one has 38
    // with its braces.
    chars.SetLength(static_cast<int64_t>(good.size()));
    EXPECT_EQ(None(), Summarize(guidFromApplication->Convert(chars, guid).Get()));
    EXPECT_EQ(0x6F9619FFu, Get<TDWGuid>(guid).GetData1());
    chars.SetNull(true);
    EXPECT_EQ(None(), Summarize(guidFromApplication->Convert(chars, guid).Get()));
    EXPECT_TRUE(guid.IsNull());
}
