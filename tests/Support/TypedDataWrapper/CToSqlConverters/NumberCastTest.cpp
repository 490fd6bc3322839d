/*
 * Checks the throwing cast from unsigned long long to short, first by direct calls and then
 * through the building of a converter whose interval precision does not fit a short. The direct
 * tests fix which values pass and which of two texts a failure carries. The last test expects the
 * same error, with the same parameter order, to come out of Build.
 */
#include "ConvertersTestSupport.h"

#include "Support/TypedDataWrapper/NumberCasts.h"

#include <typeinfo>

using namespace Kadro::Support;
using namespace CToSqlConvTest;

namespace
{
    const char* const MAX_BOUND = "due to being outside the maximum bound of the new type.";
    const char* const BOUND = "due to being outside the bound of the new type.";
    const char* const FILE_NAME = "../../Include/Support/TypedDataWrapper/ConversionFunctors/CNumericToSqlFunctor";

    // Keeps the parameters in message order, so one vector comparison checks their count, order
    // and text.
    std::vector<std::string> Parameters(const ErrorException& in_error)
    {
        std::vector<std::string> parameters;
        for (const kadro_wstring& parameter : in_error.GetMessageParams())
        {
            parameters.push_back(TdwTest::Narrow(parameter));
        }
        return parameters;
    }

    // Adds nothing to the base, but gives the tests that need metadata and values a suite of their
    // own, as GoogleTest does not allow TEST and TEST_F to share a suite name.
    class NumberCastTest : public ConvertersFixture
    {
    };
}

TEST(NumberCast, ValuesUpTo32767ComeBackUnchanged)
{
    for (unsigned long long value : {0ull, 1ull, 9ull, 32767ull})
    {
        EXPECT_EQ(static_cast<short>(value),
                  (kadro_number_cast_throw<short, unsigned long long>(value, "f", "file", 1)));
    }
}

TEST(NumberCast, LargerValuesFailWithTheCheckThatBit15Selects)
{
    struct Case
    {
        unsigned long long value;
        const char* text;
        const char* check;
    };
    // Each value is above 32767, and bit 15 picks the text. 65536 is 0x10000 and 98303 is 0x17FFF,
    // both with the bit clear, so they get BOUND; 98304 is 0x18000, with the bit set, and gets
    // MAX_BOUND.
    const Case cases[] = {
        {32768, "32768", MAX_BOUND}, {65535, "65535", MAX_BOUND},
        {65536, "65536", BOUND},     {98303, "98303", BOUND},
        {98304, "98304", MAX_BOUND}, {18446744073709551615ull, "18446744073709551615", MAX_BOUND},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        try
        {
            kadro_number_cast_throw<short, unsigned long long>(c.value, "Caller", "some/File", 42);
            ADD_FAILURE() << "no exception";
        }
        catch (const ErrorException& error)
        {
            EXPECT_EQ(DIAG_GENERAL_ERROR, error.GetStateKey());
            EXPECT_EQ(SUPPORT_ERROR, error.GetComponentId());
            EXPECT_EQ("NumberCastError", TdwTest::Narrow(error.GetMessageKeyOrText()));
            // The type names come from typeid because their spelling depends on the compiler.
            const std::vector<std::string> expected = {
                c.text, typeid(unsigned long long).name(), typeid(short).name(), c.check, "Caller", "42", "some/File"};
            EXPECT_EQ(expected, Parameters(error));
            EXPECT_EQ(-1, error.GetRowNumber());
            EXPECT_EQ(-1, error.GetColumnNumber());
        }
    }
}

TEST(NumberCast, SourceTextIsPlainDecimal)
{
    EXPECT_EQ("0", Impl::SourceToStr<unsigned long long>(0));
    EXPECT_EQ("18446744073709551615", Impl::SourceToStr<unsigned long long>(18446744073709551615ull));
}

TEST_F(NumberCastTest, AnIntervalSecondLeadingPrecisionBeyond32767GetsNoConverterFromAnIntegerSource)
{
    // Set while the metadata is not an interval, so the interval range check never saw it.
    SqlTypeMetadata& metadata = SqlMetadata(TDW_SQL_SBIGINT);
    metadata.SetLengthOrIntervalPrecision(40000);
    metadata.SetTDWType(TDW_SQL_INTERVAL_SECOND);
    GuardedSqlData target(&metadata);
    const TDWType sources[] = {TDW_C_STINYINT, TDW_C_UTINYINT, TDW_C_TINYINT, TDW_C_SSHORT,  TDW_C_USHORT, TDW_C_SHORT,
                               TDW_C_SLONG,    TDW_C_ULONG,    TDW_C_LONG,    TDW_C_SBIGINT, TDW_C_UBIGINT};
    for (TDWType source : sources)
    {
        SCOPED_TRACE(source);
        // Eight zero bytes are enough for the widest type listed, and a value of 0 means the
        // refusal comes from the precision and not from the data.
        SqlCData& value = CValue(source, std::string(8, '\0'));
        try
        {
            Build(value, target);
            ADD_FAILURE() << "a converter was built";
        }
        catch (const ErrorException& error)
        {
            // 40000 is 0x9C40, so bit 15 is set and MAX_BOUND applies. The function name, line and
            // file are compared as exact text, so a change to what the cast's caller passes must
            // be repeated here.
            const std::vector<std::string> expected = {
                "40000",  typeid(unsigned long long).name(), typeid(short).name(), MAX_BOUND, "CToSqlFunctor", "195",
                FILE_NAME};
            EXPECT_EQ(expected, Parameters(error));
        }
    }
    // The single-field intervals without seconds keep the low 16 bits: -25536 refuses every value.
    metadata.SetTDWType(TDW_SQL_INTERVAL_DAY);
    GuardedSqlData day(&metadata);
    const int32_t one = 1;
    // Even the one-digit value 1 is refused, while the converter itself is built without an
    // exception.
    EXPECT_EQ("22015", Convert(CValueOf(TDW_C_SLONG, one), day));
}
