/*
 * Pins down what the base ODBCSemantics and ServerSemantics hooks answer when a driver overrides
 * nothing. The hooks get references to raw storage in place of real statements and connections,
 * which works only as long as they do not use them. Hooks that receive the application's values
 * are checked for leaving them unchanged, and the row limit pair is checked for stopping the
 * process when only half of it is overridden. ServerSemantics takes its version from a driver
 * property, so that test sets the property on a driver first.
 */
#include "DAZ/ODBCSemantics.h"
#include "DAZ/ServerSemantics.h"

#include "DataSideTestSupport.h"

#include <gtest/gtest.h>

#include <sqlext.h>

#include <vector>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using DataSideTest::Narrow;

namespace
{
    /// Stands in for a statement, connection or feature set: the base hooks take them by reference
    /// and never touch them, and their classes are built apart from the hooks.
    template <class T>
    T& Untouched()
    {
        // Each T gets a zeroed buffer of its own, and no T is ever constructed in it. The
        // reference may be passed on but not used: a hook that begins to call a member through it
        // needs a real object in these tests.
        alignas(16) static unsigned char s_storage[64];
        return *reinterpret_cast<T*>(s_storage);
    }

    // Sets a limit but leaves OnRowLimitReached to the base, the incomplete pair that the death
    // test below needs.
    class RowLimitedSemantics : public ODBCSemantics
    {
    public:
        uint64_t GetRowLimit(IStatement&) const override { return 5; }
    };
}

TEST(ODBCSemantics, BaseHooksAnswerAsAPlainDriver)
{
    ODBCSemantics semantics;
    IStatement& statement = Untouched<IStatement>();
    IConnection& connection = Untouched<IConnection>();
    DataSideTest::TypeMaker maker;
    SqlTypeMetadata* metadata = maker.Metadata(SQL_WLONGVARCHAR);

    EXPECT_EQ(0u, semantics.GetRowLimit(statement));
    // The two null pointers are accepted even though the count passed with them is 3.
    EXPECT_FALSE(semantics.HandleParameterSetStatuses(Untouched<IQueryExecutor>(), nullptr, nullptr, 3));
    EXPECT_EQ(kadro_wstring::CASE_INSENSITIVE_DEFAULT,
              semantics.GetCaseInsensitiveBehaviourForConnSettings(connection));
    EXPECT_FALSE(semantics.AllowFakeTransactions(connection));
    EXPECT_TRUE(semantics.EnableAutoIPDByDefault(connection));
    EXPECT_TRUE(semantics.StrictFowardOnlyCursorOrientation(connection));
    // The base answers yes even for a long wide-character type.
    EXPECT_TRUE(semantics.IsLengthKnown(*metadata));
}

TEST(ODBCSemantics, HooksLeaveTheApplicationsArgumentsAlone)
{
    ODBCSemantics semantics;
    IStatement& statement = Untouched<IStatement>();
    IConnection& connection = Untouched<IConnection>();

    // The arguments are variables rather than literals, so that a change made by the hook would
    // show in the checks after the call.
    uint16_t parameter = 3;
    int16_t ioType = SQL_PARAM_INPUT;
    int16_t cType = SQL_C_CHAR;
    int16_t sqlType = SQL_VARCHAR;
    uint64_t columnSize = 20;
    int16_t digits = 0;
    char buffer[4];
    void* value = buffer;
    int64_t bufferLength = 4;
    int64_t indicator = 2;
    int64_t* lengthOrIndicator = &indicator;
    semantics.SqlBindParameterPreHook(statement, parameter, ioType, cType, sqlType, columnSize, digits, value,
                                      bufferLength, lengthOrIndicator);
    EXPECT_EQ(3, parameter);
    EXPECT_EQ(SQL_PARAM_INPUT, ioType);
    EXPECT_EQ(SQL_C_CHAR, cType);
    EXPECT_EQ(SQL_VARCHAR, sqlType);
    EXPECT_EQ(20u, columnSize);
    // Compares addresses: the hook must not point the binding at another buffer. The buffer's
    // contents are never set or read.
    EXPECT_EQ(buffer, value);
    EXPECT_EQ(4, bufferLength);
    EXPECT_EQ(&indicator, lengthOrIndicator);

    DataSideTest::TypeMaker maker;
    SqlTypeMetadata* metadata = maker.Metadata(SQL_INTEGER);
    int16_t dataType = SQL_INTEGER;
    uint64_t size = 10;
    int16_t decimalDigits = 0;
    int16_t nullable = SQL_NULLABLE;
    semantics.SQLDescribeParamPostHook(statement, 1, &dataType, &size, &decimalDigits, &nullable, *metadata);
    EXPECT_EQ(SQL_INTEGER, dataType);
    EXPECT_EQ(10u, size);
    EXPECT_EQ(SQL_NULLABLE, nullable);

    kadro_wstring secret("abc");
    semantics.GetSensitiveKeyValue(connection, kadro_wstring("PWD"), secret, ConnSettingMap());
    // The value passed in comes back as it was, so the base hook puts nothing in its place.
    EXPECT_EQ("abc", Narrow(secret));
}

// GoogleTest runs suites whose names end in DeathTest before the others. Which message appears
// depends on GetRowLimit: the base's 0 gives the first, the override's 5 the second. The expected
// texts are regular expressions, hence the escaped full stops.
TEST(ODBCSemanticsDeathTest, RowLimitReachedMustBeOverriddenWithTheLimit)
{
    ODBCSemantics semantics;
    EXPECT_DEATH(semantics.OnRowLimitReached(Untouched<IStatement>()),
                 "Should never be called, unless GetRowLimit is overriden\\.");
    RowLimitedSemantics limited;
    EXPECT_DEATH(limited.OnRowLimitReached(Untouched<IStatement>()),
                 "OnRowLimitReached must be overriden if GetRowLimit is\\.");
}

TEST(ServerSemantics, DefaultsComeFromTheDriverOrAreEmpty)
{
    DataSideTest::PropertyDriver driver;
    // Set before the semantics object is built, so the version is there whenever the object reads
    // it.
    driver.Set(DAZ_DRIVER_PROP_DRIVER_VERSION,
               AttributeData::MakeNewWStringAttributeData(kadro_wstring("1.4.27.1000")));
    ServerSemantics semantics(&driver);
    IConnection& connection = Untouched<IConnection>();

    EXPECT_FALSE(semantics.GetDAZIType().IsSet());
    EXPECT_EQ("1.4.27.1000", Narrow(semantics.GetDAZIVersion()));
    // The configuration is an empty string, not a null one, and callers can tell the two apart.
    EXPECT_FALSE(semantics.GetDAZIConfig().IsNull());
    EXPECT_EQ(0, semantics.GetDAZIConfig().GetLength());
    // Compares addresses: both getters return the same object, not merely equal strings.
    EXPECT_EQ(&semantics.GetDAZIConfig(), &semantics.GetServerSettingPrefix());
    EXPECT_TRUE(semantics.ProvideRemoteIPDuringConnect(connection));
    EXPECT_TRUE(
        semantics
            .ShouldAcceptConnection(static_cast<ConnRejectionContext>(0), connection, Untouched<SupportedFeatures>())
            .IsNull());

    for (std::vector<kadro_wstring> const& versions :
         {std::vector<kadro_wstring>{}, std::vector<kadro_wstring>{kadro_wstring("1.0"), kadro_wstring("2.0")}})
    {
        kadro_wstring reason;
        // The result is an iterator into the caller's own list, and its end means that no version
        // was chosen. For the empty list begin and end are equal, so only the list of two shows
        // that the base passes over versions on offer.
        EXPECT_TRUE(versions.end() == semantics.NegotiateDAZIVersionOnConnection(connection, versions, true, reason));
    }
}
