// Protocol 3 message parsing: incremental input, length rules, error results,
// the extended row description, parameters, notices and the start-up packet.

#include "PQTestPeer.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

using namespace PQTest;

namespace
{
    // Builds the description most tests here share. The two columns differ on purpose: the first
    // has all four names and flags 0x0011, the second an empty schema and flags 0x1100, so
    // together they set each of the four flag digits once. The second leaves its type at the
    // default of Column. Tests compare against these texts and flags literally, so a change here
    // must be carried into their expectations.
    std::vector<Column> TwoColumns()
    {
        Column a;
        a.name = "id";
        a.typid = 23;
        a.schema = "public";
        a.table = "t";
        a.column = "id_col";
        a.catalog = "dev";
        a.flags = 0x0011;
        Column b;
        b.name = "label";
        b.schema = "";
        b.table = "t";
        b.column = "label";
        b.catalog = "dev";
        b.flags = 0x1100;
        return {a, b};
    }

    // One complete answer to a query, from the extended description to ReadyForQuery. The label
    // column goes through the three cases a cell can be in: ordinary text, NULL (the marker text
    // "\x01NULL") and an empty value, which must stay distinct from NULL.
    std::string QueryStream()
    {
        return RowDescription(TwoColumns(), true) + DataRow({"1", "one"}) + DataRow({"2", "\x01NULL"}) +
               DataRow({"3", ""}) + CommandComplete("SELECT 3") + ReadyForQuery();
    }

    // A readable summary of one result, to compare parses of the same stream.
    std::string Describe(const pg_result* in_res)
    {
        // The status and error text come first, so that two parses that fail differently also
        // compare as different.
        std::string out = std::to_string(PQresultStatus(in_res)) + "|" + PQresultErrorMessage(in_res) + "|";
        // A result without a row description has no attDescs, so the column part is skipped for
        // it.
        if (in_res->attDescs)
        {
            for (int c = 0; c < PQnfields(in_res); c++)
            {
                const pg_result_column& col = in_res->attDescs[c];
                // A missing schema name is written as "(none)" and an empty one as nothing, which
                // keeps the two apart in the comparison. It also avoids building a string from a
                // null pointer.
                out += std::string(col.name) + "/" + (col.schemaname ? col.schemaname : "(none)") + "/" +
                       std::to_string(col.notnull) + std::to_string(col.autoincrement) + ";";
            }
        }
        for (int r = 0; r < PQntuples(in_res); r++)
        {
            for (int c = 0; c < PQnfields(in_res); c++)
            {
                pg_result_cell cell = PQgetCell(in_res, r, c);
                // The length goes in front of the value because a NULL cell also reads as an empty
                // text: NULL gives "-1:," while an empty value gives "0:,".
                out += std::to_string(cell.len) + ":" + cell.value + ",";
            }
        }
        return out + "|" + in_res->cmdStatus;
    }
}

// Feeds the shared stream in one piece and reads the single result back through the accessor
// functions. It covers names, type numbers, the flags of both columns, NULL against empty, and the
// row count taken from the command tag.
TEST(MessageParsing, WholeStreamGivesRowsAndExtendedColumns)
{
    Conn conn;
    conn.Busy();
    conn.Feed(QueryStream());
    conn.Drain();
    ASSERT_TRUE(conn.Idle());
    ASSERT_EQ(conn.m_results.size(), 1u);
    pg_result* res = conn.m_results[0];
    EXPECT_EQ(PQresultStatus(res), RESULT_ROWS);
    EXPECT_EQ(PQntuples(res), 3);
    EXPECT_STREQ(PQfname(res, 0), "id");
    EXPECT_STREQ(PQfschemaname(res, 0), "public");
    EXPECT_STREQ(PQftablename(res, 0), "t");
    EXPECT_STREQ(PQfcolumnname(res, 0), "id_col");
    EXPECT_STREQ(PQfcatalogname(res, 0), "dev");
    EXPECT_EQ(PQftype(res, 0), 23u);
    // TwoColumns does not set the table number or the column number within the table, so 16384 and
    // 2 are the defaults of the test helpers.
    EXPECT_EQ(PQftable(res, 0), 16384u);
    EXPECT_EQ(PQftablecol(res, 0), 2);
    EXPECT_EQ(PQfmod(res, 0), -1);
    // 0x0011: not null and autoincrement
    EXPECT_EQ(PQfnullable(res, 0), 0);
    EXPECT_EQ(PQfincrementable(res, 0), 1);
    // 0x1100: only the third and fourth flags; an empty schema stays an empty text
    EXPECT_STREQ(PQfschemaname(res, 1), "");
    // The accessor answers the opposite of the flag: notnull is 0 for flags 0x1100, so nullable is
    // 1.
    EXPECT_EQ(PQfnullable(res, 1), 1);
    EXPECT_EQ(PQfincrementable(res, 1), 0);
    EXPECT_EQ(res->attDescs[1].flag3, 1);
    EXPECT_EQ(res->attDescs[1].flag4, 1);
    EXPECT_STREQ(PQgetvalue(res, 0, 1), "one");
    // Row 1 holds the NULL and row 2 the empty value. Both read as "" through PQgetvalue, so the
    // null test and the cell length are what tell them apart.
    EXPECT_EQ(PQgetisnull(res, 1, 1), 1);
    EXPECT_STREQ(PQgetvalue(res, 1, 1), "");
    EXPECT_EQ(PQgetisnull(res, 2, 1), 0);
    EXPECT_EQ(PQgetCell(res, 2, 1).len, 0);
    // The iterator gives the row array itself, indexed first by row and then by column.
    pg_result_cell** rows = PQgetRowIter(res);
    EXPECT_STREQ(rows[2][0].value, "3");
    // The count is cut out of the tag "SELECT 3" and returned as text, not as a number.
    EXPECT_STREQ(PQcmdTuples(res), "3");
}

// Checks that parsing can stop at any byte and go on later. The summary of an unsplit parse is the
// reference. The stream is then cut once at each inner position, and finally fed byte by byte.
TEST(MessageParsing, SplitAtEveryByteGivesTheSameResults)
{
    const std::string stream = QueryStream();
    std::string expected;
    {
        Conn whole;
        whole.Busy();
        whole.Feed(stream);
        whole.Drain();
        ASSERT_EQ(whole.m_results.size(), 1u);
        // The summary is a string of its own, so it stays valid after the reference connection
        // goes out of scope.
        expected = Describe(whole.m_results[0]);
    }
    // Starting at 1 and ending below the size leaves at least one byte on either side of the cut.
    for (size_t split = 1; split < stream.size(); split++)
    {
        Conn conn;
        conn.Busy();
        conn.Feed(stream.substr(0, split));
        conn.Drain();
        // ReadyForQuery takes 6 bytes: the type, a four-byte length and the status. A result can
        // therefore appear before the rest is fed only if the cut lies at or behind size - 6,
        // where CommandComplete has arrived whole.
        EXPECT_TRUE(conn.m_results.empty() || split >= stream.size() - 6) << "split " << split;
        // The last byte of ReadyForQuery is still missing at any of these cuts, so the command
        // cannot be over yet.
        EXPECT_FALSE(conn.Idle()) << "split " << split;
        conn.Feed(stream.substr(split));
        conn.Drain();
        ASSERT_TRUE(conn.Idle()) << "split " << split;
        ASSERT_EQ(conn.m_results.size(), 1u) << "split " << split;
        EXPECT_EQ(Describe(conn.m_results[0]), expected) << "split " << split;
    }
    // and one byte at a time
    Conn conn;
    conn.Busy();
    for (char c : stream)
    {
        // Draining after each byte makes the parser meet every message in all its unfinished
        // states, including a type byte without its length word.
        conn.Feed(std::string(1, c));
        conn.Drain();
    }
    ASSERT_TRUE(conn.Idle());
    ASSERT_EQ(conn.m_results.size(), 1u);
    EXPECT_EQ(Describe(conn.m_results[0]), expected);
}

// Checks which length words are believed. A length the parser cannot accept ends the connection,
// because the start of the next message can no longer be found. A long message of a type that may
// be long is read normally.
TEST(MessageParsing, LengthRules)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        bool syncLoss;
    };
    // The value alone has 40000 bytes, as many as the length refused for the second case. That
    // shows the limit depends on the message type and not on the size by itself.
    std::string bigRow = DataRow({std::string(40000, 'x')});
    // The length word counts its own four bytes, so no valid length is below 4. The bytes 00 00 9c
    // 40 are 40000 (0x9c40), and the explicit size of 4 keeps the leading zeros from ending the
    // string. That case sends no body at all, so the refusal has to come from the header.
    const Case cases[] = {
        {"length below 4", Msg('C').Bytes(-2), true},
        {"40000 bytes of a type that carries no data", std::string("Q") + std::string("\x00\x00\x9c\x40", 4), true},
        {"a 40000-byte data row", RowDescription({Col("v")}, false) + bigRow, false},
    };
    for (const Case& c : cases)
    {
        Conn conn;
        // Without a client_protocol_version the connection reads descriptions in the standard
        // form, which is the form the data row case sends. The old text is freed first because the
        // pointer to it is overwritten.
        free(conn->client_protocol_version);
        conn->client_protocol_version = nullptr;
        conn.Busy();
        conn.Feed(c.bytes);
        conn.Drain();
        // A loss of synchronization must show in two places: the connection turns bad, and the
        // waiting command gets a result that carries the reason.
        if (c.syncLoss)
        {
            EXPECT_EQ(conn->status, CONNECTION_BAD) << c.what;
            ASSERT_FALSE(conn.m_results.empty()) << c.what;
            EXPECT_NE(std::string(PQresultErrorMessage(conn.m_results[0])).find("lost synchronization with server"),
                      std::string::npos)
                << c.what;
        }
        else
        {
            EXPECT_EQ(conn->status, CONNECTION_OK) << c.what;
            // The stream stops after the data row, so nothing has been handed out yet. The row is
            // looked for in conn->result, the result still being built.
            EXPECT_TRUE(conn.m_results.empty()) << c.what;
            ASSERT_NE(conn->result, nullptr);
            EXPECT_EQ(PQntuples(conn->result), 1);
            EXPECT_EQ(PQgetCell(conn->result, 0, 0).len, 40000);
        }
    }
}

// The counterpart of a bad length. Here the length word is right and only the contents do not fill
// it, so the parser still knows where the next message starts. The command fails, but the
// connection stays usable and reaches ReadyForQuery.
TEST(MessageParsing, ContentsThatDisagreeWithTheLengthGiveAnErrorAndStayInStep)
{
    Conn conn;
    conn.Busy();
    // a CommandComplete whose tag is followed by two stray bytes
    conn.Feed(Msg('C').Str("SELECT 1").Raw("zz").Bytes() + ReadyForQuery());
    conn.Drain();
    ASSERT_TRUE(conn.Idle());
    ASSERT_EQ(conn.m_results.size(), 1u);
    EXPECT_EQ(PQresultStatus(conn.m_results[0]), RESULT_FATAL);
    EXPECT_STREQ(PQresultErrorMessage(conn.m_results[0]),
                 "message contents do not agree with length in message type \"C\"\n");
    EXPECT_EQ(conn->status, CONNECTION_OK);
}

// BackendKeyData carries two four-byte numbers and this one has just the first. Bytes for the
// second could be had from the CommandComplete behind it, so the reader must stop at the end given
// by the length word instead of at the end of the buffer.
TEST(MessageParsing, TruncatedBodyNeverReadsIntoTheNextMessage)
{
    Conn conn;
    conn.Busy();
    // a BackendKeyData that is 4 bytes short, followed by a complete message
    conn.Feed(Msg('K').I32(7).Bytes() + CommandComplete("SELECT 0") + ReadyForQuery());
    conn.Drain();
    ASSERT_TRUE(conn.Idle());
    ASSERT_GE(conn.m_results.size(), 1u);
    EXPECT_STREQ(PQresultErrorMessage(conn.m_results[0]),
                 "message contents do not agree with length in message type \"K\"\n");
}

// A text whose zero byte is missing from its message is never looked for in the next message
// (which has zero bytes of its own): the message fails with its own text, the rest stays in step.
TEST(MessageParsing, ATextWithoutItsZeroByteEndsWithItsMessage)
{
    struct Case
    {
        const char* what;
        std::string message;
        const char* error;
    };
    // The error text tells how far the reader got. Faults in the name or the numbers name the "T"
    // message, and faults in the texts behind the numbers name the extended "T" message. In the
    // fourth case three empty texts are present and the fourth is missing, so empty texts must
    // count as read.
    const Case cases[] = {
        {"column name", Msg('T').I16(1).Raw("id").Bytes(), "insufficient data in \"T\" message\n"},
        {"table name of the extended form",
         Msg('T').I16(1).Str("id").I32(16384).I16(2).I32(23).I16(4).I32(-1).I16(0).Str("public").Raw("t").Bytes(),
         "insufficient data in extended \"T\" message\n"},
        {"numbers of a column cut off", Msg('T').I16(1).Str("id").I32(16384).I16(2).I32(23).Bytes(),
         "insufficient data in \"T\" message\n"},
        {"empty texts, the last one cut off",
         Msg('T').I16(1).Str("").I32(0).I16(0).I32(23).I16(4).I32(-1).I16(0).Str("").Str("").Str("").Bytes(),
         "insufficient data in extended \"T\" message\n"},
        {"command tag", Msg('C').Raw("SELECT 1").Bytes(),
         "message contents do not agree with length in message type \"C\"\n"},
    };
    for (const Case& c : cases)
    {
        Conn conn;
        conn.Busy();
        // The parameter status right behind the broken message is the probe for staying in step.
        // It takes effect only if parsing goes on at exactly the first byte after the broken one.
        conn.Feed(c.message + ParameterStatus("application_name", "after") + CommandComplete("SELECT 0") +
                  ReadyForQuery());
        conn.Drain();
        ASSERT_TRUE(conn.Idle()) << c.what;
        // The first result carries the error. The count is left open upwards because further
        // answers follow in the stream.
        ASSERT_GE(conn.m_results.size(), 1u) << c.what;
        EXPECT_STREQ(PQresultErrorMessage(conn.m_results[0]), c.error) << c.what;
        EXPECT_STREQ(PQparameterStatus(conn.Get(), "application_name"), "after") << c.what;
        EXPECT_EQ(conn->status, CONNECTION_OK) << c.what;
    }
}

// The connection expects the extended form by default, so the texts after the column's numbers are
// missing here. The two data rows and the CommandComplete then belong to a command that has
// already failed. They must add neither rows nor a second result, and ReadyForQuery ends the
// skipping.
TEST(MessageParsing, StandardRowDescriptionWhereExtendedIsExpectedSkipsRowsUntilReady)
{
    Conn conn;
    conn.Busy();
    conn.Feed(RowDescription({Col("a")}, false) + DataRow({"1"}) + DataRow({"3"}) + CommandComplete("SELECT 2") +
              ReadyForQuery());
    conn.Drain();
    ASSERT_TRUE(conn.Idle());
    ASSERT_EQ(conn.m_results.size(), 1u);
    EXPECT_EQ(PQresultStatus(conn.m_results[0]), RESULT_FATAL);
    EXPECT_STREQ(PQresultErrorMessage(conn.m_results[0]), "insufficient data in extended \"T\" message\n");
    EXPECT_EQ(PQntuples(conn.m_results[0]), 0);
}

// The server can turn the extended form off while the connection runs. A server_protocol_version
// of "0" is copied into client_protocol_version, and the description behind it in the same buffer
// is already read in the standard form.
TEST(MessageParsing, ServerProtocolVersionZeroSwitchesToTheStandardForm)
{
    Conn conn;
    conn.Busy();
    conn.Feed(ParameterStatus("server_protocol_version", "0") + RowDescription({Col("a")}, false) + DataRow({"x"}) +
              CommandComplete("SELECT 1") + ReadyForQuery());
    conn.Drain();
    ASSERT_EQ(conn.m_results.size(), 1u);
    EXPECT_EQ(PQresultStatus(conn.m_results[0]), RESULT_ROWS);
    // The standard form has no schema name, which shows as a null pointer and not as an empty
    // text. The missing flags read as a nullable column.
    EXPECT_EQ(PQfschemaname(conn.m_results[0], 0), nullptr);
    EXPECT_EQ(PQfnullable(conn.m_results[0], 0), 1);
    EXPECT_STREQ(conn->client_protocol_version, "0");

    // an extended description read in the standard form leaves extraneous data
    conn.ClearResults();
    // The same connection is used again, so the version "0" set by the first command still
    // applies.
    conn.Busy();
    conn.Feed(RowDescription({Col("a"), Col("b")}, true) + CommandComplete("SELECT 0") + ReadyForQuery());
    conn.Drain();
    ASSERT_EQ(conn.m_results.size(), 1u);
    EXPECT_STREQ(PQresultErrorMessage(conn.m_results[0]), "extraneous data in \"T\" message\n");
}

// Runs broken data rows through both ways of storing rows, the whole result and single-row mode,
// and expects the same error text from both. The faulty row must leave no partial row behind, and
// the valid row after it must not be delivered.
TEST(MessageParsing, DataRowFaults)
{
    struct Case
    {
        const char* what;
        std::string row;
        const char* message;
    };
    // An empty row text stands for the case without a description. The others have two columns and
    // go wrong at a certain step. With lengths 1 and 1 but "a" and "bc" as data, one byte is left
    // over, hence extraneous data. With length -5 and no second length word, the bad length is
    // reported before the shortage. A NULL (-1) takes no bytes, so the single byte after it is a
    // cut length word.
    const Case cases[] = {
        {"data row before a description", "",
         "server sent data (\"D\" message) without prior row description (\"T\" message)\n"},
        {"field count differs", DataRow({"1"}), "unexpected field count in \"D\" message\n"},
        {"value longer than the message", Msg('D').I16(2).I32(1).Raw("a").I32(50).Raw("bc").Bytes(),
         "insufficient data in \"D\" message\n"},
        {"bytes after the last value", Msg('D').I16(2).I32(1).Raw("a").I32(1).Raw("bc").Bytes(),
         "extraneous data in \"D\" message\n"},
        {"a length below -1", Msg('D').I16(2).I32(1).Raw("a").I32(-2).Bytes(),
         "invalid field length in \"D\" message\n"},
        {"a length below -1 in a message too short for every length word", Msg('D').I16(2).I32(-5).Bytes(),
         "invalid field length in \"D\" message\n"},
        {"a length word cut short", Msg('D').I16(2).I32(1).Raw("a").Raw(std::string(2, '\0')).Bytes(),
         "insufficient data in \"D\" message\n"},
        {"no length word left after a value", Msg('D').I16(2).I32(3).Raw("abc").Bytes(),
         "insufficient data in \"D\" message\n"},
        {"a NULL, then too little", Msg('D').I16(2).I32(-1).Raw(std::string(1, '\0')).Bytes(),
         "insufficient data in \"D\" message\n"},
        {"a value over the next length word", Msg('D').I16(2).I32(5).Raw("abcde").I32(1).Bytes(),
         "insufficient data in \"D\" message\n"},
    };
    for (const Case& c : cases)
        for (bool singleRow : {false, true})
        {
            SCOPED_TRACE(singleRow ? "single-row mode" : "whole result");
            Conn conn;
            conn.Busy();
            if (singleRow)
            {
                ASSERT_EQ(PQsetSingleRowMode(conn.Get()), 1);
            }
            if (c.row.empty())
            {
                // Leaving out the description makes the data row the first message of the command.
                conn.Feed(DataRow({"1"}) + CommandComplete("SELECT 1") + ReadyForQuery());
            }
            else
            {
                // The row {"5", "6"} is valid for the two columns. If skipping after the error did
                // not work, it would show up as a row or as a further result.
                conn.Feed(RowDescription(TwoColumns(), true) + c.row + DataRow({"5", "6"}) +
                          CommandComplete("SELECT 2") + ReadyForQuery());
            }
            conn.Drain();
            ASSERT_TRUE(conn.Idle()) << c.what;
            ASSERT_EQ(conn.m_results.size(), 1u) << c.what;
            EXPECT_EQ(PQresultStatus(conn.m_results[0]), RESULT_FATAL) << c.what;
            EXPECT_STREQ(PQresultErrorMessage(conn.m_results[0]), c.message) << c.what;
        }
}

// The SQLSTATE is readable from the result as field 'C' and from the connection through
// PQsqlState. The message is put together as the severity, a colon, two spaces, the text and a
// newline, and it is the same in both places.
TEST(MessageParsing, ServerErrorSetsFieldsAndSqlState)
{
    Conn conn;
    conn.Busy();
    conn.Feed(ErrorResponse("42P01", "relation \"nope\" does not exist") + ReadyForQuery());
    conn.Drain();
    ASSERT_EQ(conn.m_results.size(), 1u);
    EXPECT_EQ(PQresultStatus(conn.m_results[0]), RESULT_FATAL);
    EXPECT_STREQ(PQresultErrorField(conn.m_results[0], 'C'), "42P01");
    EXPECT_STREQ(PQresultErrorMessage(conn.m_results[0]), "ERROR:  relation \"nope\" does not exist\n");
    EXPECT_STREQ(PQsqlState(conn.Get()), "42P01");
    EXPECT_STREQ(PQerrorMessage(conn.Get()), "ERROR:  relation \"nope\" does not exist\n");
}

// Follows messages that belong to no result: a notice during a command, an error while idle, and a
// stray CommandComplete while idle. Each adds one entry to m_notices, which is why the expected
// sizes go from 1 to 3.
TEST(MessageParsing, NoticeSetsSqlStateAndIdleErrorIsANotice)
{
    Conn conn;
    conn.Busy();
    // The last argument sets the message type to 'N'. The severity text stays as the helper writes
    // it, so the notice still begins with "ERROR:".
    conn.Feed(ErrorResponse("01000", "just so you know", 'N') + CommandComplete("SET") + ReadyForQuery());
    conn.Drain();
    ASSERT_EQ(conn.m_results.size(), 1u);
    EXPECT_EQ(PQresultStatus(conn.m_results[0]), RESULT_COMMAND_DONE);
    // The code of the notice is kept although the command itself succeeds, so a non-empty SQLSTATE
    // does not mean that the command failed.
    EXPECT_STREQ(PQsqlState(conn.Get()), "01000");
    ASSERT_EQ(conn.m_notices.size(), 1u);
    EXPECT_EQ(conn.m_notices[0], "ERROR:  just so you know\n");

    conn.ClearResults();
    ASSERT_TRUE(conn.Idle());
    conn.Feed(ErrorResponse("57P01", "terminating connection"));
    conn.Drain();
    EXPECT_TRUE(conn.m_results.empty());
    // No result may be left in the making, because the next command would otherwise start with the
    // idle error already in it.
    EXPECT_EQ(conn->result, nullptr);
    ASSERT_EQ(conn.m_notices.size(), 2u);
    EXPECT_STREQ(PQsqlState(conn.Get()), "57P01");

    conn.Feed(CommandComplete("SELECT 1"));
    conn.Drain();
    ASSERT_EQ(conn.m_notices.size(), 3u);
    // 0x43 is 'C', the type byte of CommandComplete. The message is reported and skipped instead
    // of being made into a result.
    EXPECT_EQ(conn.m_notices[2], "message type 0x43 arrived from server while idle\n");
}

// PQgetResult on an idle connection (asked before every send) still parses what waits whole in the
// buffer: a notice or a parameter status read with the last answer is delivered, never skipped; a
// message cut short waits for its rest.
TEST(MessageParsing, GetResultOnAnIdleConnectionParsesWhatIsBuffered)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        size_t notices;
        const char* applicationName;
        bool leftUnread;
    };
    const std::string status = ParameterStatus("application_name", "after");
    // The unfinished case takes 7 bytes of the status message: the type, the four-byte length and
    // the first two letters of the name. The length is therefore known while the body is not
    // complete.
    const Case cases[] = {
        {"nothing", "", 0, "before", false},
        {"a notice", ErrorResponse("01000", "while idle", 'N'), 1, "before", false},
        {"a parameter status", status, 0, "after", false},
        {"half a message", status.substr(0, 7), 0, "before", true},
    };
    for (const Case& c : cases)
    {
        Conn conn;
        // Gives the parameter a known value first, so that a status message that has not been
        // applied shows as "before".
        conn.Feed(ParameterStatus("application_name", "before"));
        conn.Drain();
        ASSERT_TRUE(conn.Idle()) << c.what;
        // Nothing is drained after this feed, so PQgetResult alone has to parse the waiting bytes.
        conn.Feed(c.bytes);
        EXPECT_EQ(PQgetResult(conn.Get()), nullptr) << c.what;
        EXPECT_TRUE(conn.Idle()) << c.what;
        EXPECT_EQ(conn.m_notices.size(), c.notices) << c.what;
        EXPECT_STREQ(PQparameterStatus(conn.Get(), "application_name"), c.applicationName) << c.what;
        // inStart and inEnd enclose the unread bytes. They meet when everything has been used up
        // and stay apart while half a message waits.
        EXPECT_EQ(conn->inStart != conn->inEnd, c.leftUnread) << c.what;
        if (c.leftUnread)
        {
            // Feeds the rest from the byte where the first part stopped. The same call now applies
            // the parameter and empties the buffer, so the first half was neither lost nor read
            // twice.
            conn.Feed(status.substr(c.bytes.size()));
            EXPECT_EQ(PQgetResult(conn.Get()), nullptr) << c.what;
            EXPECT_STREQ(PQparameterStatus(conn.Get(), "application_name"), "after") << c.what;
            EXPECT_EQ(conn->inStart, conn->inEnd) << c.what;
        }
    }
}

TEST(MessageParsing, ErrorPositionIsShownUnderItsLine)
{
    Conn conn;
    conn.Busy();
    // The error message carries just the position. The line that is shown comes from the query
    // text kept in last_query.
    conn->last_query = strdup("SELECT 1\n  foo");
    // Fields are a letter, a text and a zero byte. The zero bytes are added as strings of a given
    // size, since a literal would end at them. The two at the end close the position field and
    // then the list of fields.
    conn.Feed(Msg('E')
                  .Raw("SERROR")
                  .Raw(std::string(1, '\0'))
                  .Raw("C42601")
                  .Raw(std::string(1, '\0'))
                  .Raw("Msyntax error at or near \"foo\"")
                  .Raw(std::string(1, '\0'))
                  .Raw("P12")
                  .Raw(std::string(2, '\0'))
                  .Bytes() +
              ReadyForQuery());
    conn.Drain();
    ASSERT_EQ(conn.m_results.size(), 1u);
    EXPECT_STREQ(PQresultErrorMessage(conn.m_results[0]),
                 "ERROR:  syntax error at or near \"foo\"\nLINE 2:   foo\n          ^\n");
}

// Checks what saving a parameter does beyond storing its text: the server version becomes a number
// and the client encoding becomes an encoding id.
TEST(MessageParsing, ParameterStatus)
{
    struct Case
    {
        const char* version;
        int number;
    };
    // From version 10 on, the second part is the minor number: "10.4" is 10 * 10000 + 4 = 100004.
    // Before that it belongs to the major version: "9.6" is 9 * 10000 + 6 * 100 = 90600. With
    // three parts, "11.5.2" gives 110000 + 500 + 2. A text without a number gives 0.
    const Case cases[] = {{"9.6", 90600}, {"10.4", 100004}, {"11.5.2", 110502}, {"15", 150000}, {"beta", 0}};
    for (const Case& c : cases)
    {
        Conn conn;
        pqSaveParameterStatus(conn.Get(), "server_version", c.version);
        EXPECT_EQ(conn->sversion, c.number) << c.version;
    }
    Conn conn;
    pqSaveParameterStatus(conn.Get(), "application_name", "x");
    EXPECT_STREQ(PQparameterStatus(conn.Get(), "application_name"), "x");
    // Names are compared with their case, so a different spelling is a different parameter.
    EXPECT_EQ(PQparameterStatus(conn.Get(), "Application_Name"), nullptr);
    // Saving an empty value removes the parameter: the lookup then gives a null pointer and not an
    // empty text.
    pqSaveParameterStatus(conn.Get(), "application_name", "");
    EXPECT_EQ(PQparameterStatus(conn.Get(), "application_name"), nullptr);
    pqSaveParameterStatus(conn.Get(), "client_encoding", "UTF8");
    EXPECT_EQ(conn->client_encoding, PG_UTF8);
    // An unknown encoding name replaces the earlier UTF8 with SQL_ASCII, so the old encoding does
    // not stay in force.
    pqSaveParameterStatus(conn.Get(), "client_encoding", "klingon");
    EXPECT_EQ(conn->client_encoding, PG_SQL_ASCII);
}

// Three rows give four results: one per row, and a final one with status RESULT_ROWS and no rows.
// The final one tells the caller that the command succeeded, so a caller has to read on after the
// last row.
TEST(MessageParsing, SingleRowModeGivesOneResultPerRow)
{
    Conn conn;
    conn.Busy();
    ASSERT_EQ(PQsetSingleRowMode(conn.Get()), 1);
    conn.Feed(QueryStream());
    conn.Drain();
    ASSERT_TRUE(conn.Idle());
    ASSERT_EQ(conn.m_results.size(), 4u);
    for (int i = 0; i < 3; i++)
    {
        EXPECT_EQ(PQresultStatus(conn.m_results[i]), RESULT_SINGLE_ROW);
        EXPECT_EQ(PQntuples(conn.m_results[i]), 1);
        EXPECT_STREQ(PQfschemaname(conn.m_results[i], 0), "public");
    }
    EXPECT_STREQ(PQgetvalue(conn.m_results[2], 0, 0), "3");
    EXPECT_EQ(PQresultStatus(conn.m_results[3]), RESULT_ROWS);
    EXPECT_EQ(PQntuples(conn.m_results[3]), 0);

    // a copy of a standard-form description turns absent names into empty texts
    Conn std;
    // Switches to the standard form before the description is fed, since the form is applied when
    // the description is parsed.
    free(std->client_protocol_version);
    std->client_protocol_version = nullptr;
    std.Busy();
    ASSERT_EQ(PQsetSingleRowMode(std.Get()), 1);
    std.Feed(RowDescription({Col("a")}, false) + DataRow({"x"}) + CommandComplete("SELECT 1") + ReadyForQuery());
    std.Drain();
    ASSERT_EQ(std.m_results.size(), 2u);
    // The row result holds a copy of the description and the final result holds the original. That
    // is why the same missing schema reads as "" in the first and as a null pointer in the second.
    EXPECT_STREQ(PQfschemaname(std.m_results[0], 0), "");
    EXPECT_EQ(PQfschemaname(std.m_results[1], 0), nullptr);
}

// The one-row results share their column descriptions: each must stay whole
// whatever order the results (and the command's final result) are freed in.
TEST(MessageParsing, SingleRowResultsOutliveTheirCommandInAnyOrder)
{
    // Declared outside the block so that the row results live on when the connection is destroyed.
    std::vector<pg_result*> rows;
    {
        Conn conn;
        conn.Busy();
        ASSERT_EQ(PQsetSingleRowMode(conn.Get()), 1);
        conn.Feed(QueryStream());
        conn.Drain();
        ASSERT_EQ(conn.m_results.size(), 4u);
        // The vector takes over the first three results. The list of the connection is emptied
        // below, so the same results are not cleared a second time.
        rows.assign(conn.m_results.begin(), conn.m_results.begin() + 3);
        // the final result goes first, with the connection
        PQclear(conn.m_results[3]);
        conn.m_results.clear();
    }
    auto check = [](pg_result* in_row, const char* in_id)
    {
        EXPECT_STREQ(PQfname(in_row, 0), "id");
        EXPECT_STREQ(PQfcolumnname(in_row, 0), "id_col");
        EXPECT_STREQ(PQfschemaname(in_row, 1), "");
        EXPECT_EQ(PQfnullable(in_row, 0), 0);
        EXPECT_EQ(PQfincrementable(in_row, 0), 1);
        EXPECT_STREQ(PQgetvalue(in_row, 0, 0), in_id);
    };
    // The middle row goes first, then the first, then the last. After each step the rows that
    // remain must still read names and flags from the shared descriptions.
    PQclear(rows[1]);
    check(rows[0], "1");
    check(rows[2], "3");
    PQclear(rows[0]);
    check(rows[2], "3");
    PQclear(rows[2]);
}

namespace
{
    /// Parses what has arrived; the next result when one is ready, else nullptr.
    pg_result* NextResult(Conn& io_conn)
    {
        // Unlike Drain, this takes out one result at a time, so the caller can clear or keep a row
        // before the next one is made. A null return means that the buffered messages have been
        // used up without completing a result.
        pqParseInput3(io_conn.Get());
        if (io_conn->asyncStatus != COMMAND_READY)
        {
            return nullptr;
        }
        pg_result* res = pqPrepareAsyncResult(io_conn.Get());
        // Parsing stops while a result is ready, so the status has to go back to busy before the
        // next call can get any further. The result taken out belongs to the caller.
        io_conn->asyncStatus = COMMAND_BUSY;
        return res;
    }

    // The marker that DataRow turns into a NULL, the same text as in QueryStream. The leading 0x01
    // byte keeps it apart from a value that is the word NULL.
    const std::string kNull = "\x01NULL";

    /// The row's cells against the values sent (kNull for NULL): lengths, bytes,
    /// the zero byte after each value, and NULL as an empty text.
    void ExpectRow(const pg_result* in_row, const std::vector<std::string>& in_values)
    {
        // A failed ASSERT leaves this function but not the test that called it. It guards the loop
        // below, which would otherwise read cells that do not exist.
        ASSERT_EQ(PQntuples(in_row), 1);
        ASSERT_EQ(PQnfields(in_row), (int)in_values.size());
        for (size_t c = 0; c < in_values.size(); c++)
        {
            SCOPED_TRACE("column " + std::to_string(c));
            pg_result_cell cell = PQgetCell(in_row, 0, (int)c);
            if (in_values[c] == kNull)
            {
                EXPECT_EQ(cell.len, -1);
                EXPECT_EQ(PQgetisnull(in_row, 0, (int)c), 1);
                EXPECT_STREQ(cell.value, "");
                continue;
            }
            ASSERT_EQ(cell.len, (int)in_values[c].size());
            // Compares by length and then checks the zero byte separately. In reused storage the
            // bytes of an earlier, longer row may follow, so a missing terminator would let text
            // readers run on into old data.
            EXPECT_EQ(std::string(cell.value, (size_t)cell.len), in_values[c]);
            EXPECT_EQ(cell.value[cell.len], '\0');
        }
    }
}

// Single-row mode reuses a cleared row's storage for the next row: rows of
// every shape, each cleared before the next arrives (or kept), must read back
// exactly as sent, also a row far longer than the storage kept and rows kept
// while later ones are made.
TEST(MessageParsing, SingleRowStorageIsReusedSafely)
{
    // 3000 and 700 bytes against values of a few bytes make the rows both grow and shrink between
    // one use of the storage and the next.
    const std::string longText(3000, 'L');
    const std::string midText(700, 'm');
    // A row finds the storage of the row before it when that one was cleared:
    // rows 2 and 5 are longer than what they find, rows 3 and 6 are kept.
    const std::vector<std::vector<std::string>> rows = {
        {"1", "one"},    {kNull, ""},   {longText, "x"}, {"", kNull}, {kNull, kNull},
        {"3", longText}, {midText, ""}, {"2", "two"},    {"", ""},    {"4", "four"},
    };
    Conn conn;
    conn.Busy();
    ASSERT_EQ(PQsetSingleRowMode(conn.Get()), 1);
    conn.Feed(RowDescription(TwoColumns(), true));
    // A description alone completes no result. This call makes the parser take it in, so the first
    // row fed afterwards gives a result at once.
    ASSERT_EQ(NextResult(conn), nullptr);
    std::vector<std::pair<pg_result*, size_t>> kept;
    for (size_t r = 0; r < rows.size(); r++)
    {
        SCOPED_TRACE("row " + std::to_string(r));
        conn.Feed(DataRow(rows[r]));
        pg_result* row = NextResult(conn);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(PQresultStatus(row), RESULT_SINGLE_ROW);
        EXPECT_STREQ(PQfname(row, 1), "label");
        ExpectRow(row, rows[r]);
        // Keeps rows 0, 3, 6 and 9 and clears the others before the next row is fed. After a
        // cleared row there is storage to take over, and after a kept one there is none.
        if (r % 3 == 0)
        {
            kept.emplace_back(row, r);
        }
        else
        {
            PQclear(row);
        }
    }
    // Reads the kept rows again after all the others were made. Storage handed on too early would
    // show here as the values of a later row.
    for (const auto& k : kept)
    {
        SCOPED_TRACE("kept row " + std::to_string(k.second));
        ExpectRow(k.first, rows[k.second]);
        PQclear(k.first);
    }
    conn.Feed(CommandComplete("SELECT 10") + ReadyForQuery());
    pg_result* last = NextResult(conn);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(PQresultStatus(last), RESULT_ROWS);
    EXPECT_EQ(PQntuples(last), 0);
    PQclear(last);
    // NextResult stopped at the final result, before ReadyForQuery. One more parse takes in that
    // message and makes the connection idle.
    pqParseInput3(conn.Get());
    EXPECT_TRUE(conn.Idle());
}

// A row kept from one command is never handed to the next, whose columns
// differ; a bad row in the middle ends the command with its error, and the
// next command's rows are whole.
TEST(MessageParsing, SingleRowStorageStaysWithItsCommand)
{
    Conn conn;
    conn.Busy();
    ASSERT_EQ(PQsetSingleRowMode(conn.Get()), 1);
    conn.Feed(RowDescription({Col("a"), Col("b"), Col("c")}, true) + DataRow({"1", "2", "3"}));
    pg_result* row = NextResult(conn);
    ASSERT_NE(row, nullptr);
    ExpectRow(row, {"1", "2", "3"});
    PQclear(row);
    // Two values for three columns. The row {"4", "5", "6"} behind it would fit but belongs to a
    // failed command, so the next result is the error and after it comes nothing.
    conn.Feed(DataRow({"1", "2"}) + DataRow({"4", "5", "6"}) + CommandComplete("SELECT 2") + ReadyForQuery());
    pg_result* failed = NextResult(conn);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(PQresultStatus(failed), RESULT_FATAL);
    EXPECT_STREQ(PQresultErrorMessage(failed), "unexpected field count in \"D\" message\n");
    PQclear(failed);
    EXPECT_EQ(NextResult(conn), nullptr);
    ASSERT_TRUE(conn.Idle());

    conn.Busy();
    ASSERT_EQ(PQsetSingleRowMode(conn.Get()), 1);
    // One column instead of three: a row that still used the storage or description of the first
    // command would show the wrong name or number of fields.
    conn.Feed(RowDescription({Col("only")}, true) + DataRow({"seven"}));
    row = NextResult(conn);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(PQfname(row, 0), "only");
    ExpectRow(row, {"seven"});
    PQclear(row);
    // A NULL follows a cleared row with text, so the cell has to be set to length -1 and an empty
    // text without anything of "seven" left.
    conn.Feed(DataRow({kNull}));
    row = NextResult(conn);
    ASSERT_NE(row, nullptr);
    ExpectRow(row, {kNull});
    PQclear(row);
    conn.Feed(CommandComplete("SELECT 2") + ReadyForQuery());
    pg_result* last = NextResult(conn);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(PQresultStatus(last), RESULT_ROWS);
    PQclear(last);
    pqParseInput3(conn.Get());
    EXPECT_TRUE(conn.Idle());
}

// A result that keeps its rows stores each in its own storage sized for the
// row: many rows of every shape (NULLs, empty values, values larger than a
// storage block) across several blocks read back exactly as sent.
TEST(MessageParsing, KeptRowsOfEveryShape)
{
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < 600; i++)
    {
        const std::string n = std::to_string(i);
        // Six shapes take turns, so neighbouring rows differ in their storage needs. The fourth
        // grows with i, from 103 bytes at i = 3 to 697 at i = 597. The fifth alternates between
        // 9000 bytes (i % 12 is 4) and 5000 bytes (i % 12 is 10).
        switch (i % 6)
        {
        case 0:
            rows.push_back({n, "label " + n});
            break;
        case 1:
            rows.push_back({kNull, kNull});
            break;
        case 2:
            rows.push_back({"", kNull});
            break;
        case 3:
            rows.push_back({std::string(100 + i, 'v'), ""});
            break;
        case 4:
            rows.push_back({n, std::string(i % 12 == 4 ? 9000 : 5000, 'w')});
            break;
        default:
            rows.push_back({kNull, n});
            break;
        }
    }
    std::string stream = RowDescription(TwoColumns(), true);
    for (const auto& r : rows)
    {
        stream += DataRow(r);
    }
    Conn conn;
    conn.Busy();
    conn.Feed(stream + CommandComplete("SELECT 600") + ReadyForQuery());
    conn.Drain();
    ASSERT_TRUE(conn.Idle());
    ASSERT_EQ(conn.m_results.size(), 1u);
    const pg_result* res = conn.m_results[0];
    ASSERT_EQ(PQresultStatus(res), RESULT_ROWS);
    ASSERT_EQ(PQntuples(res), (int)rows.size());
    // Compares after all rows are stored, so a later row written over an earlier one would be
    // noticed.
    for (size_t r = 0; r < rows.size(); r++)
    {
        SCOPED_TRACE("row " + std::to_string(r));
        for (int c = 0; c < 2; c++)
        {
            pg_result_cell cell = PQgetCell(res, (int)r, c);
            if (rows[r][c] == kNull)
            {
                EXPECT_EQ(cell.len, -1);
                EXPECT_STREQ(cell.value, "");
                continue;
            }
            ASSERT_EQ(cell.len, (int)rows[r][c].size());
            EXPECT_EQ(std::string(cell.value, (size_t)cell.len), rows[r][c]);
            EXPECT_EQ(cell.value[cell.len], '\0');
        }
    }
}

// Rows of a result without columns are rows all the same, kept or one by one.
TEST(MessageParsing, SingleRowModeWithoutColumns)
{
    {
        // Two empty data rows must still count as 2 rows with 0 fields, so the row count cannot be
        // derived from the cells.
        Conn whole;
        whole.Busy();
        whole.Feed(RowDescription({}, true) + DataRow({}) + DataRow({}) + CommandComplete("SELECT 2") +
                   ReadyForQuery());
        whole.Drain();
        ASSERT_TRUE(whole.Idle());
        ASSERT_EQ(whole.m_results.size(), 1u);
        EXPECT_EQ(PQresultStatus(whole.m_results[0]), RESULT_ROWS);
        EXPECT_EQ(PQntuples(whole.m_results[0]), 2);
        EXPECT_EQ(PQnfields(whole.m_results[0]), 0);
    }
    Conn conn;
    conn.Busy();
    ASSERT_EQ(PQsetSingleRowMode(conn.Get()), 1);
    conn.Feed(RowDescription({}, true) + DataRow({}) + DataRow({}) + CommandComplete("SELECT 2") + ReadyForQuery());
    conn.Drain();
    ASSERT_TRUE(conn.Idle());
    // Two row results and the final one. A row without cells still has to produce a result of its
    // own.
    ASSERT_EQ(conn.m_results.size(), 3u);
    for (int i = 0; i < 2; i++)
    {
        EXPECT_EQ(PQresultStatus(conn.m_results[i]), RESULT_SINGLE_ROW);
        EXPECT_EQ(PQntuples(conn.m_results[i]), 1);
        EXPECT_EQ(PQnfields(conn.m_results[i]), 0);
    }
    EXPECT_EQ(PQresultStatus(conn.m_results[2]), RESULT_ROWS);
}

// One-row results may be cleared on another thread while the connection
// makes the next rows.
TEST(MessageParsing, SingleRowResultsClearedOnAnotherThread)
{
    Conn conn;
    conn.Busy();
    ASSERT_EQ(PQsetSingleRowMode(conn.Get()), 1);
    conn.Feed(RowDescription(TwoColumns(), true));
    ASSERT_EQ(NextResult(conn), nullptr);
    std::mutex lock;
    std::condition_variable ready;
    std::deque<pg_result*> queue;
    bool done = false;
    // Written by the clearing thread alone and read here after join, so it needs no lock.
    int bad = 0;
    std::thread clearer(
        [&]
        {
            for (;;)
            {
                pg_result* row;
                {
                    std::unique_lock<std::mutex> hold(lock);
                    // Waking up needs either a row or the end signal. The thread leaves only when
                    // the queue is empty, so rows still queued when done is set are cleared first.
                    ready.wait(hold, [&] { return done || !queue.empty(); });
                    if (queue.empty())
                    {
                        return;
                    }
                    row = queue.front();
                    queue.pop_front();
                }
                // Copied into a string of its own, and both values are read before PQclear, which
                // ends the life of the row's storage.
                const std::string id = PQgetvalue(row, 0, 0);
                if (std::string(PQgetvalue(row, 0, 1)) != "row " + id)
                {
                    bad++;
                }
                // Clearing happens outside the lock. That lets it overlap with the making of the
                // next row on the other thread, which is the situation under test.
                PQclear(row);
            }
        });
    for (int i = 0; i < 2000; i++)
    {
        // Both values carry the same number, so a row mixed from the storage of two rows is
        // recognized without knowing which row was expected.
        conn.Feed(DataRow({std::to_string(i), "row " + std::to_string(i)}));
        pg_result* row = NextResult(conn);
        ASSERT_NE(row, nullptr);
        std::lock_guard<std::mutex> hold(lock);
        queue.push_back(row);
        ready.notify_one();
    }
    {
        // The flag is changed under the same lock the waiting thread uses for its condition, so
        // the change cannot slip in between its check and its wait.
        std::lock_guard<std::mutex> hold(lock);
        done = true;
        ready.notify_one();
    }
    clearer.join();
    EXPECT_EQ(bad, 0);
    conn.Feed(CommandComplete("SELECT 2000") + ReadyForQuery());
    pg_result* last = NextResult(conn);
    ASSERT_NE(last, nullptr);
    PQclear(last);
}

// Single-row mode can be set only while a command that may return rows is under way and has no
// result yet. The three refusals are a prepare, a query whose description has been parsed, and a
// null connection.
TEST(MessageParsing, SingleRowModeIsRefusedAfterTheFirstResultOrForPrepare)
{
    Conn conn;
    conn.Busy(SENT_PREPARE);
    EXPECT_EQ(PQsetSingleRowMode(conn.Get()), 0);
    conn.Busy(SENT_SIMPLE);
    conn.Feed(RowDescription(TwoColumns(), true));
    // Feeding only puts bytes into the buffer. The description has to be parsed for a result to
    // exist that rules out the change of mode.
    conn.Drain();
    EXPECT_EQ(PQsetSingleRowMode(conn.Get()), 0);
    EXPECT_EQ(PQsetSingleRowMode(nullptr), 0);
}

// A describe is answered by two messages, the parameter types and the row description, and both
// must end up in one result. Its status is RESULT_COMMAND_DONE although it has columns, because no
// rows were asked for.
TEST(MessageParsing, DescribeGivesParameterTypesAndColumns)
{
    Conn conn;
    conn.Busy(SENT_DESCRIBE);
    conn.Feed(Msg('t').I16(2).I32(23).I32(25).Bytes() + RowDescription(TwoColumns(), true) + ReadyForQuery());
    conn.Drain();
    ASSERT_TRUE(conn.Idle());
    ASSERT_EQ(conn.m_results.size(), 1u);
    pg_result* res = conn.m_results[0];
    EXPECT_EQ(PQresultStatus(res), RESULT_COMMAND_DONE);
    EXPECT_EQ(PQnparams(res), 2);
    EXPECT_EQ(PQparamtype(res, 1), 25u);
    EXPECT_EQ(PQnfields(res), 2);
    EXPECT_STREQ(PQfcolumnname(res, 0), "id_col");
}

// The answers of closes written ahead of a command are read away: the command's results are as
// without them. A simple query's closes end with a Sync of their own, so their ReadyForQuery (and
// a refusal before it) is not the query's; an extended command's share its Sync. A CloseComplete
// read between commands is no stray message.
TEST(MessageParsing, AnswersOfClosesAheadAreNotTheCommands)
{
    struct Case
    {
        const char* what;
        SentKind kind;
        int closes;
        bool synced;
        std::string bytes;
        std::vector<ResultStatusType> results;
    };
    // CloseComplete has no body, so the message is just its type and length.
    const std::string closed = Msg('3').Bytes();
    const std::string rows = RowDescription(TwoColumns(), true) + DataRow({"1", "one"}) + CommandComplete("SELECT 1");
    // What a Parse and a Describe are answered with when the statement returns no rows:
    // ParseComplete, one parameter type, then NoData.
    const std::string description = Msg('1').Bytes() + Msg('t').I16(1).I32(23).Bytes() + Msg('n').Bytes();
    // The count says how many closes went out and not how many will answer. In the third case two
    // were sent and one answers before the error, yet the count must be 0 after ReadyForQuery. In
    // the last case the error comes before the closes' own ReadyForQuery, so it must be dropped
    // and the query after it must succeed.
    const std::vector<Case> cases = {
        {"closes, then a Parse and Describe",
         SENT_DESCRIBE,
         2,
         false,
         closed + closed + description + ReadyForQuery(),
         {RESULT_COMMAND_DONE}},
        {"closes, then a Bind and Execute",
         SENT_EXTENDED,
         3,
         false,
         closed + closed + closed + Msg('2').Bytes() + rows + ReadyForQuery(),
         {RESULT_ROWS}},
        {"a failed command: the closes skipped after it never answer",
         SENT_DESCRIBE,
         2,
         false,
         closed + ErrorResponse("42601", "syntax error") + ReadyForQuery(),
         {RESULT_FATAL}},
        {"closes with their own Sync, then a query",
         SENT_SIMPLE,
         1,
         true,
         closed + ReadyForQuery('T') + rows + ReadyForQuery('T'),
         {RESULT_ROWS}},
        {"a refused close with its own Sync, then a query",
         SENT_SIMPLE,
         2,
         true,
         ErrorResponse("XX000", "close refused") + ReadyForQuery() + rows + ReadyForQuery(),
         {RESULT_ROWS}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Conn conn;
        // The closes are recorded before the command is marked as sent, in the order in which they
        // precede it on the wire.
        conn->closesAhead = c.closes;
        conn->closesSynced = c.synced;
        conn.Busy(c.kind);
        conn.Feed(c.bytes);
        conn.Drain();
        EXPECT_TRUE(conn.Idle());
        std::vector<ResultStatusType> statuses;
        for (pg_result* res : conn.m_results)
            statuses.push_back(PQresultStatus(res));
        EXPECT_EQ(statuses, c.results);
        // The text after << is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(conn.m_notices.empty()) << conn.m_notices.front();
        EXPECT_EQ(conn->closesAhead, 0);
        EXPECT_FALSE(conn->closesSynced);
        // A describe must still get its parameter type although the answers of the closes came
        // first in the same buffer.
        if (SENT_DESCRIBE == c.kind && RESULT_COMMAND_DONE == c.results[0])
            EXPECT_EQ(PQparamtype(conn.m_results[0], 0), 23u);
    }

    // Between commands: answers of closes that went out early are no stray messages.
    Conn idle;
    idle->closesAhead = 1;
    idle.Feed(closed);
    idle.Drain();
    EXPECT_TRUE(idle.m_notices.empty());
    EXPECT_EQ(idle->closesAhead, 0);
}

// Compares the start-up packet byte for byte, first with few settings and then with many. The
// variables are unset for the duration of the test, so the result does not depend on the
// environment it runs in.
TEST(MessageParsing, StartupPacketBytes)
{
    ScopedEnv datestyle("PGDATESTYLE", nullptr);
    ScopedEnv tz("PGTZ", nullptr);
    ScopedEnv geqo("PGGEQO", nullptr);
    Conn conn;
    // These texts are allocated with strdup because the test releases them with free at the end.
    conn->pguser = strdup("u");
    conn->dbName = strdup("d");
    conn->pgoptions = strdup("-c extra_float_digits=2");
    conn->send_appname = true;
    int len = 0;
    // The packet is allocated for the caller, who frees it, and its size comes back through len.
    // It contains zero bytes, so it cannot be handled as a plain C string.
    char* packet = pqBuildStartupPacket3(conn.Get(), &len, EnvironmentOptions);
    ASSERT_NE(packet, nullptr);
    // The packet starts with the protocol number, major version 3 and minor version 0 in two bytes
    // each, without a length word in front. The size of 4 is given because the first byte is zero.
    std::string expected("\x00\x03\x00\x00", 4);
    for (const char* s :
         {"user", "u", "database", "d", "options", "-c extra_float_digits=2", "client_protocol_version", "1"})
    {
        expected += s;
        expected.push_back('\0');
    }
    // One more zero byte, in the place of a further name, ends the list of pairs.
    expected.push_back('\0');
    EXPECT_EQ(std::string(packet, len), expected);
    free(packet);

    // the warehouse's parameters, then the application name, encoding and environment
    conn->driver_version = strdup("dv");
    conn->os_version = strdup("ov");
    conn->plugin_name = strdup("pn");
    conn->fbappname = strdup("fb");
    conn->client_encoding_initial = strdup("UTF8");
    std::string text;
    {
        // A PGTZ of "DEFAULT" sends no setting, while an empty PGDATESTYLE is sent as an empty
        // value. The environment counts when the packet is built, so the call has to stay inside
        // this block.
        ScopedEnv defaultTz("PGTZ", "DEFAULT");
        ScopedEnv emptyDatestyle("PGDATESTYLE", "");
        packet = pqBuildStartupPacket3(conn.Get(), &len, EnvironmentOptions);
        text.assign(packet, len);
        free(packet);
    }
    std::string tail;
    for (const char* s : {"client_protocol_version", "1", "driver_version", "dv", "os_version", "ov", "plugin_name",
                          "pn", "application_name", "fb", "client_encoding", "UTF8", "datestyle", ""})
    {
        tail += s;
        tail.push_back('\0');
    }
    tail.push_back('\0');
    ASSERT_GE(text.size(), tail.size());
    // Only the end is compared, which the first packet leaves open. As the tail runs from
    // client_protocol_version to the closing zero byte, an additional pair between them, such as a
    // time zone, would make the comparison fail.
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // Releases the texts set above and sets the fields to null, so the connection is not left with
    // pointers to freed memory.
    for (char** f : {&conn->pguser, &conn->dbName, &conn->pgoptions, &conn->driver_version, &conn->os_version,
                     &conn->plugin_name, &conn->fbappname, &conn->client_encoding_initial})
    {
        free(*f);
        *f = nullptr;
    }
}

// Notifications may arrive without a command, so the connection is not made busy here. They are
// linked through next from notifyHead to notifyTail in order of arrival.
TEST(MessageParsing, NotificationsAreQueued)
{
    Conn conn;
    conn.Feed(Msg('A').I32(42).Str("chan").Str("payload").Bytes());
    conn.Drain();
    ASSERT_NE(conn->notifyHead, nullptr);
    EXPECT_EQ(conn->notifyHead->be_pid, 42);
    EXPECT_STREQ(conn->notifyHead->relname, "chan");
    EXPECT_STREQ(conn->notifyHead->extra, "payload");
    // A second one goes behind the first.
    conn.Feed(Msg('A').I32(43).Str("other").Str("").Bytes());
    conn.Drain();
    const pgNotify* second = conn->notifyHead->next;
    ASSERT_NE(second, nullptr);
    // Appending has to move the tail as well as link the entry, otherwise a third notification
    // would replace the second.
    EXPECT_EQ(conn->notifyTail, second);
    EXPECT_EQ(second->be_pid, 43);
    EXPECT_STREQ(second->relname, "other");
    EXPECT_STREQ(second->extra, "");
}

TEST(MessageParsing, Protocol2NotificationHasAnEmptyPayload)
{
    Conn conn;
    conn->pversion = PG_PROTOCOL(2, 0);
    // 'A', the backend's process id, the channel: no length, no payload.
    std::string bytes = std::string("A") + std::string("\0\0\0\x07", 4) + std::string("chan2\0", 6);
    // 11 bytes in all: the type, four for the process id 7 and six for "chan2" with its zero byte.
    // The string sizes are given because of the zero bytes inside.
    conn.Feed(bytes);
    // The parser for protocol 2 is called directly. Without a length word, the end of the message
    // has to be found from the zero byte of the channel name.
    pqParseInput2(conn.Get());
    ASSERT_NE(conn->notifyHead, nullptr);
    EXPECT_EQ(conn->notifyHead->be_pid, 7);
    EXPECT_STREQ(conn->notifyHead->relname, "chan2");
    EXPECT_STREQ(conn->notifyHead->extra, "");
    // All 11 bytes must be used up. An attempt to read a payload as in protocol 3 would leave the
    // message waiting for more.
    EXPECT_EQ(conn->inStart, conn->inEnd);
}

// The status text holds 63 characters and a zero byte. Tags of 63 and 64 characters lie on either
// side of that limit, and the long one has 9 + 70 = 79. Longer tags are cut without an error, and
// the command still completes.
TEST(MessageParsing, TheCommandTagIsKeptUpToWhatTheStatusHolds)
{
    struct Case
    {
        std::string tag;
        std::string kept;
    };
    const std::string longTag = "INSERT 0 " + std::string(70, '7');
    const std::vector<Case> cases = {
        {"", ""},
        {"SELECT 3", "SELECT 3"},
        {std::string(63, 'x'), std::string(63, 'x')},
        {std::string(64, 'x'), std::string(63, 'x')},
        {longTag, longTag.substr(0, 63)},
    };
    for (const Case& tc : cases)
    {
        Conn conn;
        conn.Busy();
        conn.Feed(CommandComplete(tc.tag) + ReadyForQuery());
        conn.Drain();
        ASSERT_TRUE(conn.Idle()) << tc.tag;
        ASSERT_EQ(conn.m_results.size(), 1u) << tc.tag;
        EXPECT_EQ(std::string(PQcmdStatus(conn.m_results[0])), tc.kept) << tc.tag;
    }
}

// A cleared result that holds only its first block and a small row array is kept whole for the
// connection's next result, which starts as empty as a new one; a larger result, a one-row
// result of single-row mode and a result without storage are freed as before.
TEST(MessageParsing, ASmallClearedResultServesTheConnectionsNextResult)
{
    // Too large to share the first block with the rest of the result, so the value gets a block of
    // its own and the cleared result is not kept.
    const std::string large(5000, 'x');
    struct Case
    {
        const char* name;
        bool singleRow;
        std::string stream;
        bool kept;
    };
    const Case cases[] = {
        {"rows", false, QueryStream(), true},
        {"an error", false, ErrorResponse("42P01", "no such table") + ReadyForQuery(), true},
        {"a value in a block of its own", false,
         RowDescription({Col("v")}, true) + DataRow({large}) + CommandComplete("SELECT 1") + ReadyForQuery(), false},
        {"one row of single-row mode", true,
         RowDescription({Col("v")}, true) + DataRow({"1"}) + CommandComplete("SELECT 1") + ReadyForQuery(), false},
        {"no storage", false, CommandComplete("SET") + ReadyForQuery(), false},
    };
    for (const Case& c : cases)
    {
        Conn conn;
        conn.Busy();
        if (c.singleRow)
        {
            ASSERT_EQ(PQsetSingleRowMode(conn.Get()), 1) << c.name;
        }
        conn.Feed(c.stream);
        conn.Drain();
        ASSERT_TRUE(conn.Idle()) << c.name;
        ASSERT_FALSE(conn.m_results.empty()) << c.name;
        // Clears the first result and takes it off the list, so that it is not cleared again. In
        // the single-row case the final result is still held at this point, so the check below
        // judges the row result alone.
        PQclear(conn.m_results[0]);
        conn.m_results.erase(conn.m_results.begin());
        EXPECT_EQ(pqBlockReserveHasSpare(conn->blockReserve), c.kept) << c.name;

        // Whatever the cleared result held, the next one shows only its own.
        conn.ClearResults();
        conn.Busy();
        conn->singleRowMode = false; // as the next send leaves it
        conn.Feed(RowDescription({Col("n")}, true) + DataRow({"7"}) + CommandComplete("SELECT 1") + ReadyForQuery());
        conn.Drain();
        ASSERT_EQ(conn.m_results.size(), 1u) << c.name;
        pg_result* next = conn.m_results[0];
        // The new result has taken the spare, or there was none. Either way the reserve must be
        // empty while this result is in use, or two results could share one storage.
        EXPECT_FALSE(pqBlockReserveHasSpare(conn->blockReserve)) << c.name;
        EXPECT_EQ(PQresultStatus(next), RESULT_ROWS) << c.name;
        // These checks matter most after the error case: its message and SQLSTATE were held in the
        // storage that is now used again.
        EXPECT_STREQ(PQresultErrorMessage(next), "") << c.name;
        EXPECT_EQ(PQresultErrorField(next, 'C'), nullptr) << c.name;
        ASSERT_EQ(PQnfields(next), 1) << c.name;
        EXPECT_STREQ(PQfname(next, 0), "n") << c.name;
        EXPECT_STREQ(PQfschemaname(next, 0), "") << c.name;
        ASSERT_EQ(PQntuples(next), 1) << c.name;
        EXPECT_STREQ(PQgetvalue(next, 0, 0), "7") << c.name;
        EXPECT_STREQ(PQcmdStatus(next), "SELECT 1") << c.name;
        EXPECT_EQ(PQnparams(next), 0) << c.name;
    }
}

// A kept result belongs to no one once its connection is gone, whichever goes first: the
// connection, or a result cleared after it (the sanitizer's leak check sees what stays).
TEST(MessageParsing, AKeptResultGoesWithItsConnection)
{
    // In the first round the connection is destroyed while its reserve holds the cleared result.
    // In the second the result is still in use at that moment and must stay readable until it is
    // cleared afterwards.
    for (bool clearFirst : {true, false})
    {
        pg_result* res = nullptr;
        {
            Conn conn;
            conn.Busy();
            conn.Feed(QueryStream());
            conn.Drain();
            ASSERT_EQ(conn.m_results.size(), 1u);
            res = conn.m_results[0];
            // Takes the result off the list without clearing it, so the pointer in res is now its
            // one owner.
            conn.m_results.clear();
            if (clearFirst)
            {
                PQclear(res);
                EXPECT_TRUE(pqBlockReserveHasSpare(conn->blockReserve));
                res = nullptr;
            }
        }
        if (res != nullptr)
        {
            EXPECT_STREQ(PQgetvalue(res, 2, 0), "3");
            PQclear(res);
        }
    }
}

// The extended protocol's version as a number, whatever form its text takes.
TEST(MessageParsing, ExtendedProtocolVersionNumbers)
{
    // Reads the number at the start of the text: a leading blank is skipped, and reading stops at
    // the first character that is no digit, so "3x" gives 3. A null pointer, an empty text and a
    // text without a number give 0, the same as the version "0".
    const struct
    {
        const char* text;
        int number;
    } cases[] = {{nullptr, 0}, {"", 0}, {"0", 0}, {"1", 1}, {"9", 9}, {"12", 12}, {" 2", 2}, {"3x", 3}, {"x", 0}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(pqProtocolVersionNumber(c.text), c.number) << (c.text ? c.text : "(null)");
    }
}

// Results cleared on another thread while the connection makes the next ones: each kept spare
// serves one result only and every value stays its own; the results still held when the
// connection goes are cleared after it and free their storage themselves.
TEST(MessageParsing, SmallResultsClearedOnAnotherThread)
{
    const int total = 2000;
    const int afterClose = 500; ///< the last results, cleared only once the connection is gone
    std::mutex lock;
    std::condition_variable ready;
    std::deque<pg_result*> queue;
    bool connectionGone = false;
    int cleared = 0;
    int bad = 0;
    std::thread clearer(
        [&]
        {
            for (int n = 0; n < total; n++)
            {
                pg_result* res;
                {
                    std::unique_lock<std::mutex> hold(lock);
                    // The first 2000 - 500 = 1500 results are taken as soon as they arrive. From n
                    // = 1500 on, the thread also waits for connectionGone, so the remaining 500
                    // gather in the queue until the connection has been destroyed.
                    ready.wait(hold, [&] { return !queue.empty() && (n < total - afterClose || connectionGone); });
                    res = queue.front();
                    queue.pop_front();
                }
                // The row is checked against itself: the label must contain the id of the same
                // row. A spare given to two results at once would break this match.
                if (PQntuples(res) != 1 ||
                    std::string(PQgetvalue(res, 0, 1)) != "row " + std::string(PQgetvalue(res, 0, 0)))
                {
                    bad++;
                }
                PQclear(res);
                cleared++;
            }
        });
    {
        // The block ends the life of the connection before connectionGone is set below. That order
        // is what makes the last 500 clears happen after it.
        Conn conn;
        for (int i = 0; i < total; i++)
        {
            conn.Busy();
            conn.Feed(RowDescription(TwoColumns(), true) + DataRow({std::to_string(i), "row " + std::to_string(i)}) +
                      CommandComplete("SELECT 1") + ReadyForQuery());
            conn.Drain();
            ASSERT_EQ(conn.m_results.size(), 1u);
            // The lock covers the handover alone. Parsing and making the result happen before it
            // and can therefore overlap with a clear on the other thread.
            std::lock_guard<std::mutex> hold(lock);
            queue.push_back(conn.m_results[0]);
            conn.m_results.clear();
            ready.notify_one();
        }
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        connectionGone = true;
        ready.notify_one();
    }
    clearer.join();
    // Read after join, so the counters need no lock. The total shows that no result was lost on
    // the way, whether it was cleared before or after the end of the connection.
    EXPECT_EQ(cleared, total);
    EXPECT_EQ(bad, 0);
}
