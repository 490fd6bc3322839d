// The attribute store: values between the application's form and AttributeData, listeners, and
// the environment's attributes with the ODBC version rule.

#include "Attributes/AttributeNumber.h"
#include "Attributes/EnvironmentAttributes.h"
#include "KadroText.h"

#include "CInterface/ODBCExports.h"
#include "Diagnostics/DiagManager.h"
#include "Exceptions/ODBCInternalException.h"
#include "OdbcTestSupport.h"

#include "Support/AutoPtr.h"
#include "Support/ILogger.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <memory>

using namespace Kadro::ODBC;
using namespace Kadro::Support;
using OdbcTest::WideBuffer;

namespace
{
    using KadroTest::AsPointer;

    /// Counts what the store tells it.
    class CountingListener : public IAttributeChangedListener
    {
    public:
        // Keeps the arguments as they came and does not follow in_value, because a numeric
        // attribute travels as a number inside the pointer itself.
        void AttributeChanged(int in_attribute, void* in_value, int in_length) override
        {
            m_calls.push_back({in_attribute, in_value, in_length});
        }

        // One notification. The pointer is kept for comparison only and owns nothing.
        struct Call
        {
            int attribute;
            void* value;
            int length;
        };
        // Oldest call first, so m_calls[1] is the second set the listener heard.
        std::vector<Call> m_calls;
    };

    /// Keeps the lines written at or below its level.
    class RecordingLogger : public ILogger
    {
    public:
        // The level is only reported through GetLogLevel; no method here filters by it. For the
        // kinds that are recorded, a line is missing from m_lines only when the caller checked the
        // level and did not log.
        explicit RecordingLogger(LogLevel in_level) : m_level(in_level) {}

        std::string const& GetLocale() const override { return m_locale; }
        LogLevel GetLogLevel() const override { return m_level; }
        // The variable arguments are opened and closed here because Keep takes a va_list. The
        // namespace is dropped, so such a line begins with the kind and the class.
        void LogDebug(char const*, char const* in_class, char const* in_function, char const* in_format, ...) override
        {
            va_list args;
            va_start(args, in_format);
            Keep("debug", in_class, in_function, in_format, args);
            va_end(args);
        }
        // Records nothing, so an error logged as an exception leaves no trace in m_lines. The same
        // holds for the fatal, trace and warning methods below.
        void LogError(char const*, char const*, char const*, ErrorException const&) override {}
        void LogError(char const*, char const* in_class, char const* in_function, char const* in_format, ...) override
        {
            va_list args;
            va_start(args, in_format);
            Keep("error", in_class, in_function, in_format, args);
            va_end(args);
        }
        void LogFatal(char const*, char const*, char const*, char const*, ...) override {}
        // Has no format to expand, so it bypasses Keep, and it is the one kind of line that
        // includes the namespace.
        void LogFunctionEntrance(char const* in_namespace, char const* in_class, char const* in_function) override
        {
            m_lines.push_back(std::string("enter ") + in_namespace + "::" + in_class + "::" + in_function);
        }
        void LogInfo(char const*, char const* in_class, char const* in_function, char const* in_format, ...) override
        {
            va_list args;
            va_start(args, in_format);
            Keep("info", in_class, in_function, in_format, args);
            va_end(args);
        }
        void LogTrace(char const*, char const*, char const*, char const*, ...) override {}
        void LogWarning(char const*, char const*, char const*, char const*, ...) override {}
        void SetLocale(std::string const& in_locale) override { m_locale = in_locale; }
        void SetLogLevel(LogLevel in_level) override { m_level = in_level; }

        std::vector<std::string> m_lines;

    private:
        // Builds lines such as "info EnvironmentAttributes::SetAttribute: Setting ODBC version to:
        // 380". The call uses up in_args, and ending the list stays with the caller.
        void Keep(char const* in_kind, char const* in_class, char const* in_function, char const* in_format,
                  va_list in_args)
        {
            // A longer text is cut to 511 characters and a terminator; vsnprintf does not write
            // past the size it is given.
            char text[512];
            vsnprintf(text, sizeof(text), in_format, in_args);
            m_lines.push_back(std::string(in_kind) + " " + in_class + "::" + in_function + ": " + text);
        }

        LogLevel m_level;
        std::string m_locale = "en-US";
    };

    /// Sets the process's wide encoding for the scope.
    class DriverManagerEncoding
    {
    public:
        // The encoding is a static shared by the whole process. The initialiser saves the old
        // value before the body overwrites it.
        explicit DriverManagerEncoding(EncodingType in_encoding) : m_saved(kadro_wstring::s_driverManagerEncoding)
        {
            kadro_wstring::s_driverManagerEncoding = in_encoding;
        }
        // Runs on an early return or an exception too; otherwise later tests would handle wide
        // text in this scope's encoding.
        ~DriverManagerEncoding() { kadro_wstring::s_driverManagerEncoding = m_saved; }

    private:
        EncodingType m_saved;
    };

    // Each test gets a fresh environment without an ODBC version. Most attributes are refused
    // until one is set, so the tests that need them set it first.
    class EnvironmentAttributesTest : public ::testing::Test
    {
    protected:
        // The null logger shows that the attributes work without one.
        EnvironmentAttributesTest() :
            m_diagnostics(m_messages, kadro_wstring(""), kadro_wstring("")), m_attributes(m_diagnostics, nullptr)
        {
        }

        // Turns a failure into text such as "HY010 FuncSeqErr", the SQLSTATE and the message key,
        // and gives "none" when the call returns. Only ErrorException is caught; an exception of
        // another type passes through and fails the test.
        std::string SQLStateOf(std::function<void()> const& in_call)
        {
            try
            {
                in_call();
            }
            catch (ErrorException const& e)
            {
                return e.GetSQLState().c_str() + std::string(" ") + OdbcTest::Utf8(e.GetMessageKeyOrText());
            }
            return "none";
        }

        // Value and length start at numbers that no test expects, so an output left unwritten
        // shows up. The buffer length is 0 because numbers ignore it. The check is an EXPECT since
        // an ASSERT needs a function that returns void.
        SQLUINTEGER GetUInt32(int in_attribute)
        {
            SQLUINTEGER value = 0xDEAD;
            int length = -1;
            m_attributes.GetAttribute(in_attribute, &value, 0, &length);
            EXPECT_EQ(4, length);
            return value;
        }

        // The order of these members matters: m_diagnostics is built from m_messages and
        // m_attributes from m_diagnostics, and members are constructed in the order they are
        // declared.
        OdbcTest::FakeMessageSource m_messages;
        DiagManager m_diagnostics;
        EnvironmentAttributes m_attributes;
    };
}

TEST(Attributes, ValuesAreWrittenAtTheirOwnWidth)
{
    struct Case
    {
        char const* name;
        // A plain pointer in the table; the loop hands it to an AutoPtr, which frees it at the end
        // of its round.
        AttributeData* data;
        size_t bytes;
        uint64_t expected; // the written bytes, little-endian
    };
    Case const cases[] = {
        {"pointer", AttributeData::MakeNewPointerAttributeData(0x1122334455667788ull), 8, 0x1122334455667788ull},
        {"int32", AttributeData::MakeNewInt32AttributeData(-2), 4, 0xFFFFFFFEull},
        {"uint32", AttributeData::MakeNewUInt32AttributeData(0x80000001u), 4, 0x80000001ull},
        {"int16", AttributeData::MakeNewInt16AttributeData(-3), 2, 0xFFFDull},
        {"uint16", AttributeData::MakeNewUInt16AttributeData(0xBEEF), 2, 0xBEEFull},
        {"native", AttributeData::MakeNewIntNativeAttributeData(-4), 8, 0xFFFFFFFFFFFFFFFCull},
        {"unsigned native", AttributeData::MakeNewUIntNativeAttributeData(1ull << 40), 8, 1ull << 40},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        AutoPtr<AttributeData> data(c.data);
        unsigned char buffer[12];
        // The value goes in at buffer + 1 with 0xAB on both sides. A write that is too wide then
        // shows: for an int32 the bytes at 1 to 4 change, and those at 0 and 5 must not. The
        // target may also be unaligned for the wider kinds.
        std::memset(buffer, 0xAB, sizeof(buffer));
        int length = -1;
        // The buffer length does not matter for numbers.
        Attributes::ExtractAttrData(nullptr, *data, 1, buffer + 1, &length);
        EXPECT_EQ(static_cast<int>(c.bytes), length);
        // Only the written bytes are copied over the zeros, so an int16 of -3 reads as 0xFFFD
        // without sign extension. The expected numbers hold on a little-endian machine.
        uint64_t written = 0;
        std::memcpy(&written, buffer + 1, c.bytes);
        EXPECT_EQ(c.expected, written);
        EXPECT_EQ(0xAB, buffer[0]);
        EXPECT_EQ(0xAB, buffer[1 + c.bytes]);

        // Reset, so that the length checked next comes from the call without a buffer and not from
        // the one before.
        length = -1;
        Attributes::ExtractAttrData(nullptr, *data, 0, nullptr, &length);
        EXPECT_EQ(static_cast<int>(c.bytes), length);
    }
}

TEST(Attributes, StringValuesAreWideTextCountedInBytes)
{
    OdbcTest::FakeMessageSource messages;
    DiagManager diagnostics(messages, kadro_wstring(""), kadro_wstring(""));
    AutoPtr<AttributeData> data(AttributeData::MakeNewWStringAttributeData(kadro_wstring("catalog")));

    WideBuffer buffer;
    int length = -1;
    Attributes::ExtractAttrData(&diagnostics, *data, 100, buffer.Data(), &length);
    EXPECT_EQ("catalog", buffer.Text());
    // Seven characters of two bytes each; the terminator is not counted.
    EXPECT_EQ(14, length);
    // Has to be checked before the next call, which uses the same diagnostics and does leave a
    // warning.
    EXPECT_FALSE(diagnostics.HasWarning());

    WideBuffer small;
    // Eight bytes hold three characters and the terminator, so "catalog" is cut to "cat". The
    // length stays at the full 14, which tells the application how large a buffer it needs, and
    // the cut is reported as warning 01004.
    Attributes::ExtractAttrData(&diagnostics, *data, 8, small.Data(), &length);
    EXPECT_EQ("cat", small.Text());
    EXPECT_TRUE(small.UntouchedFrom(8));
    EXPECT_EQ(14, length);
    EXPECT_TRUE(diagnostics.HasWarning());
    EXPECT_TRUE(diagnostics.HasRecordWithODBC3xState(SQLState("01004")));
}

TEST(Attributes, ApplicationArgumentsBecomeValuesOfTheKind)
{
    // High bits are set above each narrower kind, so a value that is not cut to its own width
    // shows. From 0xFFFFFFFF80001234 an int32 takes 0x80001234, which is -2147478988, a uint32
    // takes the same bits as 2147488308, and the 16-bit kinds take 0x1234, which is 4660.
    void* const argument = AsPointer(static_cast<intptr_t>(0xFFFFFFFF80001234ll));
    struct Case
    {
        AttributeType type;
        int64_t expected;
    };
    Case const cases[] = {
        {ATTR_INT32, static_cast<int32_t>(0x80001234)},
        {ATTR_UINT32, 0x80001234},
        {ATTR_INT16, 0x1234},
        {ATTR_UINT16, 0x1234},
        {ATTR_INT_NATIVE, static_cast<int64_t>(0xFFFFFFFF80001234ll)},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.type);
        AutoPtr<AttributeData> data(Attributes::MakeNewAttrData(argument, c.type, 0));
        EXPECT_EQ(c.type, data->GetType());
        // Each value is read through the getter of its own kind; the default branch serves
        // ATTR_INT_NATIVE, the one kind in the table without a case.
        switch (c.type)
        {
        case ATTR_INT32:
            EXPECT_EQ(c.expected, data->GetInt32Value());
            break;
        case ATTR_UINT32:
            EXPECT_EQ(c.expected, data->GetUInt32Value());
            break;
        case ATTR_INT16:
            EXPECT_EQ(c.expected, data->GetInt16Value());
            break;
        case ATTR_UINT16:
            EXPECT_EQ(c.expected, data->GetUInt16Value());
            break;
        default:
            EXPECT_EQ(c.expected, data->GetIntNativeValue());
        }
    }
    // Checked outside the table, because 0xFFFFFFFF80001234 as an unsigned number does not fit the
    // table's int64_t.
    AutoPtr<AttributeData> unsignedNative(Attributes::MakeNewAttrData(argument, ATTR_UINT_NATIVE, 0));
    EXPECT_EQ(0xFFFFFFFF80001234ull, unsignedNative->GetUIntNativeValue());
    int target = 0;
    // The value is the address itself; what it points to plays no part.
    AutoPtr<AttributeData> pointer(Attributes::MakeNewAttrData(&target, ATTR_POINTER, 0));
    EXPECT_EQ(reinterpret_cast<uint64_t>(&target), pointer->GetPointerValue());

    // The numbers 1 and 9 are not kinds that can be made. The result is not kept because the throw
    // leaves nothing to free.
    EXPECT_EQ("AttrTypeNotSupported",
              OdbcTest::ThrownKey([&] { Attributes::MakeNewAttrData(argument, static_cast<AttributeType>(1), 0); }));
    EXPECT_EQ("AttrTypeNotSupported",
              OdbcTest::ThrownKey([&] { Attributes::MakeNewAttrData(argument, static_cast<AttributeType>(9), 0); }));
}

TEST(Attributes, WideStringArgumentsAreReadInBytesOrUpToTheTerminator)
{
    // "ab€" in UTF-16LE and a terminator.
    unsigned char const text[] = {'a', 0, 'b', 0, 0xAC, 0x20, 0, 0};
    // The length counts bytes, not characters: 4 gives "ab", and 6 adds the euro sign, whose bytes
    // AC 20 are U+20AC and become E2 82 AC in UTF-8. SQL_NTS reads up to the two-byte terminator.
    // A length of 0 gives an empty string that is not null, while a null pointer gives a null
    // string whatever the length says.
    struct Case
    {
        void const* value;
        int length;
        bool isNull;
        char const* expected;
    };
    Case const cases[] = {
        {text, SQL_NTS, false, "ab\xE2\x82\xAC"},
        {text, 4, false, "ab"},
        {text, 6, false, "ab\xE2\x82\xAC"},
        {text, 0, false, ""},
        {nullptr, 4, true, ""},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.length);
        // The parameter is not const but the array is, so the call may read the text and must not
        // write to it.
        AutoPtr<AttributeData> data(Attributes::MakeNewAttrData(const_cast<void*>(c.value), ATTR_WSTRING, c.length));
        ASSERT_EQ(ATTR_WSTRING, data->GetType());
        EXPECT_EQ(c.isNull, data->GetWStringValue()->IsNull());
        EXPECT_EQ(c.expected, OdbcTest::Utf8(*data->GetWStringValue()));
    }
}

TEST_F(EnvironmentAttributesTest, OnlyTheODBCVersionIsAvailableUntilItIsSet)
{
    SQLUINTEGER value = 0;
    // Reading, setting, fetching the stored data and the plain sequence check all end with the
    // same error before a version is set.
    EXPECT_EQ("HY010 FuncSeqErr",
              SQLStateOf([&] { m_attributes.GetAttribute(SQL_ATTR_CONNECTION_POOLING, &value, 0, nullptr); }));
    EXPECT_EQ("HY010 FuncSeqErr", SQLStateOf([&] { m_attributes.SetAttribute(SQL_ATTR_CP_MATCH, AsPointer(1), 0); }));
    EXPECT_EQ("HY010 FuncSeqErr", SQLStateOf([&] { m_attributes.GetAttribute(SQL_ATTR_OUTPUT_NTS); }));
    EXPECT_EQ("HY010 FuncSeqErr", SQLStateOf([&] { m_attributes.CheckFunctionSequenceError(); }));

    // Setting the version is allowed first and opens the rest; attributes nobody has set then read
    // as 0.
    m_attributes.SetAttribute(SQL_ATTR_ODBC_VERSION, AsPointer(SQL_OV_ODBC2), 0);
    EXPECT_EQ("none", SQLStateOf([&] { m_attributes.CheckFunctionSequenceError(); }));
    EXPECT_EQ(0u, GetUInt32(SQL_ATTR_CP_MATCH));
    EXPECT_EQ(0u, GetUInt32(SQL_ATTR_CONNECTION_POOLING));
    SQLINTEGER version = 0;
    m_attributes.GetAttribute(SQL_ATTR_ODBC_VERSION, &version, 0, nullptr);
    EXPECT_EQ(SQL_OV_ODBC2, version);

    // The environment's diagnostics now report ODBC 2.x SQLSTATEs.
    EXPECT_FALSE(m_diagnostics.IsAtLeastODBCVersion(3));
    m_diagnostics.PostError(DIAG_42S02, ODBC_ERROR, kadro_wstring("NoTable"), -1, -1);
    // The record is still found by its ODBC 3.x state, while the application reads S0002 below, so
    // code inside the driver can go on using the 3.x states.
    EXPECT_TRUE(m_diagnostics.HasRecordWithODBC3xState(SQLState("42S02")));
    WideBuffer state;
    m_diagnostics.SQLGetDiagRecW(1, state.Data(), nullptr, nullptr, 0, nullptr);
    EXPECT_EQ("S0002", state.Text());
}

// A refused version must leave nothing behind. If 5 were kept, the next set would succeed instead
// of failing with HY010.
TEST_F(EnvironmentAttributesTest, AnUnacceptedVersionLeavesTheEnvironmentWithoutOne)
{
    EXPECT_EQ("HY024 InvalidAttrVal",
              SQLStateOf([&] { m_attributes.SetAttribute(SQL_ATTR_ODBC_VERSION, AsPointer(5), 0); }));
    EXPECT_EQ("HY010 FuncSeqErr", SQLStateOf([&] { m_attributes.SetAttribute(SQL_ATTR_CP_MATCH, AsPointer(1), 0); }));
    // The diagnostics have not followed the refused version either and still count as ODBC 3.80.
    EXPECT_TRUE(m_diagnostics.IsAtLeastODBCVersion(380));

    // The refusal is not final: an accepted version afterwards opens the other attributes.
    m_attributes.SetAttribute(SQL_ATTR_ODBC_VERSION, AsPointer(SQL_OV_ODBC3_80), 0);
    m_attributes.SetAttribute(SQL_ATTR_CP_MATCH, AsPointer(SQL_CP_RELAXED_MATCH), 0);
    EXPECT_EQ(static_cast<SQLUINTEGER>(SQL_CP_RELAXED_MATCH), GetUInt32(SQL_ATTR_CP_MATCH));
    m_attributes.SetAttribute(SQL_ATTR_CONNECTION_POOLING, AsPointer(0xFFFFFFFF), 0); // stored as given
    EXPECT_EQ(0xFFFFFFFFu, GetUInt32(SQL_ATTR_CONNECTION_POOLING));
}

TEST_F(EnvironmentAttributesTest, AttributesWithoutAKindCannotBeSet)
{
    m_attributes.SetAttribute(SQL_ATTR_ODBC_VERSION, AsPointer(SQL_OV_ODBC3), 0);
    // DRIVER_UNICODE_TYPE has a value that can be read, as the check after the loop shows, and yet
    // it is refused here. Without a known kind there is no way to tell how the pointer should be
    // read, so each of these ends in an error.
    for (int attribute : {EnvironmentAttributes::DRIVER_UNICODE_TYPE, 203, 204, 999, -1})
    {
        SCOPED_TRACE(attribute);
        EXPECT_EQ("HY000 CannotFindAttrType",
                  SQLStateOf([&] { m_attributes.SetAttribute(attribute, AsPointer(1), 0); }));
    }
    EXPECT_EQ(1u, GetUInt32(EnvironmentAttributes::DRIVER_UNICODE_TYPE)); // unchanged: UTF-16

    // An attribute without a value ends the call with no data.
    SQLUINTEGER value = 0;
    EXPECT_THROW(m_attributes.GetAttribute(999, &value, 0, nullptr), NoDataException);
    // The two forms treat a missing value differently. The one that fills a buffer throws
    // NoDataException, while the one that returns the stored data raises an error with HY000.
    EXPECT_EQ("HY000 AttrValNotFound", SQLStateOf([&] { m_attributes.GetAttribute(999); }));
}

TEST_F(EnvironmentAttributesTest, TheLengthIsStoredWithoutAValueBuffer)
{
    m_attributes.SetAttribute(SQL_ATTR_ODBC_VERSION, AsPointer(SQL_OV_ODBC3), 0);
    int length = -1;
    // An application can ask for the size alone; the null buffer is not written to.
    m_attributes.GetAttribute(SQL_ATTR_CONNECTION_POOLING, nullptr, 0, &length);
    EXPECT_EQ(4, length);
    // This form returns the stored data, which is not freed here because it stays with the
    // attributes.
    AttributeData const* data = m_attributes.GetAttribute(SQL_ATTR_CP_MATCH);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(ATTR_UINT32, data->GetType());
}

TEST_F(EnvironmentAttributesTest, OutputNtsAcceptsTrue)
{
    m_attributes.SetAttribute(SQL_ATTR_ODBC_VERSION, AsPointer(SQL_OV_ODBC3), 0);
    m_attributes.SetAttribute(SQL_ATTR_OUTPUT_NTS, AsPointer(SQL_TRUE), 0);
    // Starts at 0, so SQL_TRUE can only have come from the call.
    SQLINTEGER value = 0;
    m_attributes.GetAttribute(SQL_ATTR_OUTPUT_NTS, &value, 0, nullptr);
    EXPECT_EQ(SQL_TRUE, value);
}

// Builds its own objects in each round instead of using the fixture, whose attributes would exist
// before the encoding was changed.
TEST(EnvironmentAttributes, TheDriverUnicodeTypeFollowsTheWideEncoding)
{
    struct Case
    {
        EncodingType encoding;
        SQLUINTEGER expected;
    };
    // The number depends on the width of the encoding and not on its byte order: both UTF-16 forms
    // give 1 and both UTF-32 forms give 3. Latin-1 is none of the Unicode forms and gives 0.
    Case const cases[] = {{ENC_UTF_8, 2},    {ENC_UTF_16LE, 1}, {ENC_UTF_16BE, 1},
                          {ENC_UTF_32LE, 3}, {ENC_UTF_32BE, 3}, {ENC_LATIN1, 0}};
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.encoding);
        // Declared first, so the encoding is in force when the attributes are built and is put
        // back after they are destroyed.
        DriverManagerEncoding encoding(c.encoding);
        OdbcTest::FakeMessageSource messages;
        DiagManager diagnostics(messages, kadro_wstring(""), kadro_wstring(""));
        EnvironmentAttributes attributes(diagnostics, nullptr);
        attributes.SetAttribute(SQL_ATTR_ODBC_VERSION, AsPointer(SQL_OV_ODBC3), 0);
        SQLUINTEGER value = 0xDEAD;
        attributes.GetAttribute(EnvironmentAttributes::DRIVER_UNICODE_TYPE, &value, 0, nullptr);
        EXPECT_EQ(c.expected, value);
    }
}

TEST_F(EnvironmentAttributesTest, ListenersHearEachSetOnceInRegistrationOrder)
{
    CountingListener first;
    CountingListener second;
    m_attributes.RegisterListener(&first);
    m_attributes.RegisterListener(&second);
    // A second registration of the same listener must not make it hear a change twice: after the
    // two sets below it has two calls, not four.
    m_attributes.RegisterListener(&first);
    m_attributes.SetAttribute(SQL_ATTR_ODBC_VERSION, AsPointer(SQL_OV_ODBC3), 0);
    m_attributes.SetAttribute(SQL_ATTR_CP_MATCH, AsPointer(1), 4);
    ASSERT_EQ(2u, first.m_calls.size());
    // The call at index 0 came from setting the version, so that set is announced as well.
    EXPECT_EQ(SQL_ATTR_CP_MATCH, first.m_calls[1].attribute);
    // Listeners get the application's own argument and length, not the stored data.
    EXPECT_EQ(AsPointer(1), first.m_calls[1].value);
    EXPECT_EQ(4, first.m_calls[1].length);
    EXPECT_EQ(2u, second.m_calls.size());

    // A failed set tells nobody.
    EXPECT_ANY_THROW(m_attributes.SetAttribute(203, AsPointer(1), 0));
    EXPECT_EQ(2u, first.m_calls.size());

    m_attributes.UnregisterListener(&first);
    // Removing a listener that is no longer registered has no effect.
    m_attributes.UnregisterListener(&first);
    m_attributes.SetAttribute(SQL_ATTR_CONNECTION_POOLING, AsPointer(1), 0);
    EXPECT_EQ(2u, first.m_calls.size());
    // The version, the match and the pooling; the failed set of 203 is not among them.
    EXPECT_EQ(3u, second.m_calls.size());
}

// Hearing a change performs a set, so one object's changes can be carried over to another by
// registering it as a listener. The version rule applies here too, which is why the version comes
// first.
TEST_F(EnvironmentAttributesTest, AChangeHeardAsAListenerIsSetHere)
{
    m_attributes.AttributeChanged(SQL_ATTR_ODBC_VERSION, AsPointer(SQL_OV_ODBC3), 0);
    m_attributes.AttributeChanged(SQL_ATTR_CONNECTION_POOLING, AsPointer(SQL_CP_ONE_PER_DRIVER), 0);
    EXPECT_EQ(static_cast<SQLUINTEGER>(SQL_CP_ONE_PER_DRIVER), GetUInt32(SQL_ATTR_CONNECTION_POOLING));
}

TEST(EnvironmentAttributes, SettingTheVersionIsLoggedAtItsLevels)
{
    struct Case
    {
        LogLevel level;
        std::vector<std::string> lines;
    };
    // Trace adds the line for entering the method, info gives the version line alone, and warning
    // gives neither. RecordingLogger filters nothing, so the missing lines show that SetAttribute
    // checks the level itself.
    Case const cases[] = {
        {LOG_TRACE,
         {"enter Kadro::ODBC::EnvironmentAttributes::SetAttribute",
          "info EnvironmentAttributes::SetAttribute: Setting ODBC version to: 380"}},
        {LOG_INFO, {"info EnvironmentAttributes::SetAttribute: Setting ODBC version to: 380"}},
        {LOG_WARNING, {}},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.level);
        OdbcTest::FakeMessageSource messages;
        DiagManager diagnostics(messages, kadro_wstring(""), kadro_wstring(""));
        RecordingLogger log(c.level);
        EnvironmentAttributes attributes(diagnostics, &log);
        // SQL_OV_ODBC3_80 has the value 380, which is the number in the expected lines.
        attributes.SetAttribute(SQL_ATTR_ODBC_VERSION, AsPointer(SQL_OV_ODBC3_80), 0);
        EXPECT_EQ(c.lines, log.m_lines);
    }
}

// Every integer kind reads as its number; the 16-bit kinds once made the native getters throw.
TEST(AttributeNumber, EveryIntegerKindReadsAsItsNumber)
{
    using Kadro::Support::AttributeData;
    struct Case
    {
        const char* kind;
        AttributeData* value;
        uint64_t expected;
    };
    // Signed kinds are widened with their sign, so an int16 of -1 becomes UINT64_MAX and an int32
    // of -2 one less. The uint16 65535 has the same 16 bits as -1 but stays 65535. Text is not
    // parsed: "12" gives 0.
    const Case cases[] = {
        {"int16", AttributeData::MakeNewInt16AttributeData(7), 7},
        {"int16 negative", AttributeData::MakeNewInt16AttributeData(-1), UINT64_MAX},
        {"uint16", AttributeData::MakeNewUInt16AttributeData(65535), 65535},
        {"int32", AttributeData::MakeNewInt32AttributeData(-2), UINT64_MAX - 1},
        {"uint32", AttributeData::MakeNewUInt32AttributeData(4000000000u), 4000000000u},
        {"int native", AttributeData::MakeNewIntNativeAttributeData(INT64_C(1) << 40), UINT64_C(1) << 40},
        {"uint native", AttributeData::MakeNewUIntNativeAttributeData(UINT64_MAX), UINT64_MAX},
        {"text", AttributeData::MakeNewWStringAttributeData(Kadro::Support::kadro_wstring("12")), 0},
    };
    for (const Case& c : cases)
    {
        // Takes over the table's pointer, so the value is freed at the end of the round.
        std::unique_ptr<AttributeData> owned(c.value);
        EXPECT_EQ(c.expected, Kadro::ODBC::AttributeNumber(owned.get())) << c.kind;
    }
    // A missing attribute reads as 0, so a caller cannot tell it from one that holds 0 or text.
    EXPECT_EQ(0u, Kadro::ODBC::AttributeNumber(nullptr));
}
