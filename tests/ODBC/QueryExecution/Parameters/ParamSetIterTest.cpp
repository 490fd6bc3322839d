// The input and output iterators over parameter arrays, and the store of values collected before
// the run.

#include "ParametersTestSupport.h"

#include "QueryExecution/Parameters/ExecuteParamSource.h"
#include "QueryExecution/Parameters/InputParamSetIter.h"
#include "QueryExecution/Parameters/OutputParamSetIter.h"
#include "QueryExecution/Parameters/ParamValueConverter.h"
#include "QueryExecution/Parameters/ParameterSetStatusSet.h"
#include "QueryExecution/Parameters/ParameterSets.h"
#include "QueryExecution/Parameters/PreConvertedPushedParameterData.h"
#include "Support/AutoPtr.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ParametersTest
{
    using Kadro::DAZ::IParameterSource;
    using Kadro::ODBC::ExecuteParamSource;
    using Kadro::ODBC::InputParamSetIter;
    using Kadro::ODBC::OutputParamSetIter;
    using Kadro::ODBC::ParameterSets;
    using Kadro::ODBC::ParameterSetStatusSet;
    using Kadro::ODBC::ParamValueConverter;
    using Kadro::ODBC::PreConvertedPushedParameterData;

    namespace
    {
        // Gives the sources of the iterator's current parameter set. The tests also call it once
        // and go on using the pointers after later Next() calls, so they rely on the iterator
        // refilling the same source objects.
        std::vector<IParameterSource*> Sources(Kadro::DAZ::IParameterSetIter& in_iterator)
        {
            // The null entry stands for leftover content. GetParamSources has to replace it, not
            // append to it: for two parameters the callers expect a size of 2 and would see 3
            // otherwise.
            std::vector<IParameterSource*> sources{nullptr};
            in_iterator.GetParameterSet()->GetParamSources(sources);
            return sources;
        }

        // Turns a missing data pointer into "<null>", so that a NULL value can't be mistaken for
        // an empty text. For a value pushed at execution time GetInputData throws, which the first
        // test uses.
        std::string Text(IParameterSource& in_source)
        {
            uint32_t length = 0;
            void const* data = in_source.GetInputData(length);
            // The text is built from pointer and length, so it doesn't depend on a terminator.
            return (nullptr == data) ? std::string("<null>") : std::string(static_cast<char const*>(data), length);
        }

        // Reads four bytes whatever the null flag says, so it is meaningful just for a non-null
        // 32-bit integer parameter.
        int32_t Integer(IParameterSource& in_source)
        {
            int32_t value = 0;
            std::memcpy(&value, in_source.GetInputSqlData()->GetBuffer(), sizeof(value));
            return value;
        }

        // Stores a 32-bit integer as a non-null value. The flag is cleared here because the tests
        // reuse one SqlData, and an earlier SetNull(true) would otherwise still hold.
        void SetInteger(Kadro::Support::SqlData& io_value, int32_t in_value)
        {
            io_value.SetNull(false);
            std::memcpy(io_value.GetBuffer(), &in_value, sizeof(in_value));
        }
    }

    class ParamSetIterTest : public StatementTest
    {
    protected:
        // Needed to construct a ParameterSetStatusSet, so the output tests use it and the input
        // tests don't.
        DescribingExecutor m_executor;
    };

    // Runs three application rows, the middle one ignored, and checks that the iterator counts and
    // numbers the two remaining ones as sets 1 and 2.
    TEST_F(ParamSetIterTest, InputRowsSkipIgnoredOnesAndMarkNullAndPushedValues)
    {
        // Column-wise: parameter 1 an integer array, parameter 2 text of 8 bytes a row.
        SQLINTEGER numbers[3] = {10, 20, 30};
        // The last indicator overrides the 30 in the array: row 3 must read as NULL.
        SQLLEN numberIndicators[3] = {0, 0, SQL_NULL_DATA};
        char texts[3][8] = {"abc", "zzz", "def"};
        // Row 1 is measured up to its terminator, giving 3 for "abc". Row 3 has "def" in its
        // buffer, but SQL_DATA_AT_EXEC means that the value comes later, so the buffer must not be
        // read.
        SQLLEN textLengths[3] = {SQL_NTS, 3, SQL_DATA_AT_EXEC};
        SQLUSMALLINT operations[3] = {SQL_PARAM_PROCEED, SQL_PARAM_IGNORE, SQL_PARAM_PROCEED};
        Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, numbers, 0, numberIndicators);
        // 20 is the column size, while 8 is the buffer length and thereby the distance from one
        // row's text to the next.
        Bind(2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, texts, 8, textLengths);
        SetParamsetSize(3);
        SetOperations(operations);

        ParameterSets sets(Apd(), true);
        ParamValueConverter converter(*m_statement);
        PreConvertedPushedParameterData preConverted(*m_statement, 2);
        EXPECT_FALSE(preConverted.HasEntry(2)); // text to text is streamed to the data store
        InputParamSetIter inputs(*m_statement, 2, sets, converter, preConverted);
        // Three rows less the ignored one. The index is 0 until the first Next(), since sets are
        // numbered from 1.
        EXPECT_EQ(2u, inputs.GetParameterSetCount());
        EXPECT_EQ(0u, inputs.GetParameterSetIndex());
        EXPECT_FALSE(inputs.IsEmpty());

        ASSERT_TRUE(inputs.Next());
        EXPECT_EQ(1u, inputs.GetParameterSetIndex());
        std::vector<IParameterSource*> sources = Sources(inputs);
        ASSERT_EQ(2u, sources.size());
        EXPECT_EQ(10, Integer(*sources[0]));
        EXPECT_EQ("abc", Text(*sources[1]));
        EXPECT_FALSE(sources[1]->IsPushedValue());

        // Row 3 is data-store set 2.
        ASSERT_TRUE(inputs.Next());
        EXPECT_EQ(2u, inputs.GetParameterSetIndex());
        // These are the pointers taken at set 1, with no new call of Sources: the second Next()
        // has loaded row 3 into the same objects.
        EXPECT_TRUE(sources[0]->IsNull());
        EXPECT_EQ("<null>", Text(*sources[0]));
        EXPECT_TRUE(sources[1]->IsPushedValue());
        // A pushed value has no data to read here. The error is raised by the source itself and
        // carries -1 for both row and parameter, unlike the errors from Next() in the tests below,
        // which name them.
        EXPECT_EQ("HY000 CannotReadFromPushedParam -1 -1", Outcome([&] { Text(*sources[1]); }));

        EXPECT_FALSE(inputs.Next());
        // A Next() that finds no more rows leaves the index on the last set rather than moving it
        // to 3.
        EXPECT_EQ(2u, inputs.GetParameterSetIndex());
    }

    // Binds one integer inside a struct and lets row size and bind offset together locate it. Each
    // row holds a different value, so a wrong address shows in the result.
    TEST_F(ParamSetIterTest, RowWiseBindingWithABindOffset)
    {
        // One application row: the indicator at byte 0, the value at byte 8 and padding up to 24
        // bytes, so that the row size is clearly larger than the value.
        struct Row
        {
            SQLLEN indicator;
            SQLINTEGER value;
            char pad[12];
        };
        // The descriptor is given the literal 24 as its row size below, so the struct must have
        // exactly that size or the rows would be read out of step.
        static_assert(24 == sizeof(Row), "24-byte rows");
        // 8 bytes of lead plus 3 rows of 24 make 80 bytes. The lead is what the bind offset has to
        // skip.
        std::vector<unsigned char> memory(8 + 3 * sizeof(Row), 0);
        for (int r = 0; r < 3; ++r)
        {
            Row row{0, 100 + r, {}};
            std::memcpy(memory.data() + 8 + r * sizeof(Row), &row, sizeof(row));
        }
        // Bound at addresses 8 bytes before the rows; the offset moves them.
        Row* bound = reinterpret_cast<Row*>(memory.data());
        // The value is bound at byte 8 of the memory. With the offset of 8, row r is read at 16 +
        // 24 * r: bytes 16, 40 and 64, holding 100, 101 and 102. The indicator is bound at byte 0
        // and moves to byte 8 in the same way.
        Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, &bound->value, 0, &bound->indicator);
        SetParamsetSize(3);
        // A nonzero bind type switches the descriptor to row-wise binding and is the distance
        // between rows. Without it the integers would be taken as a packed array.
        ASSERT_EQ(SQL_SUCCESS, Apd().SQLSetDescFieldW(0, SQL_DESC_BIND_TYPE, reinterpret_cast<SQLPOINTER>(24), 0));
        Apd().SetBindOffsetValue(8);

        ParameterSets sets(Apd(), true);
        ParamValueConverter converter(*m_statement);
        PreConvertedPushedParameterData preConverted(*m_statement, 1);
        InputParamSetIter inputs(*m_statement, 1, sets, converter, preConverted);
        std::vector<int32_t> read;
        while (inputs.Next())
        {
            read.push_back(Integer(*Sources(inputs)[0]));
        }
        EXPECT_EQ((std::vector<int32_t>{100, 101, 102}), read);
    }

    // Parameter 1 fails in row 1, before parameter 2 has had its turn. The value collected for
    // parameter 2 in that row must be used up all the same, or each later row would read the value
    // of the row before it.
    TEST_F(ParamSetIterTest, AFailedRowSkipsItsCollectedValuesSoTheNextRowReadsItsOwn)
    {
        // Parameter 1 text that must be a number; parameter 2 an integer given at execution time
        // and collected before the run.
        char texts[2][4] = {"x", "5"};
        SQLLEN textLengths[2] = {SQL_NTS, SQL_NTS};
        SQLINTEGER numbers[2] = {0, 0};
        SQLLEN numberLengths[2] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
        Bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_INTEGER, 0, texts, 4, textLengths);
        Bind(2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, numbers, 0, numberLengths);
        SetParamsetSize(2);

        PreConvertedPushedParameterData preConverted(*m_statement, 2);
        // The C type and the SQL type are both integers here, yet the parameter gets an entry; in
        // the first test text to text gets none.
        ASSERT_TRUE(preConverted.HasEntry(2));
        // Text into an integer is converted by the driver too, but nothing was collected for it.
        EXPECT_TRUE(preConverted.HasEntry(1));
        EXPECT_FALSE(preConverted.HasValues(1));
        {
            // The same holder is filled twice and is destroyed before the iterator runs, so the
            // store can't depend on the holder's buffer: each added value must stay as it was when
            // added.
            std::unique_ptr<ExecuteParamSource> holder(Ipd().MakeNewExecuteParamSource(2, true));
            SetInteger(*holder->GetSqlData(), 111);
            preConverted.AddConvertedValue(2, holder->GetSqlData());
            SetInteger(*holder->GetSqlData(), 222);
            preConverted.AddConvertedValue(2, holder->GetSqlData());
        }

        ParameterSets sets(Apd(), true);
        ParamValueConverter converter(*m_statement);
        InputParamSetIter inputs(*m_statement, 2, sets, converter, preConverted);
        // "x" is no number, so the conversion raises 22018. The checks look at the state and at
        // the final " 1 1", row 1 and parameter 1, and leave the message between them open.
        std::string const failure = Outcome([&] { inputs.Next(); });
        EXPECT_EQ("22018", failure.substr(0, 5)) << failure;
        EXPECT_EQ(" 1 1", failure.substr(failure.size() - 4)) << failure;
        // The exception doesn't end the iteration: the next call goes on with row 2.
        ASSERT_TRUE(inputs.Next());
        std::vector<IParameterSource*> sources = Sources(inputs);
        EXPECT_EQ(5, Integer(*sources[0]));
        // 222 belongs to row 2. A result of 111 would mean that the failed row had left its value
        // in the queue.
        EXPECT_EQ(222, Integer(*sources[1]));
        // The indicator still says SQL_DATA_AT_EXEC, but the value was collected, so the source
        // offers it as ordinary data.
        EXPECT_FALSE(sources[1]->IsPushedValue());
    }

    // The indicator of 4 is neither SQL_NULL_DATA nor a data-at-execution mark, so a value is
    // expected, and there is no address to read it from. The error names row 1 and parameter 1.
    TEST_F(ParamSetIterTest, ANullDataPointerWithALengthIsRefused)
    {
        SQLLEN indicator = 4;
        Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, nullptr, 0, &indicator);
        ParameterSets sets(Apd(), true);
        ParamValueConverter converter(*m_statement);
        PreConvertedPushedParameterData preConverted(*m_statement, 1);
        InputParamSetIter inputs(*m_statement, 1, sets, converter, preConverted);
        EXPECT_EQ("HY009 InvalidNullPointerInputParamConv 1 1", Outcome([&] { inputs.Next(); }));
    }

    // Plays the data store's part for two sets: it fills the output sources, reports each set's
    // status and moves on. The application's arrays are checked after the last Next().
    TEST_F(ParamSetIterTest, OutputsAreWrittenBackPerRow)
    {
        // 1 input/output integer, 2 output text into 4-byte buffers, 3 input only.
        SQLINTEGER numbers[2] = {1, 2};
        SQLLEN numberIndicators[2] = {0, 0};
        char texts[2][4] = {};
        SQLLEN textLengths[2] = {0, 0};
        SQLINTEGER inputs[2] = {0, 0};
        Bind(1, SQL_PARAM_INPUT_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, numbers, 0, numberIndicators);
        Bind(2, SQL_PARAM_OUTPUT, SQL_C_CHAR, SQL_VARCHAR, 10, texts, 4, textLengths);
        Bind(3, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, inputs, 0, nullptr);
        SetParamsetSize(2);
        SQLUSMALLINT statuses[2] = {};
        SetStatusArray(statuses);

        ParameterSets sets(Apd(), true);
        ParameterSetStatusSet statusSet(*m_statement, m_executor, sets);
        // The 3 counts all bound parameters; the iterator itself leaves out the input-only one, so
        // two sources remain.
        OutputParamSetIter outputs(*m_statement, statusSet, 3);
        EXPECT_EQ(2u, outputs.GetParameterSetCount());
        std::vector<IParameterSource*> sources = Sources(outputs);
        ASSERT_EQ(2u, sources.size());
        EXPECT_EQ(1, sources[0]->GetParameterNumber());
        EXPECT_EQ(2, sources[1]->GetParameterNumber());

        char const* const words[2] = {"abcdef", "xy"};
        // The first Next() moves onto set 1. There is nothing to write back yet.
        ASSERT_TRUE(outputs.Next());
        for (int set = 0; set < 2; ++set)
        {
            SetInteger(*sources[0]->GetSqlDataForOutput(), 40 + set);
            Kadro::Support::SqlData* text = sources[1]->GetSqlDataForOutput();
            text->SetNull(false);
            text->SetLength(static_cast<uint32_t>(std::strlen(words[set])));
            std::memcpy(text->GetBuffer(), words[set], std::strlen(words[set]));
            // The status has to be reported before Next(), because Next() completes the set it is
            // leaving. Statuses are numbered from 1, the loop from 0.
            statusSet.SetStatus(static_cast<uint64_t>(set) + 1, Kadro::DAZ::DAZ_PARAMSET_SUCCESS);
            // True after set 1, false after set 2. The last call is needed even though no set
            // follows, since it delivers set 2.
            EXPECT_EQ(0 == set, outputs.Next());
        }
        EXPECT_EQ(40, numbers[0]);
        EXPECT_EQ(41, numbers[1]);
        // A 4-byte buffer takes three characters and the terminator. The length reported is that
        // of the whole value, 6, which tells the application how much was cut.
        EXPECT_STREQ("abc", texts[0]);
        EXPECT_EQ(6, textLengths[0]);
        EXPECT_STREQ("xy", texts[1]);
        EXPECT_EQ(2, textLengths[1]);
        // The cut value of set 1 is reported once (without message files the diagnostics add a
        // 01000 record about the missing text).
        std::vector<std::string> const states = HandlesTest::States(m_statement->GetDiagManager());
        EXPECT_EQ(1, std::count(states.begin(), states.end(), "01004 StrRightTruncWarn"))
            << ::testing::PrintToString(states);
        SQLLEN row = 0;
        // Diagnostic records are numbered from 1, so the record count is also the number of the
        // last record. Its row number must be 1, the set whose text was cut; "xy" fits.
        SQLSMALLINT const last = static_cast<SQLSMALLINT>(states.size());
        ASSERT_EQ(SQL_SUCCESS,
                  m_statement->GetDiagManager().SQLGetDiagFieldW(last, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr));
        EXPECT_EQ(1, row);
        // Cutting a value yields a warning but leaves the set's status as it was reported.
        EXPECT_EQ(SQL_PARAM_SUCCESS, statuses[0]);
        EXPECT_EQ(SQL_PARAM_SUCCESS, statuses[1]);
    }

    // SQLBindParameter again with the same C type and another buffer length: the output is written
    // into the length bound last, cut with 01004 to a shorter one and never past it, whole into a
    // longer one. Each first length is bound twice: a bind that repeats the last one may keep the
    // record as it is.
    TEST_F(ParamSetIterTest, AnOutputBoundAgainWithAnotherBufferLengthIsWrittenIntoTheNewLength)
    {
        std::string const value = "hello, an output of 29 bytes.";
        // The expected results of the cases depend on this length, above all the 29-byte buffer
        // that is one byte short once the terminator is counted.
        ASSERT_EQ(29u, value.size());
        // First and last bound buffer length, the text expected in the buffer, and whether it was
        // cut. A buffer of 4 keeps "hel", one of 64 the whole value, and one of 29 keeps 28
        // characters.
        struct Case
        {
            SQLLEN m_first;
            SQLLEN m_second;
            std::string m_written;
            bool m_cut;
        } const cases[] = {{64, 4, "hel", true}, {4, 64, value, false}, {64, 29, value.substr(0, 28), true}};
        for (Case const& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.m_first) + " then " + std::to_string(c.m_second) + " bytes");
            char buffer[80];
            // The fill makes visible any byte written beyond the bound length. The buffer is
            // larger than the longest length bound, 64, so there is always a tail to check.
            std::memset(buffer, '#', sizeof(buffer));
            SQLLEN length = 0;
            for (SQLLEN const bound : {c.m_first, c.m_first, c.m_second})
            {
                // The column size stays at 64 throughout, so the 29-byte value fits the parameter
                // and any cut comes from the buffer length alone.
                ASSERT_EQ(SQL_SUCCESS, m_statement->SQLBindParameter(1, SQL_PARAM_INPUT_OUTPUT, SQL_C_CHAR, SQL_VARCHAR,
                                                                     64, 0, buffer, bound, &length));
            }
            ParameterSets sets(Apd(), true);
            ParameterSetStatusSet statusSet(*m_statement, m_executor, sets);
            OutputParamSetIter outputs(*m_statement, statusSet, 1);
            ASSERT_TRUE(outputs.Next());
            std::vector<IParameterSource*> const sources = Sources(outputs);
            ASSERT_EQ(1u, sources.size());
            Kadro::Support::SqlData* const text = sources[0]->GetSqlDataForOutput();
            text->SetNull(false);
            text->SetLength(static_cast<uint32_t>(value.size()));
            std::memcpy(text->GetBuffer(), value.data(), value.size());
            statusSet.SetStatus(1, Kadro::DAZ::DAZ_PARAMSET_SUCCESS);
            EXPECT_FALSE(outputs.Next());

            // Compares one byte more than the text, so the terminator is checked too.
            EXPECT_EQ(c.m_written + '\0', std::string(buffer, c.m_written.size() + 1));
            // Everything from the last bound length on must still be filler: 76 bytes for a length
            // of 4, 51 for 29.
            EXPECT_EQ(std::string(sizeof(buffer) - static_cast<std::size_t>(c.m_second), '#'),
                      std::string(buffer + c.m_second, sizeof(buffer) - static_cast<std::size_t>(c.m_second)));
            EXPECT_EQ(29, length);
            // As ODBC functions do, SQLBindParameter clears the statement's earlier diagnostics,
            // so the count belongs to this case; the second case could not expect 0 otherwise.
            std::vector<std::string> const states = HandlesTest::States(m_statement->GetDiagManager());
            EXPECT_EQ(c.m_cut ? 1 : 0, std::count(states.begin(), states.end(), "01004 StrRightTruncWarn"))
                << ::testing::PrintToString(states);
        }
    }

    // No one asks for the output value and no status is set. Leaving the set must then not
    // overwrite the application's variable, neither with a default nor with NULL.
    TEST_F(ParamSetIterTest, AnInputOutputValueNeverWrittenKeepsTheInput)
    {
        SQLINTEGER number = 7;
        Bind(1, SQL_PARAM_INPUT_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, &number, 0, nullptr);
        ParameterSets sets(Apd(), true);
        ParameterSetStatusSet statusSet(*m_statement, m_executor, sets);
        OutputParamSetIter outputs(*m_statement, statusSet, 1);
        ASSERT_TRUE(outputs.Next());
        EXPECT_FALSE(outputs.Next());
        EXPECT_EQ(7, number);
    }

    // Both rows share a null data pointer and differ in their indicators. That decides whether the
    // missing buffer matters when the set is completed.
    TEST_F(ParamSetIterTest, AnOutputWithoutABufferFailsItsSet)
    {
        SQLLEN indicators[2] = {SQL_NULL_DATA, 0};
        Bind(1, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, nullptr, 0, indicators);
        SetParamsetSize(2);
        SQLUSMALLINT statuses[2] = {};
        SetStatusArray(statuses);
        ParameterSets sets(Apd(), true);
        ParameterSetStatusSet statusSet(*m_statement, m_executor, sets);
        OutputParamSetIter outputs(*m_statement, statusSet, 1);
        ASSERT_TRUE(outputs.Next());
        // Row 1 marked SQL_NULL_DATA is skipped; row 2 has nowhere to go.
        statusSet.SetStatus(1, Kadro::DAZ::DAZ_PARAMSET_SUCCESS);
        ASSERT_TRUE(outputs.Next());
        statusSet.SetStatus(2, Kadro::DAZ::DAZ_PARAMSET_SUCCESS);
        // The failure comes from the Next() that leaves set 2, and the error names set 2 and
        // parameter 1.
        EXPECT_EQ("HY090 InvalidStrOrBuffLen 2 1", Outcome([&] { outputs.Next(); }));
        EXPECT_EQ(SQL_PARAM_SUCCESS, statuses[0]);
        // Set 2 was reported as a success just before; the failed write-back turns the
        // application's status into an error.
        EXPECT_EQ(SQL_PARAM_ERROR, statuses[1]);
        // The iterator has moved past the failed set.
        EXPECT_EQ(3u, outputs.GetParameterSetIndex());
        // A failed set counts as processed as well.
        EXPECT_EQ(2u, statusSet.GetParamsProcessed());
    }

    // Fills the store as the collecting phase would and reads it back, one queue per parameter.
    // Reads of one parameter don't move the position of another.
    TEST_F(ParamSetIterTest, CollectedValuesReadBackInOrder)
    {
        SQLINTEGER number = 0;
        char text[4] = {};
        Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, &number, 0, nullptr);
        Bind(2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_VARCHAR, 10, &number, 0, nullptr);
        Bind(3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, text, 4, nullptr);
        PreConvertedPushedParameterData store(*m_statement, 3);
        // Parameters 1 and 2 start from a C integer and get entries, for an integer and a text
        // column alike. Text to text, parameter 3, has none.
        EXPECT_TRUE(store.HasEntry(1));
        EXPECT_TRUE(store.HasEntry(2));
        EXPECT_FALSE(store.HasEntry(3));

        std::unique_ptr<ExecuteParamSource> fixed(Ipd().MakeNewExecuteParamSource(1, true));
        SetInteger(*fixed->GetSqlData(), 5);
        store.AddConvertedValue(1, fixed->GetSqlData());
        // A null pointer takes a place in the queue without a value. Reading it returns false,
        // which differs from the NULL added next: that one returns true with the null flag set.
        store.AddConvertedValue(1, nullptr);
        fixed->GetSqlData()->SetNull(true);
        store.AddConvertedValue(1, fixed->GetSqlData());
        SetInteger(*fixed->GetSqlData(), 6);
        store.AddConvertedValue(1, fixed->GetSqlData());

        // A character value carries its own length, so values of different lengths follow.
        std::unique_ptr<ExecuteParamSource> text2(Ipd().MakeNewExecuteParamSource(2, true));
        Kadro::Support::SqlData& value = *text2->GetSqlData();
        value.SetNull(false);
        // The length is set before the bytes are copied, and it also tells the store how many
        // bytes belong to the value.
        value.SetLength(5);
        std::memcpy(value.GetBuffer(), "hello", 5);
        store.AddConvertedValue(2, &value);
        value.SetLength(2);
        std::memcpy(value.GetBuffer(), "hi", 2);
        store.AddConvertedValue(2, &value);
        value.SetLength(1);
        std::memcpy(value.GetBuffer(), "!", 1);
        // The piece joins the value added last: "hi" becomes "hi!" while "hello" stays as it is.
        store.AppendDataToPreviouslyAddedConvertedValue(2, value);

        std::unique_ptr<ExecuteParamSource> out(Ipd().MakeNewExecuteParamSource(1, true));
        Kadro::Support::SqlData& read = *out->GetSqlData();
        ASSERT_TRUE(store.GetNextConvertedValue(1, read));
        int32_t number1 = 0;
        std::memcpy(&number1, read.GetBuffer(), 4);
        EXPECT_EQ(5, number1);
        // False here means an entry without a value, not the end of the queue; the next read goes
        // on to the NULL.
        EXPECT_FALSE(store.GetNextConvertedValue(1, read));
        ASSERT_TRUE(store.GetNextConvertedValue(1, read));
        EXPECT_TRUE(read.IsNull());
        // Uses up the fourth value, the 6, without reading it. Skipping counts as a read, so the
        // position moves by one.
        store.SkipNextConvertedValue(1);

        std::unique_ptr<ExecuteParamSource> textOut(Ipd().MakeNewExecuteParamSource(2, true));
        Kadro::Support::SqlData& readText = *textOut->GetSqlData();
        ASSERT_TRUE(store.GetNextConvertedValue(2, readText));
        EXPECT_EQ("hello", std::string(static_cast<char*>(readText.GetBuffer()), readText.GetLength()));
        ASSERT_TRUE(store.GetNextConvertedValue(2, readText));
        EXPECT_EQ("hi!", std::string(static_cast<char*>(readText.GetBuffer()), readText.GetLength()));
    }

    // A collected value carries a 32-bit length: a piece that would take it past 4 GiB - 1 bytes
    // (said to be that long, so nothing is read from it) is refused, not wrapped into a short value,
    // and the value keeps what it had.
    TEST_F(ParamSetIterTest, ACollectedValuePast4GiBIsRefusedAndKeepsWhatItHad)
    {
        SQLINTEGER number = 0;
        Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_VARCHAR, 10, &number, 0, nullptr);
        PreConvertedPushedParameterData store(*m_statement, 1);
        std::unique_ptr<ExecuteParamSource> source(Ipd().MakeNewExecuteParamSource(1, true));
        Kadro::Support::SqlData& value = *source->GetSqlData();
        value.SetNull(false);
        // The stored value starts with 2 bytes, which sets the limit for the pieces below.
        value.SetLength(2);
        std::memcpy(value.GetBuffer(), "ab", 2);
        store.AddConvertedValue(1, &value);
        unsigned char byte = 'c';
        // The clone keeps the type but marks the buffer as attached, so a piece can point at
        // foreign memory and state any length. AutoPtr remains the owner, as Get() doesn't release
        // it, and it is declared before the piece so that it outlives it.
        Kadro::Support::AutoPtr<Kadro::Support::SqlTypeMetadata> attached = value.GetMetadata()->Clone();
        attached->SetBufferOwnership(Kadro::Support::TDW_BUFFER_ATTACHED);
        Kadro::Support::SqlVarLengthAttachedType piece(attached.Get());
        piece.SetNull(false);
        // With 2 bytes stored, UINT32_MAX - 1 is the smallest piece that is too long: the sum is
        // 4294967296, which 32 bits would wrap to 0. UINT32_MAX would wrap to 1.
        for (uint32_t const said : {UINT32_MAX - 1, UINT32_MAX})
        {
            // Just one byte stands behind the stated length, so the append has to check the sum
            // before it copies.
            piece.AttachBuffer(&byte, said);
            try
            {
                store.AppendDataToPreviouslyAddedConvertedValue(1, piece);
                ADD_FAILURE() << said << " bytes more were taken";
            }
            catch (Kadro::Support::ErrorException const& e)
            {
                EXPECT_EQ("54000", std::string(e.GetSQLState().c_str()));
                EXPECT_EQ("ParamValueTooLong", e.GetMessageKeyOrText().GetAsAnsiString(Kadro::Support::ENC_UTF_8));
                ASSERT_EQ(2u, e.GetMessageParams().size());
                // The second message parameter is the largest length allowed, 4 GiB - 1.
                EXPECT_EQ("4294967295", e.GetMessageParams()[1].GetAsAnsiString(Kadro::Support::ENC_UTF_8));
            }
        }
        // The same piece with its true length is accepted after both refusals. Reading "abc" then
        // shows that neither of them changed the stored "ab".
        piece.AttachBuffer(&byte, 1);
        store.AppendDataToPreviouslyAddedConvertedValue(1, piece);

        std::unique_ptr<ExecuteParamSource> out(Ipd().MakeNewExecuteParamSource(1, true));
        Kadro::Support::SqlData& read = *out->GetSqlData();
        ASSERT_TRUE(store.GetNextConvertedValue(1, read));
        EXPECT_EQ("abc", std::string(static_cast<char*>(read.GetBuffer()), read.GetLength()));
    }

    using ParamSetIterDeathTest = ParamSetIterTest;

    // The alias gives the suite a name ending in DeathTest, which GoogleTest runs ahead of the
    // other suites.
    TEST_F(ParamSetIterDeathTest, ReadingPastTheCollectedValuesIsAnInternalError)
    {
        SQLINTEGER number = 0;
        Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, &number, 0, nullptr);
        // The parameter has an entry but no value was added, so the very first skip is already
        // past the end.
        PreConvertedPushedParameterData store(*m_statement, 1);
        // The statement runs in a child process that must die, and its error output must contain
        // "ReadIndex". Running past the end is thus treated as a broken program, not as an error
        // reported to the application.
        EXPECT_DEATH(store.SkipNextConvertedValue(1), "ReadIndex");
    }
}
