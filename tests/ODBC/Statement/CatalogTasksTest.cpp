/*
 * Runs the catalog tasks on a fake statement and connection that record calls instead of executing
 * them. The tasks are templates over the statement type, so CatalogStatement takes the place of a
 * real statement without a driver behind it. Text pointers and lengths go in as TaskParameters,
 * the task turns them into a vector of Variants, and ExecuteCatalogFunction stores that vector
 * with the function id. The tests then read the calls in order; for input that must be refused
 * they expect an ErrorException and no recorded call.
 */
#include "Tasks/CatalogTasks.h"
#include "../DriverManagerWideText.h"

#include "CInterface/CInterfaceUtilities.h"
#include "Support/EncodingType.h"
#include "Support/ErrorException.h"
#include "Support/KadroAssert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace Kadro::ODBC;
using Kadro::Support::kadro_wstring;
using Kadro::Support::Variant;

namespace
{
    // Declared ahead because the connection takes a pointer to a statement, while the statement
    // holds its connection by value and so needs the full connection type first.
    struct CatalogStatement;

    struct CatalogConnection
    {
        Kadro::Support::EncodingType encoding = Kadro::Support::ENC_UTF_8;
        // One entry for each call, with the function id as an integer. The arguments are copied,
        // so they can be read after the task that built them is gone.
        std::vector<std::pair<int, std::vector<Variant>>> calls;
        Kadro::Support::EncodingType GetAppCharEncoding() const { return encoding; }
        // Succeeds without looking at the arguments, so a refusal seen in a test comes from the
        // task itself.
        SQLRETURN ExecuteCatalogFunction(CatalogStatement*, CatalogFunctionId in_id,
                                         std::vector<Variant> const& in_arguments)
        {
            calls.emplace_back(static_cast<int>(in_id), in_arguments);
            return SQL_SUCCESS;
        }
    };

    // A data source with catalogs whose semantics give "db_1" for a NULL catalog.
    struct Context : ICatalogContext
    {
        // Every info type other than 10003 answers with a backslash, the search pattern escape
        // among them. That is the backslash in the expected "db\_1".
        kadro_wstring GetInfoString(uint16_t in_infoType) override
        {
            return 10003 == in_infoType ? kadro_wstring("Y") : kadro_wstring("\\");
        }
        uint32_t GetInfoInteger(uint16_t) override { return 0; }
        bool HasSchemaSupport() override { return true; }
        // Zero for every attribute, so SQL_ATTR_METADATA_ID reads as SQL_FALSE. A NULL catalog is
        // replaced by the filter only in that state.
        uint64_t GetStatementAttribute(int32_t) override { return 0; }
        kadro_wstring GetSemanticsFilterForNullCatalog(Kadro::DAZ::DAZMetadataTableID) override
        {
            return kadro_wstring("db_1");
        }
    };

    struct CatalogStatement
    {
        CatalogConnection connection;
        Context context;
        uint32_t version = SQL_OV_ODBC3;
        // Counts the questions for the ODBC version, so a test can show that the version was not
        // needed.
        int versionReads = 0;
        CatalogConnection* GetParentConnection() { return &connection; }
        ICatalogContext& GetCatalogContext() { return context; }
        uint32_t GetApplicationODBCVersion()
        {
            ++versionReads;
            return version;
        }
    };

    using ODBCTest::Wide;

    // Needs a Variant that holds a wide string; numbers are read with their own getters. A null
    // string becomes "<null>", which keeps it apart from an empty name.
    std::string Text(Variant const& in_value)
    {
        kadro_wstring const& text = in_value.GetWStringValue();
        return text.IsNull() ? "<null>" : text.GetAsAnsiString(Kadro::Support::ENC_UTF_8);
    }

    // ODBC text parameters are not const, so the cast is needed for literals. It holds only as
    // long as the tasks just read the text, since writing to a literal is undefined.
    SQLCHAR* Ansi(char const* in_text)
    {
        return reinterpret_cast<SQLCHAR*>(const_cast<char*>(in_text));
    }
}

namespace Kadro
{
    namespace ODBC
    {
        // The specialization must come before the first use of a task with CatalogStatement, and
        // it must stand in the namespace of the template.
        template <>
        struct HandleTraits<CatalogStatement>
        {
            static constexpr bool IS_AVAILABLE = true;
            // Aborts if diagnostics are asked for. The tests here see errors as exceptions that
            // leave DoSynchronously, not as diagnostic records.
            static DiagManager& GetDiagManager(CatalogStatement&) { KD_ABORT("no diagnostics in this test"); }
            static void StartEvent(EventHandlerHelper&, CatalogStatement&) {}
        };
    }
}

// The caller's buffers may change between creating a task and running it, so the constructor must
// take copies of the names.
TEST(CatalogTasks, WideTablesTaskRunsWithTheNamesItWasCalledWith)
{
    CatalogStatement statement;
    std::vector<unsigned char> schema = Wide(u"public");
    std::vector<unsigned char> table = Wide(u"orders");
    // Four pairs of text and length: a NULL catalog, a schema ended by its terminator, a table cut
    // to 3 characters and a type list of length 0. The last two share one buffer, so only their
    // lengths tell them apart.
    SQLTablesTask<true, CatalogStatement>::TaskParameters parameters{nullptr,
                                                                     0,
                                                                     reinterpret_cast<SQLWCHAR*>(schema.data()),
                                                                     SQL_NTS,
                                                                     reinterpret_cast<SQLWCHAR*>(table.data()),
                                                                     3,
                                                                     reinterpret_cast<SQLWCHAR*>(table.data()),
                                                                     0};
    SQLTablesTask<true, CatalogStatement> task(statement, parameters);
    // Overwrites every byte of both buffers before Run. A task that kept the pointers would now
    // pass on other names than "public" and "ord".
    std::fill(schema.begin(), schema.end(), 0x41);
    std::fill(table.begin(), table.end(), 0x41);
    task.Run();
    EXPECT_EQ(SQL_SUCCESS, task.GetReturnCode());
    ASSERT_EQ(1u, statement.connection.calls.size());
    EXPECT_EQ(0, statement.connection.calls[0].first);
    std::vector<Variant> const& arguments = statement.connection.calls[0].second;
    ASSERT_EQ(4u, arguments.size());
    // A NULL catalog of an ODBC 3 application becomes the escaped filter; an empty type list stays empty.
    EXPECT_EQ("db\\_1", Text(arguments[0]));
    EXPECT_EQ("public", Text(arguments[1]));
    // The length wins over the terminator: 3 characters of "orders" are "ord".
    EXPECT_EQ("ord", Text(arguments[2]));
    EXPECT_EQ("", Text(arguments[3]));
}

TEST(CatalogTasks, NullCatalogFilterIsUnescapedForOdbc2AndNotAskedForAGivenCatalog)
{
    CatalogStatement statement;
    statement.version = SQL_OV_ODBC2;
    SQLTablesTask<false, CatalogStatement>::TaskParameters nullCatalog{nullptr,   0,       nullptr, 0,
                                                                       Ansi("t"), SQL_NTS, nullptr, 0};
    SQLTablesTask<false, CatalogStatement>::DoSynchronously(statement, nullCatalog);
    ASSERT_EQ(1u, statement.connection.calls.size());
    // An ODBC 2 application gets the filter without an escape. The filter is for the catalog only;
    // the NULL schema stays NULL.
    EXPECT_EQ("db_1", Text(statement.connection.calls[0].second[0]));
    EXPECT_EQ("<null>", Text(statement.connection.calls[0].second[1]));

    // The first call may have read the version, so the count starts again for the second.
    statement.versionReads = 0;
    SQLTablesTask<false, CatalogStatement>::TaskParameters given{Ansi(""), SQL_NTS, nullptr, 0, nullptr, 0, nullptr, 0};
    SQLTablesTask<false, CatalogStatement>::DoSynchronously(statement, given);
    EXPECT_EQ("", Text(statement.connection.calls[1].second[0]));
    // An empty catalog counts as given, so there is no filter to escape and no reason to ask for
    // the version.
    EXPECT_EQ(0, statement.versionReads);
}

// All five tasks run on one statement, so the index into the calls is the order in which they ran.
// A text and its length become one argument: the nine parameters of SQLSpecialColumns with three
// names give 6 values, and the twelve of SQLForeignKeys give 6 as well.
TEST(CatalogTasks, VectorsInTheOrderOfEachFunction)
{
    CatalogStatement statement;
    SQLSpecialColumnsTask<false, CatalogStatement>::TaskParameters special{
        SQL_BEST_ROWID, Ansi("c"), SQL_NTS, Ansi("s"), SQL_NTS, Ansi("t"), SQL_NTS, SQL_SCOPE_SESSION, SQL_NULLABLE};
    SQLSpecialColumnsTask<false, CatalogStatement>::DoSynchronously(statement, special);
    SQLStatisticsTask<false, CatalogStatement>::TaskParameters statistics{
        nullptr, 0, Ansi("s"), SQL_NTS, Ansi("t"), SQL_NTS, SQL_INDEX_UNIQUE, SQL_QUICK};
    SQLStatisticsTask<false, CatalogStatement>::DoSynchronously(statement, statistics);
    SQLForeignKeysTask<false, CatalogStatement>::TaskParameters keys{nullptr, 0, nullptr, 0, Ansi("p"), SQL_NTS,
                                                                     nullptr, 0, nullptr, 0, Ansi("f"), SQL_NTS};
    SQLForeignKeysTask<false, CatalogStatement>::DoSynchronously(statement, keys);
    SQLGetTypeInfoTask<CatalogStatement>::TaskParameters types{SQL_VARCHAR};
    SQLGetTypeInfoTask<CatalogStatement>::DoSynchronously(statement, types);
    // The catalog has text but length 0, and the table "tuv_x" has length 3, so in both the length
    // disagrees with the terminator.
    SQLColumnsTask<false, CatalogStatement>::TaskParameters columns{Ansi("c"),     0, Ansi("s"), SQL_NTS,
                                                                    Ansi("tuv_x"), 3, nullptr,   0};
    SQLColumnsTask<false, CatalogStatement>::DoSynchronously(statement, columns);

    auto const& calls = statement.connection.calls;
    ASSERT_EQ(5u, calls.size());
    EXPECT_EQ(9, calls[0].first);
    ASSERT_EQ(6u, calls[0].second.size());
    EXPECT_EQ(SQL_BEST_ROWID, calls[0].second[0].GetUInt16Value());
    EXPECT_EQ("c", Text(calls[0].second[1]));
    // The scope follows the identifier type and the three names, which puts it at index 4.
    EXPECT_EQ(SQL_SCOPE_SESSION, calls[0].second[4].GetUInt16Value());
    EXPECT_EQ(SQL_NULLABLE, calls[0].second[5].GetUInt16Value());

    EXPECT_EQ(10, calls[1].first);
    ASSERT_EQ(5u, calls[1].second.size());
    // The catalog of SQLStatistics is not a pattern, so the filter arrives without an escape
    // although this is an ODBC 3 application. SQLTables gets "db\_1" in the same situation.
    EXPECT_EQ("db_1", Text(calls[1].second[0]));
    EXPECT_EQ(SQL_INDEX_UNIQUE, calls[1].second[3].GetUInt16Value());

    // Both catalogs of SQLForeignKeys stay NULL.
    EXPECT_EQ(7, calls[2].first);
    ASSERT_EQ(6u, calls[2].second.size());
    EXPECT_EQ("<null>", Text(calls[2].second[0]));
    EXPECT_EQ("<null>", Text(calls[2].second[3]));
    EXPECT_EQ("f", Text(calls[2].second[5]));

    EXPECT_EQ(13, calls[3].first);
    ASSERT_EQ(1u, calls[3].second.size());
    // The data type is passed as a signed 16-bit value, unlike the unsigned options above, because
    // ODBC type codes can be negative.
    EXPECT_EQ(Variant::TYPE_INT16, calls[3].second[0].GetValueType());
    EXPECT_EQ(SQL_VARCHAR, calls[3].second[0].GetInt16Value());

    // Length 0 is an empty name whatever the buffer says; a length ends a longer text.
    EXPECT_EQ(5, calls[4].first);
    EXPECT_EQ("", Text(calls[4].second[0]));
    EXPECT_EQ("tuv", Text(calls[4].second[2]));
    EXPECT_EQ("<null>", Text(calls[4].second[3]));
}

// SQL_NTS is the one negative length with a meaning, so -7 says nothing about where the text ends.
TEST(CatalogTasks, AnsiNegativeLengthIsRefusedWithoutReading)
{
    CatalogStatement statement;
    SQLPrimaryKeysTask<false, CatalogStatement>::TaskParameters keys{Ansi("c"), -7, nullptr, 0, Ansi("t"), SQL_NTS};
    try
    {
        SQLPrimaryKeysTask<false, CatalogStatement>::DoSynchronously(statement, keys);
        // FAIL returns from the test and does not throw, so the handler below cannot swallow it.
        FAIL() << "no error";
    }
    catch (Kadro::Support::ErrorException const& e)
    {
        EXPECT_STREQ("HY090", e.GetSQLState().c_str());
    }
    EXPECT_TRUE(statement.connection.calls.empty());
}

// A name whose given length spans a zero character would reach the server cut short and answer for
// another name; a negative length other than SQL_NTS says nothing of the text (a wide name was read
// as empty). Both are refused with HY090 in either form, before anything is read further or called.
TEST(CatalogTasks, NamesWithAZeroOrANegativeLengthAreRefused)
{
    // The explicit length 3 keeps the zero and the "u" behind it; built from the literal alone,
    // the string would end after the "t".
    std::vector<unsigned char> zero = Wide(std::u16string(u"t\0u", 3));
    std::vector<unsigned char> table = Wide(u"t");
    // Each row uses a different task type, so the call is wrapped in a std::function that takes
    // the statement. The lambdas hold the wide buffers by reference, so those must outlive the
    // loop below.
    struct Case
    {
        char const* name;
        std::function<void(CatalogStatement&)> call;
        char const* key;
    } const cases[] = {
        {"ANSI zero",
         [&](CatalogStatement& s)
         {
             // The length 3 covers "t", the zero and "u". With SQL_NTS the same text would simply
             // be the name "t".
             SQLTablesTask<false, CatalogStatement>::TaskParameters p{nullptr,      0, nullptr, 0,
                                                                      Ansi("t\0u"), 3, nullptr, 0};
             SQLTablesTask<false, CatalogStatement>::DoSynchronously(s, p);
         },
         "CatalogNameHasNul"},
        {"wide zero",
         [&](CatalogStatement& s)
         {
             SQLColumnsTask<true, CatalogStatement>::TaskParameters p{
                 nullptr, 0, nullptr, 0, reinterpret_cast<SQLWCHAR*>(zero.data()), 3, nullptr, 0};
             SQLColumnsTask<true, CatalogStatement>::DoSynchronously(s, p);
         },
         "CatalogNameHasNul"},
        {"wide negative",
         [&](CatalogStatement& s)
         {
             // The table is valid, so the refusal must come from the last argument: the list of
             // table types is held to the same length rule as the names.
             SQLTablesTask<true, CatalogStatement>::TaskParameters p{nullptr,
                                                                     0,
                                                                     nullptr,
                                                                     0,
                                                                     reinterpret_cast<SQLWCHAR*>(table.data()),
                                                                     SQL_NTS,
                                                                     reinterpret_cast<SQLWCHAR*>(table.data()),
                                                                     -25536};
             SQLTablesTask<true, CatalogStatement>::DoSynchronously(s, p);
         },
         "CatalogNameLengthInvalid"},
        {"ANSI negative",
         [&](CatalogStatement& s)
         {
             SQLPrimaryKeysTask<false, CatalogStatement>::TaskParameters p{Ansi("c"), -7,        nullptr,
                                                                           0,         Ansi("t"), SQL_NTS};
             SQLPrimaryKeysTask<false, CatalogStatement>::DoSynchronously(s, p);
         },
         "CatalogNameLengthInvalid"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new statement for each row, so the empty call list at the end speaks for this row
        // alone.
        CatalogStatement statement;
        try
        {
            c.call(statement);
            // Records the failure without leaving the test, so the remaining rows still run.
            ADD_FAILURE() << "no error";
        }
        catch (Kadro::Support::ErrorException const& e)
        {
            EXPECT_STREQ("HY090", e.GetSQLState().c_str());
            // Both refusals share HY090, and only the key tells a zero inside the name from a
            // length that is not valid.
            EXPECT_EQ(c.key, e.GetMessageKeyOrText().GetAsAnsiString(Kadro::Support::ENC_UTF_8));
        }
        EXPECT_TRUE(statement.connection.calls.empty());
    }
}
