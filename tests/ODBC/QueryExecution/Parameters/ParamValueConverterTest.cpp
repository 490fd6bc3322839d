// Input values from the application's C buffers into the sources' SQL values: the length and
// indicator words, source lengths, the sized SQL value, and the per-parameter converter cache.

#include "ParametersTestSupport.h"

#include "Descriptor/DescriptorRecord.h"
#include "QueryExecution/Parameters/ExecuteParamSource.h"
#include "QueryExecution/Parameters/ParamValueConverter.h"
#include "Support/TypedDataWrapper/SqlCData.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "Support/kadro_wstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace ParametersTest
{
    using Kadro::ODBC::AppDescriptorRecord;
    using Kadro::ODBC::ExecuteParamSource;
    using Kadro::ODBC::ParamValueConverter;

    namespace
    {
        // Copies by GetLength instead of stopping at a zero byte, so an embedded zero takes part
        // in the comparison: "xy\0z" has to come back as four bytes.
        std::string Bytes(Kadro::Support::SqlData& in_value)
        {
            return std::string(static_cast<char const*>(in_value.GetBuffer()), in_value.GetLength());
        }

        /// A character value in UTF-8, whatever encoding it is held in.
        std::string Text(Kadro::Support::SqlData& in_value)
        {
            // Decodes with the encoding named by the value's own metadata and encodes again as
            // UTF-8, so narrow and wide SQL types can be compared with the same literal.
            return Kadro::Support::kadro_wstring(static_cast<unsigned char const*>(in_value.GetBuffer()),
                                                 static_cast<int>(in_value.GetLength()),
                                                 in_value.GetMetadata()->GetEncoding())
                .GetAsAnsiString(Kadro::Support::ENC_UTF_8);
        }
    }

    // A test binds parameter 1, calls Convert with the words it wants to try, and then reads the
    // result from m_source. Convert takes the words as arguments, so they may differ from those
    // given to Bind.
    class ParamValueConverterTest : public StatementTest
    {
    protected:
        /// Converts parameter 1 as bound, with the given length and indicator words.
        bool Convert(SQLLEN const* in_octetLength, SQLLEN const* in_indicator)
        {
            // A new source for each call keeps the NULL and default marks of the previous
            // conversion out of the next. It also destroys the old source, so SQL data fetched
            // from that one must not be used afterwards.
            m_source.reset(Ipd().MakeNewExecuteParamSource(1, true));
            m_source->ResetForInput();
            AppDescriptorRecord* record = Apd().GetRecordIfAny(1);
            record->SetOffset(0, 0, 1);
            // The 3 and the 1 are the cell that a refusal names, which is why the outcomes
            // expected from this helper end in "3 1".
            return m_converter->ConvertInputParamValue(in_octetLength, in_indicator, *record->GetCData(), 3, 1,
                                                       *m_source);
        }

        // The base has to run first, because the converter is built from the statement.
        void SetUp() override
        {
            StatementTest::SetUp();
            m_converter.reset(new ParamValueConverter(*m_statement));
        }

        // Lives across Convert calls, and its cached converters with it. A test that changes the
        // bound types between conversions has to reset or replace it.
        std::unique_ptr<ParamValueConverter> m_converter;
        // Null until the first Convert.
        std::unique_ptr<ExecuteParamSource> m_source;
    };

    // The binding stays the same throughout and its data pointer is valid, so the differing
    // results come from the words alone.
    TEST_F(ParamValueConverterTest, TheLengthWordsDecideWhatIsConverted)
    {
        SQLINTEGER value = 41;
        Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, &value, 0, nullptr);

        SQLLEN word = SQL_DEFAULT_PARAM;
        EXPECT_TRUE(Convert(&word, nullptr));
        EXPECT_TRUE(m_source->IsInputDefaultValue());

        // The macro yields -110 for a length of 10. False means that nothing was converted yet,
        // since the application sends the value at execution; the C value must not be marked NULL
        // meanwhile.
        word = SQL_LEN_DATA_AT_EXEC(10);
        EXPECT_FALSE(Convert(&word, &word));
        EXPECT_FALSE(Apd().GetRecordIfAny(1)->GetCData()->IsNull());
        EXPECT_FALSE(m_source->IsInputDefaultValue());
        // The plain form, -2, is recognised in the length word even when there is no indicator.
        word = SQL_DATA_AT_EXEC;
        EXPECT_FALSE(Convert(&word, nullptr));

        // NULL wins although the data pointer still leads to 41.
        word = SQL_NULL_DATA;
        EXPECT_TRUE(Convert(&word, &word));
        EXPECT_TRUE(m_source->IsNull());

        // A fixed C type is not measured: SQL_NTS is no error for it.
        word = SQL_NTS;
        EXPECT_TRUE(Convert(&word, &word));
        EXPECT_FALSE(m_source->IsNull());
        int32_t converted = 0;
        // The buffer is untyped, so the four bytes of the SQL_INTEGER are copied out instead of
        // being read through a cast pointer.
        std::memcpy(&converted, m_source->GetSqlData()->GetBuffer(), sizeof(converted));
        EXPECT_EQ(41, converted);
    }

    TEST_F(ParamValueConverterTest, WithoutDataANullIndicatorOrNoWordAtAllIsNull)
    {
        // The data pointer is null here, so the words have to explain the missing value.
        Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, nullptr, 0, nullptr);
        SQLLEN indicator = SQL_NULL_DATA;
        EXPECT_TRUE(Convert(nullptr, &indicator));
        EXPECT_TRUE(m_source->IsNull());
        // Separate words: an indicator that is no length converts as NULL without data.
        indicator = SQL_NO_TOTAL;
        SQLLEN octetLength = 0;
        EXPECT_TRUE(Convert(&octetLength, &indicator));
        EXPECT_TRUE(m_source->IsNull());
        // No word and no data cannot be converted.
        EXPECT_EQ("HY009 InvalidNullPointerInputParamConv 3 1", Outcome([&] { Convert(nullptr, nullptr); }));
    }

    // A length of SQL_NTS is measured up to the first zero byte, for binary C data too, while an
    // explicit length is taken as given.
    TEST_F(ParamValueConverterTest, CharacterSourcesAreMeasuredAndSized)
    {
        struct Case
        {
            SQLSMALLINT cType;
            SQLSMALLINT sqlType;
            SQLULEN columnSize;
            std::string text;
            SQLLEN octetLength;
            std::string expected;
        };
        // "abc\0zz" with SQL_NTS ends at the zero and gives "abc"; "abcdef" with length 4 gives
        // "abcd" although more text follows. The eight digits 41 42 43 44 become the four bytes
        // "ABCD". The last two rows share their data: SQL_NTS cuts it to two bytes, length 4 keeps
        // the zero.
        Case const cases[] = {
            {SQL_C_CHAR, SQL_VARCHAR, 10, std::string("abc\0zz", 6), SQL_NTS, "abc"},
            {SQL_C_CHAR, SQL_VARCHAR, 10, "abcdef", 4, "abcd"},
            // Hexadecimal text: two digits a byte, room for the bytes only.
            {SQL_C_CHAR, SQL_VARBINARY, 0, "41424344", 8, "ABCD"},
            {SQL_C_BINARY, SQL_VARBINARY, 0, std::string("xy\0z", 4), SQL_NTS, "xy"},
            {SQL_C_BINARY, SQL_VARBINARY, 0, std::string("xy\0z", 4), 4, std::string("xy\0z", 4)},
        };
        for (Case const& c : cases)
        {
            SCOPED_TRACE(c.text + " " + std::to_string(c.octetLength));
            std::string buffer = c.text;
            // Guarantees a zero inside the buffer, so that measuring an SQL_NTS value cannot run
            // past its end.
            buffer.push_back('\0');
            SQLLEN octetLength = c.octetLength;
            Bind(1, SQL_PARAM_INPUT, c.cType, c.sqlType, c.columnSize, &buffer[0], static_cast<SQLLEN>(buffer.size()),
                 &octetLength);
            // The rows change the C and SQL types of the same parameter, and a cached converter
            // would be kept in spite of that.
            m_converter->Reset();
            // Asserted, because after a refusal there is no converted value to compare.
            ASSERT_EQ("ok", Outcome([&] { EXPECT_TRUE(Convert(&octetLength, &octetLength)); }));
            EXPECT_EQ(c.expected, Bytes(*m_source->GetSqlData()));
        }
    }

    // A character value bound whole is held to its column size (some bytes a character) unless the
    // executor leaves what fits the parameter to the server; then it is converted whole. Binary
    // values, and every value when no executor is asked, keep the limit.
    TEST_F(ParamValueConverterTest, TheExecutorSaysWhetherTheColumnSizeHoldsText)
    {
        struct Case
        {
            SQLSMALLINT cType;
            SQLSMALLINT sqlType;
            // When this is false the converter gets no executor, and the limited field has no
            // effect.
            bool askExecutor;
            bool limited;
            std::string outcome;
        };
        std::string const text = "abcdefghijklmnopqrstuvwxyz";
        std::string const refused = "22001 StrRightTruncErr 3 1";
        // The column size is 2 and the text has 26 characters, so a value held to the limit is
        // refused with 22001 and an open one arrives whole. The last two rows are refused although
        // limited is false: one asks no executor, the other is binary.
        Case const cases[] = {
            {SQL_C_CHAR, SQL_WLONGVARCHAR, true, true, refused}, {SQL_C_CHAR, SQL_WLONGVARCHAR, true, false, text},
            {SQL_C_CHAR, SQL_LONGVARCHAR, true, false, text},    {SQL_C_CHAR, SQL_WVARCHAR, true, false, text},
            {SQL_C_CHAR, SQL_VARCHAR, true, true, refused},      {SQL_C_CHAR, SQL_VARCHAR, false, false, refused},
            {SQL_C_BINARY, SQL_VARBINARY, true, false, refused},
        };
        DescribingExecutor executor;
        for (Case const& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.sqlType) + (c.askExecutor ? " asked " : " not asked ") +
                         (c.limited ? "limited" : "open"));
            executor.limits = [&](uint16_t in_parameter)
            {
                // The executor is asked by parameter number, counted from 1.
                EXPECT_EQ(1, in_parameter);
                return c.limited;
            };
            // The executor is fixed at construction, so each row needs its own converter; this
            // also starts it with an empty cache.
            m_converter.reset(new ParamValueConverter(*m_statement, c.askExecutor ? &executor : nullptr));
            std::string buffer = text;
            SQLLEN octetLength = static_cast<SQLLEN>(text.size());
            Bind(1, SQL_PARAM_INPUT, c.cType, c.sqlType, 2, &buffer[0], octetLength, &octetLength);
            std::string const outcome = Outcome([&] { EXPECT_TRUE(Convert(&octetLength, &octetLength)); });
            // A successful row is compared by its text and a refused one by its diagnostic.
            EXPECT_EQ(c.outcome, ("ok" == outcome) ? Text(*m_source->GetSqlData()) : outcome);
            // The application's binding is left as it was.
            EXPECT_EQ(2u, m_source->GetLength());
        }

        // A number written as text keeps the room it is bound with.
        executor.limits = [](uint16_t) { return false; };
        m_converter.reset(new ParamValueConverter(*m_statement, &executor));
        // Six digits do not fit the bound size of 2. The refusal is 22003, for a number, and not
        // the 22001 of cut text.
        SQLINTEGER number = 123456;
        Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_WVARCHAR, 2, &number, 0, nullptr);
        EXPECT_EQ("22003 NumericValOutOfRange 3 1", Outcome([&] { Convert(nullptr, nullptr); }));
    }

    TEST_F(ParamValueConverterTest, BadLengthsAreRefusedWithTheCell)
    {
        char text[] = "abc";
        // SQL_NO_TOTAL is negative but is not SQL_NTS, so it is no usable length for character
        // data.
        SQLLEN octetLength = SQL_NO_TOTAL;
        Bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, text, 4, &octetLength);
        EXPECT_EQ("HY090 InvalidStrOrBuffLen 3 1", Outcome([&] { Convert(&octetLength, &octetLength); }));

        struct Case
        {
            bool data;
            bool word;
            SQLLEN length;
            std::string outcome;
        };
        // The length 5 comes back unchanged although the text has three characters: the data is
        // not looked at. SQL_NTS is passed on as -3, and data without a word gives the same. Null
        // data is accepted with length 0 but refused with 5 or without a word.
        Case const cases[] = {
            {true, true, 5, "5"},
            {false, true, 0, "0"},
            {true, true, SQL_NTS, "-3"},
            {true, false, 0, "-3"},
            {false, true, 5, "HY090 InvalidStrOrBuffLen 2 4"},
            {true, true, -7, "HY090 InvalidStrOrBuffLen 2 4"},
            {false, false, 0, "HY090 InvalidStrOrBuffLen 2 4"},
        };
        for (Case const& c : cases)
        {
            SQLLEN const length = c.length;
            int64_t answer = 0;
            std::string const outcome = Outcome(
                [&] {
                    // Static, so no converter is needed; 2 and 4 are the cell expected in the
                    // refusals.
                    answer = ParamValueConverter::GetLengthOfSourceData(c.data ? text : nullptr,
                                                                        c.word ? &length : nullptr, 2, 4);
                });
            EXPECT_EQ(c.outcome, ("ok" == outcome) ? std::to_string(answer) : outcome) << c.length;
        }
    }

    TEST_F(ParamValueConverterTest, AParameterKeepsItsFirstConverterUntilReset)
    {
        SQLINTEGER value = 5;
        Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, &value, 0, nullptr);
        // This conversion fills the slot of parameter 1 with a converter from SQL_C_SLONG to
        // SQL_INTEGER.
        EXPECT_TRUE(Convert(nullptr, nullptr));
        AppDescriptorRecord* record = Apd().GetRecordIfAny(1);
        Kadro::Support::ICToSqlConverter* first =
            m_converter->GetConverter(1, *record->GetCData(), *m_source->GetSqlData());
        ASSERT_NE(nullptr, first);
        EXPECT_EQ(1u, m_converter->GetNumSlots());

        char text[] = "9";
        SQLLEN octetLength = SQL_NTS;
        // The C type is now character, yet the lookup below returns the integer converter. Whoever
        // binds other types has to call Reset before converting again.
        Bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 0, text, 2, &octetLength);
        record = Apd().GetRecordIfAny(1);
        EXPECT_EQ(first, m_converter->GetConverter(1, *record->GetCData(), *m_source->GetSqlData()));

        // Moving hands the cache over.
        ParamValueConverter moved(*m_converter);
        // The moved-from converter has no slots left, so the cached converter has one holder.
        EXPECT_EQ(0u, m_converter->GetNumSlots());
        EXPECT_EQ(first, moved.GetConverter(1, *record->GetCData(), *m_source->GetSqlData()));
        // Reset keeps the slot but not its converter, and the next lookup makes a new one. That
        // one is checked for null alone, as a new object may get the address of the old.
        moved.Reset();
        EXPECT_EQ(1u, moved.GetNumSlots());
        EXPECT_NE(nullptr, moved.GetConverter(1, *record->GetCData(), *m_source->GetSqlData()));
    }
}
