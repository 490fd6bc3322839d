// Executions with parameter arrays over a recording executor: data-at-execution values asked in
// order and pushed in pieces, values collected before the run, the SQLPutData rules, output
// parameters, failing sets, the streaming strategy and cancelling.

#include "ExecutionTestSupport.h"

#include "DAZ/DAZConnPropertyKey.h"
#include "DAZ/DAZDriverSingleton.h"
#include "DAZ/IConnection.h"
#include "Support/AttributeData.h"
#include "Support/EncodingType.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace ExecutionTest
{
    using Kadro::DAZ::DAZ_PARAMSET_ERROR;

    // Drives the data-at-execution protocol by hand: Execute answers SQL_NEED_DATA, ParamData
    // returns the token of the next value and sets its flag, Put sends that value, and once
    // ParamData clears the flag CompleteExecution finishes the run. What reached the executor is
    // then read from m_recording, where a value appears either among the pushed pieces or among
    // the inputs. Both are compared as "set:parameter=bytes", with sets and parameters counted
    // from 1.
    class DataAtExecutionTest : public ExecutionFixture
    {
    protected:
        /// The text in the driver manager's wide encoding (UTF-16LE or UTF-32LE), encoded here.
        static std::string Wide(std::u32string const& in_text)
        {
            std::string bytes;
            bool const utf32 = (Kadro::Support::ENC_UTF_32LE == kadro_wstring::s_driverManagerEncoding);
            // Writes the low byte first, whatever the byte order of the machine running the test.
            auto put16 = [&](uint32_t in_unit)
            {
                bytes.push_back(static_cast<char>(in_unit & 0xFF));
                bytes.push_back(static_cast<char>((in_unit >> 8) & 0xFF));
            };
            for (char32_t c : in_text)
            {
                if (utf32)
                {
                    // Low half first keeps the four bytes little-endian: U+1F600 becomes 00 F6 01
                    // 00.
                    put16(c & 0xFFFF);
                    put16(c >> 16);
                }
                else if (c > 0xFFFF)
                {
                    // Surrogate pair: for U+1F600 the offset is 0xF600, its upper bits give 0xD83D
                    // and its lower ten bits 0xDE00, so the bytes are 3D D8 00 DE.
                    put16(0xD800 + ((c - 0x10000) >> 10));
                    put16(0xDC00 + ((c - 0x10000) & 0x3FF));
                }
                else
                {
                    put16(c);
                }
            }
            return bytes;
        }

        /// SQLPutData, reporting the outcome.
        std::string Put(void const* in_data, SQLLEN in_length)
        {
            // PutData takes a pointer to non-const data, as SQLPutData does, hence the cast. The
            // result is "ok" or a refusal such as "HY090 InvalidStrOrBuffLen 1 1": SQLSTATE,
            // message key, row and column.
            return Outcome([&] { Executor().PutData(const_cast<void*>(in_data), in_length); });
        }

        // Passes the size explicitly, so zero bytes inside the text are sent too instead of ending
        // it.
        std::string Put(std::string const& in_text) { return Put(in_text.data(), static_cast<SQLLEN>(in_text.size())); }

        /// The concatenated bytes of the pushed pieces.
        std::string PushedBytes() const
        {
            // Joining the pieces lets a test check the content without fixing where the driver
            // cuts it.
            std::string bytes;
            for (SeenValue const& value : m_recording.pieces)
            {
                bytes += value.bytes;
            }
            return bytes;
        }

        // The value is stored on the connection, so replacing m_recording does not reset it. A
        // test that runs several cases has to write it for each one.
        void SetConnectionMask(Kadro::DAZ::DAZConnPropertyKey in_key, uint32_t in_value)
        {
            m_connection->GetDAZConnection()->SetProperty(
                in_key, Kadro::Support::AttributeData::MakeNewUInt32AttributeData(in_value));
        }
    };

    TEST_F(DataAtExecutionTest, AnArrayWithAnIgnoredRowAndOneValueAtExecutionInPiecesThatSplitCharacters)
    {
        m_recording.numParams = 1;
        PrepareRecorded();
        SetParamsetSize(5);
        SQLUSMALLINT operations[5] = {SQL_PARAM_PROCEED, SQL_PARAM_IGNORE, SQL_PARAM_PROCEED, SQL_PARAM_PROCEED,
                                      SQL_PARAM_PROCEED};
        SetOperations(operations);
        // 99 is none of the ODBC parameter statuses, so an entry the driver failed to write would
        // show in the checks at the end.
        SQLUSMALLINT statuses[5] = {99, 99, 99, 99, 99};
        SetStatusArray(statuses);
        SQLULEN processed = 77;
        SetProcessed(&processed);

        // Column-wise: 5 cells of 32 bytes.
        unsigned char values[5][32] = {};
        std::string const ab = Wide(U"ab");
        std::memcpy(values[0], ab.data(), ab.size());
        // One row for each kind of cell: data, ignored, null, at execution, default. With row 2
        // skipped, rows 1, 3, 4 and 5 become sets 1, 2, 3 and 4, which is how the recording
        // numbers them.
        SQLLEN lengths[5] = {static_cast<SQLLEN>(ab.size()), 0, SQL_NULL_DATA, SQL_DATA_AT_EXEC, SQL_DEFAULT_PARAM};
        // For a character type the buffer length of 32 is also the distance between cells, so it
        // must equal the inner dimension of values for row 4 to lie at values[3].
        Bind(1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_VARCHAR, 50, values, 32, lengths);

        ASSERT_EQ(SQL_NEED_DATA, Execute());
        bool found = false;
        // The token is the row's own cell, where the driver reads its value.
        EXPECT_EQ(static_cast<void*>(values[3]), ParamData(found));
        ASSERT_TRUE(found);
        // Row 4 is the data store's third set: row 2 is ignored.
        EXPECT_EQ(3u, processed);
        // Asked again when nothing was sent.
        EXPECT_EQ(static_cast<void*>(values[3]), ParamData(found));
        EXPECT_TRUE(found);

        // "é€😀x": pieces cut inside a code unit and inside the surrogate pair (or the UTF-32 unit).
        std::string const text = Wide(U"\u00e9\u20ac\U0001F600x");
        // In UTF-16LE the text is E9 00, AC 20, 3D D8 00 DE, 78 00. The first cut, after 3 bytes,
        // splits the euro sign; the second, after 6, separates the two surrogates. Each piece must
        // still be accepted, because the driver has to keep the incomplete tail until the next one
        // completes it.
        EXPECT_EQ("ok", Put(text.substr(0, 3)));
        EXPECT_EQ("ok", Put(text.substr(3, 3)));
        EXPECT_EQ("ok", Put(text.substr(6)));
        EXPECT_EQ(nullptr, ParamData(found));
        EXPECT_FALSE(found);
        ASSERT_EQ(SQL_SUCCESS, Executor().CompleteExecution());

        EXPECT_EQ("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80x", PushedBytes());
        // Each pushed piece must name set 3, the data store's number, and not row 4, the
        // application's.
        for (SeenValue const& piece : m_recording.pieces)
        {
            EXPECT_EQ(3u, piece.set);
            EXPECT_EQ(1u, piece.parameter);
        }
        // Set 3 is missing here because its value was pushed rather than collected. The null and
        // the default arrive as markers of their own, not as empty text.
        EXPECT_EQ(std::vector<std::string>({"1:1=ab", "2:1=<null>", "4:1=<default>"}), Inputs());
        // Only the first two and last two calls are compared, which leaves open how many pushes
        // the driver makes in between. The order matters: a push precedes the run, and the pushed
        // data is finalized just before Execute.
        EXPECT_EQ(std::vector<std::string>({"Prepare", "PushParamData"}),
                  std::vector<std::string>(m_recording.calls.begin(), m_recording.calls.begin() + 2));
        std::vector<std::string> const tail(m_recording.calls.end() - 2, m_recording.calls.end());
        EXPECT_EQ(std::vector<std::string>({"FinalizePushedParamData", "Execute"}), tail);

        // The status array is indexed by row, not by set: the ignored row 2 keeps its own entry as
        // unused, and set 3 reports in statuses[3].
        EXPECT_EQ(SQL_PARAM_SUCCESS, statuses[0]);
        EXPECT_EQ(SQL_PARAM_UNUSED, statuses[1]);
        EXPECT_EQ(SQL_PARAM_SUCCESS, statuses[2]);
        EXPECT_EQ(SQL_PARAM_SUCCESS, statuses[3]);
        EXPECT_EQ(SQL_PARAM_SUCCESS, statuses[4]);
        // The final count includes the ignored row: 5 rows, although only 4 sets were executed.
        EXPECT_EQ(5u, processed);
    }

    TEST_F(DataAtExecutionTest, AValueThatEndsInsideACharacterIsRefusedWhenSQLParamDataMovesOn)
    {
        m_recording.numParams = 1;
        PrepareRecorded();
        unsigned char buffer[8] = {};
        SQLLEN length = SQL_DATA_AT_EXEC;
        Bind(1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_VARCHAR, 20, buffer, sizeof(buffer), &length);
        ASSERT_EQ(SQL_NEED_DATA, Execute());
        bool found = false;
        ParamData(found);
        ASSERT_TRUE(found);
        // The text takes 6 bytes in UTF-16 (2 for "a", 4 for the pair) and 8 in UTF-32, so its
        // size tells which encoding is in use and hence whether "a" fills 2 or 4 bytes.
        std::string const text = Wide(U"a\U0001F600");
        // All of "a" and one byte of the next character.
        size_t const unit = text.size() == 8 ? 4 : 2;
        // An incomplete character at the end of a piece is no error yet, since another piece could
        // finish it. Only the move to the next value settles that none will come.
        EXPECT_EQ("ok", Put(text.substr(0, unit + 1)));
        // The end of the value finds half a code unit: text that is not text, never U+FFFD.
        EXPECT_EQ(0u, Outcome([&] { ParamData(found); }).find("22018 TextInvalidCodePoint ")) << "refused";
        // EF BF BD is U+FFFD in UTF-8: the broken tail must not reach the executor as a
        // replacement character.
        EXPECT_EQ(std::string::npos, PushedBytes().find("\xef\xbf\xbd"));
    }

    TEST_F(DataAtExecutionTest, CollectedValuesAreAskedFirstThenPushedOnesParameterByParameter)
    {
        m_recording.numParams = 2;
        PrepareRecorded();
        SetParamsetSize(2);
        SQLULEN processed = 0;
        SetProcessed(&processed);
        char text[2][8] = {};
        // SQL_LEN_DATA_AT_EXEC(5) is -105, the second way to mark a cell as data at execution. The
        // announced 5 bytes are not enforced: row 2 sends only "xx" and succeeds.
        SQLLEN textLengths[2] = {SQL_DATA_AT_EXEC, SQL_LEN_DATA_AT_EXEC(5)};
        Bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, text, 8, textLengths);
        SQLINTEGER numbers[2] = {};
        SQLLEN numberLengths[2] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
        // The buffer length of 0 is fine for a fixed-size C type: cells lie sizeof(SQLINTEGER)
        // apart, which the token comparison against &numbers[processed - 1] relies on.
        Bind(2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, numbers, 0, numberLengths);

        ASSERT_EQ(SQL_NEED_DATA, Execute());
        std::vector<std::string> asked;
        SQLINTEGER sent[2] = {41, -7};
        bool found = true;
        // Four values need five ParamData calls, the last one finding nothing. The limit of 10
        // keeps a driver that goes on asking from hanging the test.
        for (int step = 0; step < 10; ++step)
        {
            void* token = ParamData(found);
            if (!found)
            {
                break;
            }
            // Each token is the row's own cell of its parameter.
            bool const number = (processed >= 1) && (processed <= 2) && (token == &numbers[processed - 1]);
            // The range check comes first so that an unexpected count cannot index outside the
            // arrays. Such a step is logged as "?" and fails the comparison of the order.
            bool const character = (processed >= 1) && (processed <= 2) && (token == text[processed - 1]);
            asked.push_back(std::string(number ? "p2" : (character ? "p1" : "?")) + " row " +
                            std::to_string(processed));
            if (number)
            {
                // The number comes from sent, not from the bound cell, which stays 0. Inputs can
                // therefore show 41 and -7 only if the value travelled through SQLPutData.
                EXPECT_EQ("ok", Put(&sent[processed - 1], sizeof(SQLINTEGER)));
            }
            else
            {
                EXPECT_EQ("ok", Put(std::string(processed, 'x')));
            }
        }
        // The integers come first, although they are parameter 2, because they are collected
        // before the run and the text is pushed. Within each parameter the rows go in order.
        EXPECT_EQ(std::vector<std::string>({"p2 row 1", "p2 row 2", "p1 row 1", "p1 row 2"}), asked);
        ASSERT_EQ(SQL_SUCCESS, Executor().CompleteExecution());

        EXPECT_EQ(std::vector<std::string>({"1:1=x", "2:1=xx"}), Pieces());
        std::string one(reinterpret_cast<char const*>(&sent[0]), 4);
        std::string two(reinterpret_cast<char const*>(&sent[1]), 4);
        EXPECT_EQ(std::vector<std::string>({"1:2=" + one, "2:2=" + two}), Inputs());
    }

    TEST_F(DataAtExecutionTest, PutDataRulesForPushedAndWholeValues)
    {
        struct Case
        {
            char const* name;
            bool whole;
            // Text and length are separate so that a case can pass a length that is not the text's
            // size: SQL_NULL_DATA, SQL_DEFAULT_PARAM, SQL_NTS or an invalid one.
            std::vector<std::pair<std::string, SQLLEN>> pieces;
            std::vector<std::string> outcomes;
            std::vector<std::string> pushed;
        };
        // One byte more than the column size of 10 that the cases bind.
        std::string const eleven(11, 'k');
        SQLINTEGER const number = 5;
        std::string const numberBytes(reinterpret_cast<char const*>(&number), sizeof(number));
        // A null or a default must be the whole value, so neither may follow data nor be followed
        // by it, and a refused piece adds nothing to what was already pushed. The length -7
        // matches none of the special ODBC lengths. In the null-terminated case the explicit 7
        // keeps the inner zero in the string, and SQL_NTS must stop there, giving "abc".
        std::vector<Case> const cases = {
            {"null then data",
             false,
             {{"", SQL_NULL_DATA}, {"a", 1}},
             {"ok", "HY020 SendConcatDataForDefaultOrNullParam 1 1"},
             {"1:1=<null>"}},
            {"data then null",
             false,
             {{"a", 1}, {"", SQL_NULL_DATA}},
             {"ok", "HY020 SendConcatDataForDefaultOrNullParam 1 1"},
             {"1:1=a"}},
            {"default first", false, {{"", SQL_DEFAULT_PARAM}}, {"ok"}, {"1:1=<default>"}},
            {"default after data",
             false,
             {{"a", 1}, {"", SQL_DEFAULT_PARAM}},
             {"ok", "HY020 SendConcatDataForDefaultOrNullParam 1 1"},
             {"1:1=a"}},
            {"bad length", false, {{"a", -7}}, {"HY090 InvalidStrOrBuffLen 1 1"}, {}},
            {"null-terminated", false, {{std::string("abc\0def", 7), SQL_NTS}}, {"ok"}, {"1:1=abc"}},
            {"empty string", false, {{"", 0}}, {"ok"}, {"1:1="}},
            {"two pieces", false, {{"ab", 2}, {"cd", 2}}, {"ok", "ok"}, {"1:1=ab", "1:1=cd"}},
            // The column size describes a text parameter and limits nothing, as for a value bound
            // whole: the server refuses what does not fit its column.
            {"crossing the column size",
             false,
             {{"0123456789", 10}, {"a", 1}},
             {"ok", "ok"},
             {"1:1=0123456789", "1:1=a"}},
            {"eleven at once", false, {{eleven, 11}}, {"ok"}, {"1:1=" + eleven}},
        };
        for (Case const& c : cases)
        {
            SCOPED_TRACE(c.name);
            // A fresh recording keeps pieces of the previous case out of this one. It replaces the
            // settings too, so numParams has to be set again before PrepareRecorded.
            m_recording = Recording();
            m_recording.numParams = 1;
            PrepareRecorded();
            char buffer[16] = {};
            SQLLEN length = SQL_DATA_AT_EXEC;
            Bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, buffer, sizeof(buffer), &length);
            ASSERT_EQ(SQL_NEED_DATA, Execute());
            bool found = false;
            ParamData(found);
            ASSERT_TRUE(found);
            std::vector<std::string> outcomes;
            for (auto const& piece : c.pieces)
            {
                outcomes.push_back(Put(piece.first.data(), piece.second));
            }
            // The outcomes are checked before any further ParamData call, so they and the pieces
            // show what SQLPutData alone did.
            EXPECT_EQ(c.outcomes, outcomes);
            EXPECT_EQ(c.pushed, Pieces());
        }

        // A value of a non-character type comes whole: a second piece is refused.
        m_recording = Recording();
        m_recording.numParams = 1;
        PrepareRecorded();
        SQLINTEGER value = 0;
        SQLLEN length = SQL_DATA_AT_EXEC;
        Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, &value, 0, &length);
        ASSERT_EQ(SQL_NEED_DATA, Execute());
        bool found = false;
        ParamData(found);
        ASSERT_TRUE(found);
        EXPECT_EQ("ok", Put(&number, sizeof(number)));
        // The refusal does not spoil the first piece: the value stays complete, and the execution
        // goes on to succeed with 5 as its input.
        EXPECT_EQ("HY019 SendNonCharBinaryConcatData 1 1", Put(&number, sizeof(number)));
        EXPECT_EQ(nullptr, ParamData(found));
        EXPECT_FALSE(found);
        ASSERT_EQ(SQL_SUCCESS, Executor().CompleteExecution());
        EXPECT_EQ(std::vector<std::string>({"1:1=" + numberBytes}), Inputs());
        // A non-character value is collected and handed over as an input, never as a pushed piece.
        EXPECT_TRUE(m_recording.pieces.empty());
    }

    TEST_F(DataAtExecutionTest, ALargePieceIsPushedInChunksOfTheDriversSize)
    {
        // The sizes and marker positions below are worked out from this limit, so a changed limit
        // should fail here first.
        ASSERT_EQ(65532, Kadro::DAZ::DAZDriverSingleton::m_maxPushParamDataChunkSize);
        m_recording.numParams = 1;
        PrepareRecorded();
        char buffer[4] = {};
        SQLLEN length = SQL_DATA_AT_EXEC;
        Bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 300000, buffer, sizeof(buffer), &length);
        ASSERT_EQ(SQL_NEED_DATA, Execute());
        bool found = false;
        ParamData(found);
        std::string big(200000, 'z');
        // The two marks sit on either side of the first cut: index 65531 is the last byte of the
        // first chunk and 65532 the first of the second. A byte lost, repeated or swapped there
        // would show in the joined text.
        big[65531] = 'A';
        big[65532] = 'B';
        EXPECT_EQ("ok", Put(big));
        std::vector<size_t> sizes;
        for (SeenValue const& piece : m_recording.pieces)
        {
            sizes.push_back(piece.bytes.size());
        }
        // Three full chunks carry 196596 bytes, which leaves 3404 of the 200000.
        EXPECT_EQ(std::vector<size_t>({65532, 65532, 65532, 3404}), sizes);
        EXPECT_EQ(big, PushedBytes());
    }

    TEST_F(DataAtExecutionTest, OutputParametersAreWrittenBackAndAFailingSetShowsInTheStatusArray)
    {
        m_recording.numParams = 2;
        // The recording's statuses are keyed by set number from 1, so this failure has to appear
        // at index 1 of the application's array.
        m_recording.statuses[2] = DAZ_PARAMSET_ERROR;
        PrepareRecorded();
        SetParamsetSize(3);
        SQLUSMALLINT statuses[3] = {};
        SetStatusArray(statuses);
        SQLINTEGER inputs[3] = {10, 20, 30};
        SQLLEN inputLengths[3] = {4, 4, 4};
        Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, inputs, 0, inputLengths);
        SQLINTEGER outputs[3] = {};
        SQLLEN outputLengths[3] = {};
        Bind(2, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, outputs, 0, outputLengths);

        // Partial success: the refused set makes the call SQL_SUCCESS_WITH_INFO.
        ASSERT_EQ(SQL_SUCCESS_WITH_INFO, Execute());
        EXPECT_EQ(1001, outputs[0]);
        // The output of the failing set is written back like the others: the failure shows in the
        // status array and the return code, not in a missing value.
        EXPECT_EQ(1002, outputs[1]);
        EXPECT_EQ(1003, outputs[2]);
        EXPECT_EQ(SQL_PARAM_SUCCESS, statuses[0]);
        EXPECT_EQ(SQL_PARAM_ERROR, statuses[1]);
        EXPECT_EQ(SQL_PARAM_SUCCESS, statuses[2]);
        // Three sets with one input parameter each; the output parameter is not handed over as an
        // input.
        EXPECT_EQ(3u, m_recording.inputs.size());
    }

    TEST_F(DataAtExecutionTest, WhenNoSetSucceedsTheBehaviourMaskDecides)
    {
        struct Case
        {
            SQLULEN sets;
            uint32_t mask;
            int16_t code;
        };
        // Every set fails in each case. The value 2 turns that into success only for an array of
        // several sets and 4 only for a single set, so each is also tried on the other kind, where
        // it must change nothing.
        Case const cases[] = {{10, 0, SQL_ERROR}, {10, 2, SQL_SUCCESS}, {10, 4, SQL_ERROR},
                              {1, 0, SQL_ERROR},  {1, 4, SQL_SUCCESS},  {1, 2, SQL_ERROR}};
        for (Case const& c : cases)
        {
            SCOPED_TRACE(std::to_string(c.sets) + " sets, mask " + std::to_string(c.mask));
            m_recording = Recording();
            m_recording.numParams = 1;
            for (uint64_t set = 1; set <= c.sets; ++set)
            {
                m_recording.statuses[set] = DAZ_PARAMSET_ERROR;
            }
            // Written even when it is 0, because the connection still holds the mask of the case
            // before.
            SetConnectionMask(Kadro::DAZ::DAZ_CONN_ODBC_PARAMSET_EXECUTION_ERROR_BEHAVIOUR, c.mask);
            PrepareRecorded();
            SetParamsetSize(c.sets);
            SQLINTEGER values[10] = {};
            SQLLEN lengths[10] = {};
            Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, values, 0, lengths);
            SQLULEN processed = 0;
            SetProcessed(&processed);
            EXPECT_EQ(c.code, Execute());
            // Failed sets count as processed too, whatever the return code.
            EXPECT_EQ(c.sets, processed);
            // A current result must exist exactly when the call did not return SQL_ERROR.
            EXPECT_EQ(SQL_ERROR == c.code, nullptr == Executor().GetCurrentResult());
        }
    }

    TEST_F(DataAtExecutionTest, UnderOdbc2AnyFailedSetFailsTheCallAndAFailedSetKeepsTheCodeWithoutResults)
    {
        for (uint32_t version : {3u, 2u})
        {
            SCOPED_TRACE(version);
            m_recording = Recording();
            m_recording.numParams = 1;
            m_recording.statuses[2] = DAZ_PARAMSET_ERROR;
            // A count of 0: with every set succeeding this would be SQL_NO_DATA.
            m_recording.rowCounts = {0};
            // The version is set before the statement runs, since the same single failure among
            // three sets must give a different return code under each version.
            m_statement->GetDiagManager().SetODBCVersion(version);
            PrepareRecorded();
            SetParamsetSize(3);
            SQLINTEGER values[3] = {};
            SQLLEN lengths[3] = {};
            Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, values, 0, lengths);
            // Version 3 reports the partial success, and the row count of 0 must not turn it into
            // SQL_NO_DATA. Version 2 treats the same run as an error.
            EXPECT_EQ((2 == version) ? SQL_ERROR : SQL_SUCCESS_WITH_INFO, Execute());
        }
    }

    TEST_F(DataAtExecutionTest, TheCodeOfAnArrayFollowsItsSetStatuses)
    {
        struct Case
        {
            std::vector<uint64_t> failed;
            int16_t code;
        };
        // Three sets with a count of 1 each: all done, one or two refused, all refused.
        Case const cases[] = {{{}, SQL_SUCCESS},
                              {{1}, SQL_SUCCESS_WITH_INFO},
                              {{3}, SQL_SUCCESS_WITH_INFO},
                              {{1, 3}, SQL_SUCCESS_WITH_INFO},
                              {{1, 2, 3}, SQL_ERROR}};
        // The code depends on how many sets failed, not on which: a failure in the first or the
        // last set gives the same result, and only three failures out of three give SQL_ERROR.
        for (Case const& c : cases)
        {
            SCOPED_TRACE(::testing::PrintToString(c.failed));
            m_recording = Recording();
            m_recording.numParams = 1;
            for (uint64_t set : c.failed)
            {
                m_recording.statuses[set] = DAZ_PARAMSET_ERROR;
            }
            PrepareRecorded();
            SetParamsetSize(3);
            SQLUSMALLINT statuses[3] = {99, 99, 99};
            SetStatusArray(statuses);
            SQLINTEGER values[3] = {};
            SQLLEN lengths[3] = {};
            Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, values, 0, lengths);
            EXPECT_EQ(c.code, Execute());
            for (uint64_t set = 1; set <= 3; ++set)
            {
                // Set numbers start at 1 and the array at 0: for {1, 3}, entries 0 and 2 must be
                // errors and entry 1 a success.
                bool const refused = c.failed.end() != std::find(c.failed.begin(), c.failed.end(), set);
                EXPECT_EQ(refused ? SQL_PARAM_ERROR : SQL_PARAM_SUCCESS, statuses[set - 1]) << "set " << set;
            }
        }
    }

    TEST_F(DataAtExecutionTest, FewerBoundParametersThanDemandedAreRefusedUnlessTheMaskAllowsThem)
    {
        m_recording.numParams = 2;
        PrepareRecorded();
        SQLINTEGER value = 3;
        SQLLEN length = 4;
        Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, &value, 0, &length);
        // The -1 -1 are the ODBC values for no row and no column: the missing binding belongs to
        // the statement, not to a cell.
        EXPECT_EQ("07002 DescRecNotSeq -1 -1", Outcome([&] { Executor().ResetAndCheckExecuteErrors(); }));

        // There is no second PrepareRecorded: the statement refused above runs once this property
        // is set, with only parameter 1 among its inputs.
        SetConnectionMask(Kadro::DAZ::DAZ_CONN_ODBC_VALIDATE_PARAMETER_COUNT, 1);
        ASSERT_EQ(SQL_SUCCESS, Execute());
        std::string const bytes(reinterpret_cast<char const*>(&value), 4);
        EXPECT_EQ(std::vector<std::string>({"1:1=" + bytes}), Inputs());
    }

    TEST_F(DataAtExecutionTest, ABadDefaultValueBecomes07S01WithItsRowAndColumnAndTheCountIsPublished)
    {
        m_recording.numParams = 1;
        m_recording.badDefault = true;
        PrepareRecorded();
        SetParamsetSize(2);
        // 77 is a filler that neither a correct count nor an untouched zero could be mistaken for,
        // so the check proves the count is published even though the call fails.
        SQLULEN processed = 77;
        SetProcessed(&processed);
        SQLINTEGER values[2] = {};
        SQLLEN lengths[2] = {SQL_DEFAULT_PARAM, SQL_DEFAULT_PARAM};
        Bind(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, values, 0, lengths);
        // The refusal names row 2, column 1, so the row before it is the one that counts as
        // processed.
        EXPECT_EQ("07S01 NoDefaultHere 2 1", Outcome([&] { Execute(); }));
        // No set reported a status: the first row counts as processed.
        EXPECT_EQ(1u, processed);
        EXPECT_FALSE(Executor().HasResults());
    }

    TEST_F(DataAtExecutionTest, StreamingAsksTheApplicationForEarlierRowsAndDropsThem)
    {
        m_recording.numParams = 1;
        m_recording.mode = Kadro::DAZ::DAZ_PUSHED_PARAM_MODE_STREAMING;
        // A pair of set and parameter: the executor asks only for the value of set 3, parameter 1.
        m_recording.requests = {{3, 1}};
        PrepareRecorded();
        SetParamsetSize(3);
        char text[3][4] = {};
        SQLLEN lengths[3] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
        Bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, text, 4, lengths);
        SQLULEN processed = 0;
        SetProcessed(&processed);

        ASSERT_EQ(SQL_NEED_DATA, Execute());
        // The run began before any value arrived.
        EXPECT_EQ("Execute", m_recording.calls.at(1));
        std::vector<SQLULEN> rows;
        bool found = true;
        // Three values need four ParamData calls; the limit of 6 only guards against endless
        // asking.
        for (int step = 0; step < 6; ++step)
        {
            ParamData(found);
            if (!found)
            {
                break;
            }
            rows.push_back(processed);
            // Each row sends its own text, "a", "bb" and "ccc", so a piece that came from the
            // wrong row would be recognised.
            EXPECT_EQ("ok", Put(std::string(processed, static_cast<char>('a' + processed - 1))));
        }
        EXPECT_EQ(std::vector<SQLULEN>({1, 2, 3}), rows);
        ASSERT_EQ(SQL_SUCCESS, Executor().CompleteExecution());
        // Rows 1 and 2 had to be asked for because values at execution come in row order, but the
        // executor never requested them, so only row 3 reaches it.
        EXPECT_EQ(std::vector<std::string>({"3:1=ccc"}), Pieces());
    }

    TEST_F(DataAtExecutionTest, EachConversionKindDeliversItsValue)
    {
        struct Case
        {
            char const* name;
            SQLSMALLINT cType;
            SQLSMALLINT sqlType;
            SQLULEN size;
            std::string piece;
            std::string outcome;
            /// Where the value went: pushed pieces or, collected before the run, the inputs.
            std::vector<std::string> pushed;
            std::vector<std::string> inputs;
        };
        // Strings with zero bytes are built with an explicit length, which would otherwise end at
        // the zero: "1:1=" and three bytes make 7. Hex digits are read in pairs and in either
        // case, so "0aFF10" becomes 0A FF 10, while the six digits of "0a0b0c" make three bytes,
        // one too many for a length of 2. The bit is collected and so appears among the inputs, as
        // the character 1.
        std::vector<Case> const cases = {
            {"binary copied",
             SQL_C_BINARY,
             SQL_VARBINARY,
             8,
             std::string("\x01\x00\xff", 3),
             "ok",
             {std::string("1:1=\x01\x00\xff", 7)},
             {}},
            {"hex text into binary",
             SQL_C_CHAR,
             SQL_VARBINARY,
             8,
             "0aFF10",
             "ok",
             {std::string("1:1=\x0a\xff\x10", 7)},
             {}},
            // The value converter measures the converted bytes against the parameter's length.
            {"hex text longer than the binary",
             SQL_C_CHAR,
             SQL_VARBINARY,
             2,
             "0a0b0c",
             "22001 StrRightTruncErr 1 1",
             {},
             {}},
            {"bit into text, whole", SQL_C_BIT, SQL_VARCHAR, 5, std::string("\x01", 1), "ok", {}, {"1:1=1"}},
            // Transcoded text is not held to the column size either.
            {"wide text longer than the column",
             SQL_C_WCHAR,
             SQL_VARCHAR,
             2,
             Wide(U"abc\u00e9"),
             "ok",
             {"1:1=abc\xc3\xa9"},
             {}},
        };
        for (Case const& c : cases)
        {
            SCOPED_TRACE(c.name);
            m_recording = Recording();
            m_recording.numParams = 1;
            PrepareRecorded();
            unsigned char buffer[16] = {};
            SQLLEN length = SQL_DATA_AT_EXEC;
            Bind(1, SQL_PARAM_INPUT, c.cType, c.sqlType, c.size, buffer, sizeof(buffer), &length);
            ASSERT_EQ(SQL_NEED_DATA, Execute());
            bool found = false;
            ParamData(found);
            ASSERT_TRUE(found);
            EXPECT_EQ(c.outcome, Put(c.piece));
            // A refused value ends the case here: the execution is left waiting, and the checks
            // below confirm that nothing was delivered by either way.
            if ("ok" == c.outcome)
            {
                EXPECT_EQ(nullptr, ParamData(found));
                EXPECT_FALSE(found);
                EXPECT_EQ(SQL_SUCCESS, Executor().CompleteExecution());
            }
            EXPECT_EQ(c.pushed, Pieces());
            EXPECT_EQ(c.inputs, Inputs());
        }
    }

    TEST_F(DataAtExecutionTest, StreamingRequestsThatNameNoValueAtExecutionAreRefusedAndStopTheRun)
    {
        struct Case
        {
            char const* name;
            std::vector<std::pair<uint64_t, uint16_t>> requests;
        };
        // With two sets and one parameter, the valid requests are (1,1) and (2,1). The first four
        // cases each step just outside one of these limits. In the last one both requests are
        // valid by themselves, but serving set 2 first already passes set 1, whose value cannot be
        // asked for again.
        std::vector<Case> const cases = {
            {"set 0", {{0, 1}}},
            {"set past the last", {{3, 1}}},
            {"parameter 0", {{1, 0}}},
            {"parameter past the count", {{1, 2}}},
            {"out of order", {{2, 1}, {1, 1}}},
        };
        for (Case const& c : cases)
        {
            SCOPED_TRACE(c.name);
            m_recording = Recording();
            m_recording.numParams = 1;
            m_recording.mode = Kadro::DAZ::DAZ_PUSHED_PARAM_MODE_STREAMING;
            m_recording.requests = c.requests;
            PrepareRecorded();
            SetParamsetSize(2);
            char text[2][4] = {};
            SQLLEN lengths[2] = {SQL_DATA_AT_EXEC, SQL_DATA_AT_EXEC};
            Bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, text, 4, lengths);
            std::string outcome = Outcome([&] { Execute(); });
            bool found = true;
            // The refusal may come from Execute or from a later ParamData call, depending on the
            // request, so the loop supplies values until the first outcome that is not "ok" and
            // keeps that one.
            for (int step = 0; ("ok" == outcome) && found && (step < 4); ++step)
            {
                outcome = Outcome([&] { ParamData(found); });
                if (("ok" == outcome) && found)
                {
                    outcome = Put("v");
                }
            }
            EXPECT_EQ("HY000 NoDataAtExecParameter -1 -1", outcome);
            // The running execution must be cancelled exactly once: without the call it would stay
            // open in the executor, and a second one would mean it is stopped twice.
            EXPECT_EQ(1, std::count(m_recording.calls.begin(), m_recording.calls.end(), "CancelExecute"));
        }
    }

    TEST_F(DataAtExecutionTest, CancelWhileValuesAreAskedDropsTheClassicExecution)
    {
        m_recording.numParams = 1;
        PrepareRecorded();
        char text[4] = {};
        SQLLEN length = SQL_DATA_AT_EXEC;
        Bind(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 10, text, 4, &length);
        ASSERT_EQ(SQL_NEED_DATA, Execute());
        bool found = false;
        ParamData(found);
        ASSERT_TRUE(found);

        // Emptied so that the next check sees only what the cancellation itself calls.
        m_recording.calls.clear();
        m_manager->CancelOperation(false);
        EXPECT_EQ(std::vector<std::string>({"CancelExecute"}), m_recording.calls);
        EXPECT_FALSE(Executor().HasExecution());

        // The next execute starts clean: nothing is left to clear.
        length = 2;
        // The cell and its length were bound by address, so changing both is enough to turn the
        // parameter into an ordinary two-byte value without binding it again.
        std::memcpy(text, "hi", 2);
        m_recording.calls.clear();
        ASSERT_EQ(SQL_SUCCESS, Execute());
        // No CancelExecute appears, so the abandoned execution left nothing behind.
        // FinalizePushedParamData is called even though this run pushed no data.
        EXPECT_EQ(std::vector<std::string>({"FinalizePushedParamData", "Execute"}), m_recording.calls);
    }
}
