// Parameter sources read into the values the session binds: character and binary bytes as they
// are, numbers and dates in their character form whichever data factory made the value, pushed
// pieces joined, and the refusals (default values, types the server cannot take).

#include "DataEngine/ZEVParameterSources.h"

#include "DataEngine/CustomDataTypes/ZEVDataTypes.h"
#include "DriverSupport/DSCharBaseDataType.h"
#include "DriverTestSupport.h"
#include "FakeParameters.h"
#include "Support/ErrorException.h"
#include "Support/SingletonWrapperT.h"
#include "Support/TypedDataWrapper/ConversionResult.h"
#include "Support/TypedDataWrapper/IValueConverter.h"
#include "Support/TypedDataWrapper/SqlCData.h"
#include "Support/TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlCTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlDataTypeUtilities.h"
#include "Support/TypedDataWrapper/SqlTypeMetadataFactory.h"
#include "Support/TypedDataWrapper/TDWDateTime.h"
#include "Support/TypedDataWrapper/TDWIntervals.h"
#include "TypeSingletons.h"

#include <gtest/gtest.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cstring>
#include <functional>
#include <memory>

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using namespace Kadro::RuvadirERIDIZE;
using namespace DriverTest;

namespace
{
    class ParameterReaderTest : public ::testing::Test
    {
    protected:
        ParameterReaderTest() { m_metadataFactory.SetSqlDataTypeUtilities(&m_sqlUtilities); }

        SqlTypeMetadata* Metadata(int16_t in_sqlType)
        {
            m_metadata.emplace_back(m_metadataFactory.CreateNewSqlTypeMetadata(in_sqlType, false, TDW_BUFFER_OWNED));
            return m_metadata.back().get();
        }

        /// The driver's value (it keeps text), its binary value set as the C-to-SQL conversion does.
        template <class T>
        SqlData* DriverValue(int16_t in_sqlType, T const& in_value)
        {
            ZEVSqlDataFactory factory;
            m_values.emplace_back(factory.CreateNewSqlData(Metadata(in_sqlType)));
            *static_cast<T*>(m_values.back()->GetBuffer()) = in_value;
            return m_values.back().get();
        }

        /// A standard value (the support library's own factory), set the same way.
        template <class T>
        SqlData* StandardValue(int16_t in_sqlType, T const& in_value)
        {
            SqlDataFactory factory;
            m_values.emplace_back(factory.CreateNewSqlData(Metadata(in_sqlType)));
            EXPECT_EQ(nullptr, dynamic_cast<Kadro::DriverSupport::DSCharBaseDataType*>(m_values.back().get()));
            *static_cast<T*>(m_values.back()->GetBuffer()) = in_value;
            return m_values.back().get();
        }

        /// The driver's value holding the server's text, never turned into a binary value.
        SqlData* TextValue(int16_t in_sqlType, char const* in_text)
        {
            ZEVSqlDataFactory factory;
            m_values.emplace_back(factory.CreateNewSqlData(Metadata(in_sqlType)));
            auto* const carried = dynamic_cast<Kadro::DriverSupport::DSCharBaseDataType*>(m_values.back().get());
            carried->AttachText(const_cast<char*>(in_text), static_cast<uint32_t>(std::strlen(in_text)));
            carried->SetTextNewer(true);
            return m_values.back().get();
        }

        static std::string Failure(std::function<void()> const& in_action)
        {
            try
            {
                in_action();
            }
            catch (ErrorException const& e)
            {
                std::string text =
                    std::string(e.GetSQLState().c_str()) + " " + e.GetMessageKeyOrText().GetAsAnsiString(ENC_UTF_8);
                for (kadro_wstring const& parameter : e.GetMessageParams())
                    text += " [" + parameter.GetAsAnsiString(ENC_UTF_8) + "]";
                return text;
            }
            return "no error";
        }

        SqlDataTypeUtilities m_sqlUtilities;
        SqlTypeMetadataFactory m_metadataFactory;
        std::vector<std::unique_ptr<SqlTypeMetadata>> m_metadata;
        std::vector<std::unique_ptr<SqlData>> m_values;
        ZEVParameterReader m_reader;
    };
}

TEST_F(ParameterReaderTest, EachKindOfValueArrivesAsTheBytesTheServerReads)
{
    struct Case
    {
        char const* m_name;
        std::unique_ptr<FakeParameterSource> m_source;
        bool m_null;
        std::string m_data;
    };
    auto utf16 = FakeParameterSource::Bytes(SQL_WVARCHAR, 1, std::string("h\0\xE9\0", 4));
    utf16->m_encoding = ENC_UTF_16LE;
    auto null = FakeParameterSource::Bytes(SQL_VARCHAR, 1, "ignored");
    null->m_null = true;
    Case cases[] = {
        {"character bytes", FakeParameterSource::Bytes(SQL_VARCHAR, 1, "it's \\ x"), false, "it's \\ x"},
        {"UTF-8 wide text", FakeParameterSource::Bytes(SQL_WVARCHAR, 1, "h\xC3\xA9"), false, "h\xC3\xA9"},
        {"UTF-16 wide text", std::move(utf16), false, "h\xC3\xA9"},
        {"binary bytes", FakeParameterSource::Bytes(SQL_VARBINARY, 1, std::string("\0\\\xFF", 3)), false,
         std::string("\0\\\xFF", 3)},
        {"bit byte", FakeParameterSource::Bytes(SQL_BIT, 1, "\x02"), false, "\x02"},
        {"driver integer", FakeParameterSource::Value(SQL_INTEGER, 1, DriverValue<int32_t>(SQL_INTEGER, 42)), false,
         "42"},
        {"standard integer", FakeParameterSource::Value(SQL_INTEGER, 1, StandardValue<int32_t>(SQL_INTEGER, -7)), false,
         "-7"},
        {"standard big integer",
         FakeParameterSource::Value(SQL_BIGINT, 1, StandardValue<int64_t>(SQL_BIGINT, -9007199254740993LL)), false,
         "-9007199254740993"},
        {"standard date",
         FakeParameterSource::Value(SQL_TYPE_DATE, 1, StandardValue<TDWDate>(SQL_TYPE_DATE, TDWDate{2020, 1, 15})),
         false, "2020-01-15"},
        {"text kept as the server sent it",
         FakeParameterSource::Value(SQL_DOUBLE, 1, TextValue(SQL_DOUBLE, "1.50000000000000001")), false,
         "1.50000000000000001"},
        {"null", std::move(null), true, ""},
    };
    for (Case& c : cases)
    {
        ZEVParameterValue const value = m_reader.Read(*c.m_source, 0);
        EXPECT_EQ(c.m_source->m_sqlType, value.m_sqlType) << c.m_name;
        EXPECT_EQ(c.m_null, value.m_isNull) << c.m_name;
        EXPECT_EQ(c.m_data, value.m_data) << c.m_name;
    }
}

TEST_F(ParameterReaderTest, ADefaultValueAndATypeTheServerCannotTakeAreRefusedByPosition)
{
    auto const first = FakeParameterSource::Bytes(SQL_VARCHAR, 1, "a");
    auto defaulted = FakeParameterSource::Bytes(SQL_VARCHAR, 2, "b");
    defaulted->m_default = true;
    std::vector<IParameterSource*> sources{first.get(), defaulted.get()};
    ZEVParameterSet values;
    EXPECT_EQ("HY000 ZEVExecuteError [[SQLState HY000] Default parameter is not supported.]",
              Failure([&] { m_reader.ReadSet(sources, values); }));

    // Refused as an SQL type the driver does not support, by the number and the type the
    // application bound (not the value's own type name, UTINYINT).
    auto const tiny = FakeParameterSource::Bytes(SQL_TINYINT, 2, "\x05");
    sources = {first.get(), tiny.get()};
    EXPECT_EQ("HYC00 ZEVParameterTypeNotSupported [2] [SQL_TINYINT]",
              Failure([&] { m_reader.ReadSet(sources, values); }));

    // The server's parameters take no interval type either.
    auto const interval = FakeParameterSource::Bytes(SQL_INTERVAL_DAY, 2, "3");
    sources = {first.get(), interval.get()};
    EXPECT_EQ("HYC00 ZEVParameterTypeNotSupported [2] [SQL_INTERVAL_DAY]",
              Failure([&] { m_reader.ReadSet(sources, values); }));
}

TEST_F(ParameterReaderTest, PushedPiecesJoinPerSetAndEachSetTakesItsOwnValue)
{
    auto text = FakeParameterSource::Bytes(SQL_VARCHAR, 1, "");
    text->m_pushed = true;
    auto number = FakeParameterSource::Value(SQL_INTEGER, 2, DriverValue<int32_t>(SQL_INTEGER, 5));
    number->m_pushed = true;
    // Set 1: three pieces of text and a number; set 2: one piece and another number.
    for (char const* piece : {"ab", "c'd", "\\e"})
    {
        text->m_bytes = piece;
        m_reader.Push(1, *text);
    }
    m_reader.Push(1, *number);
    text->m_bytes = "second";
    m_reader.Push(2, *text);
    number->m_value = DriverValue<int32_t>(SQL_INTEGER, 6);
    m_reader.Push(2, *number);
    auto const tiny = FakeParameterSource::Bytes(SQL_TINYINT, 3, "\x01");
    EXPECT_EQ("HYC00 ZEVParameterTypeNotSupported [3] [SQL_TINYINT]", Failure([&] { m_reader.Push(1, *tiny); }));

    std::vector<IParameterSource*> const sources{text.get(), number.get()};
    ZEVParameterSet values;
    m_reader.ReadSet(sources, values);
    ASSERT_EQ(2u, values.size());
    EXPECT_EQ("abc'd\\e", values[0].m_data);
    EXPECT_EQ("5", values[1].m_data);
    m_reader.ReadSet(sources, values);
    EXPECT_EQ("second", values[0].m_data);
    EXPECT_EQ("6", values[1].m_data);

    // Nothing pushed for a third set: empty values, never an earlier set's.
    EXPECT_FALSE(m_reader.HasPushed());
    m_reader.ReadSet(sources, values);
    EXPECT_EQ("", values[0].m_data);
    EXPECT_FALSE(values[0].m_isNull);
    EXPECT_EQ("", values[1].m_data);
}

// A value put at execution as NULL (SQLPutData with SQL_NULL_DATA) is NULL, not an empty value,
// whatever its type: the piece's source says NULL while the data is pushed, the parameter's own
// source at the execution does not.
TEST_F(ParameterReaderTest, APushedNullIsNull)
{
    auto text = FakeParameterSource::Bytes(SQL_WVARCHAR, 1, "");
    auto bytes = FakeParameterSource::Bytes(SQL_VARBINARY, 2, "");
    auto flag = FakeParameterSource::Bytes(SQL_BIT, 3, "");
    auto number = FakeParameterSource::Value(SQL_INTEGER, 4, DriverValue<int32_t>(SQL_INTEGER, 5));
    std::vector<IParameterSource*> const sources{text.get(), bytes.get(), flag.get(), number.get()};
    for (IParameterSource* const source : sources)
    {
        auto* const fake = static_cast<FakeParameterSource*>(source);
        fake->m_pushed = true;
        fake->m_null = true;
        m_reader.Push(1, *fake);
        // A second set's value, put as it is.
        fake->m_null = false;
        fake->m_bytes = "1";
        m_reader.Push(2, *fake);
    }
    ZEVParameterSet values;
    m_reader.ReadSet(sources, values);
    ASSERT_EQ(4u, values.size());
    for (ZEVParameterValue const& value : values)
    {
        EXPECT_TRUE(value.m_isNull) << value.m_sqlType;
        EXPECT_EQ("", value.m_data) << value.m_sqlType;
    }
    m_reader.ReadSet(sources, values);
    ASSERT_EQ(4u, values.size());
    EXPECT_EQ("1", values[0].m_data);
    EXPECT_EQ("1", values[1].m_data);
    EXPECT_EQ("1", values[2].m_data);
    EXPECT_EQ("5", values[3].m_data);
    for (ZEVParameterValue const& value : values)
        EXPECT_FALSE(value.m_isNull) << value.m_sqlType;
}

// Text bound into INTERVAL DAY TO SECOND is read by the standard interval converter: ".5" is half
// a second in the column's six fraction digits, and the ODBC forms without a fraction are read too.
TEST_F(ParameterReaderTest, IntervalTextIntoDayToSecondKeepsItsFraction)
{
    // The driver's type singletons for the converters, removed again at the end.
    ZEVUtilityFactory factory;
    KadroTest::ScopedTypeSingletons const singletons(factory);
    DriverTest::RecordingListener listener;
    DEDOruZozizuzadArirudu converters;
    SqlCTypeMetadataFactory cMetadata;
    struct Case
    {
        char const* m_text;
        bool m_negative;
        uint32_t m_day, m_hour, m_minute, m_second, m_fraction;
    };
    for (Case const& c : {Case{"-3 04:05:06.5", true, 3, 4, 5, 6, 500000}, Case{"3 04:05:06", false, 3, 4, 5, 6, 0},
                          Case{"INTERVAL '1 00:00:00.000001' DAY TO SECOND", false, 1, 0, 0, 0, 1}})
    {
        SqlCData text(cMetadata, SQL_C_CHAR);
        std::string bytes = c.m_text;
        text.SetDataPtr(reinterpret_cast<unsigned char*>(&bytes[0]));
        text.SetLength(static_cast<int64_t>(bytes.size()));
        ZEVSqlDataFactory factory;
        m_values.emplace_back(factory.CreateNewSqlData(Metadata(SQL_INTERVAL_DAY_TO_SECOND)));
        SqlData& target = *m_values.back();
        target.GetMetadata()->SetPrecision(6);
        target.GetMetadata()->SetLengthOrIntervalPrecision(9);
        AutoPtr<ICToSqlConverter> converter = converters.CreateNewCToSqlConverter(text, target, &listener);
        ASSERT_FALSE(converter.IsNull());
        AutoPtr<ConversionResult> result(converter->Convert(text, target));
        EXPECT_TRUE(result.IsNull()) << c.m_text;
        TDWDaySecondInterval const& v = *static_cast<TDWDaySecondInterval const*>(target.GetBuffer());
        EXPECT_EQ(c.m_negative, v.m_isNegative) << c.m_text;
        EXPECT_EQ((std::vector<uint32_t>{c.m_day, c.m_hour, c.m_minute, c.m_second, c.m_fraction}),
                  (std::vector<uint32_t>{v.m_day, v.m_hour, v.m_minute, v.m_second, v.m_fraction}))
            << c.m_text;
    }
}

// Wide text is transcoded in pieces (the transcoder takes an int length, and a value may be 2 GiB
// and more); a piece never ends between the halves of a surrogate pair, so small pieces give the
// same text as one.
TEST(ParameterWideTextTest, PiecesOfWideTextJoinIntoTheSameUtf8)
{
    auto bytes = [](std::initializer_list<unsigned char> in_bytes)
    { return std::string(in_bytes.begin(), in_bytes.end()); };
    // "a", U+1F600, "b"
    std::string const utf8 = bytes({0x61, 0xF0, 0x9F, 0x98, 0x80, 0x62});
    struct Case
    {
        EncodingType m_encoding;
        std::string m_bytes;
    } const cases[] = {
        {ENC_UTF_16LE, bytes({0x61, 0x00, 0x3D, 0xD8, 0x00, 0xDE, 0x62, 0x00})},
        {ENC_UTF_16BE, bytes({0x00, 0x61, 0xD8, 0x3D, 0xDE, 0x00, 0x00, 0x62})},
        {ENC_UTF_32LE, bytes({0x61, 0, 0, 0, 0x00, 0xF6, 0x01, 0x00, 0x62, 0, 0, 0})},
    };
    for (Case const& c : cases)
    {
        for (std::size_t const piece : {std::size_t{4}, std::size_t{6}, std::size_t{8}, std::size_t{64} << 20})
        {
            EXPECT_EQ(utf8, ZEVParameterReader::WideToUtf8(c.m_bytes, c.m_encoding, piece))
                << c.m_encoding << " in pieces of " << piece;
        }
        EXPECT_EQ("", ZEVParameterReader::WideToUtf8(std::string(), c.m_encoding, 4));
    }
}
