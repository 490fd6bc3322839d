// The server session's own rules: error records, literals in session statements and status names.

#include "Core/ZEVClient.h"
#include "Core/ZEVError.h"
#include "DriverTestSupport.h"

using namespace Kadro::Support;
using namespace Kadro::RuvadirERIDIZE;
using namespace DriverTest;

// Each row pairs a given state with a connection status and the keep flag. On a good connection
// only a five-character state survives, so "4260" gives HY000. On a bad one 08S01 wins, unless
// keep is set and the given state is usable: "42601" then stays, while an empty state still gives
// 08S01.
TEST(SessionErrorTest, TheStateFollowsTheConnectionAndTheKeepFlag)
{
    struct Case
    {
        char const* state;
        ConnStatusType status;
        bool keep;
        char const* expected;
    } const cases[] = {
        {"42601", CONNECTION_OK, false, "42601"},   {"42601", CONNECTION_BAD, false, "08S01"},
        {"42601", CONNECTION_BAD, true, "42601"},   {"", CONNECTION_OK, false, "HY000"},
        {"", CONNECTION_BAD, true, "08S01"},        {"4260", CONNECTION_OK, false, "HY000"},
        {"426011", CONNECTION_BAD, false, "08S01"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(std::string(c.state) + " " + std::to_string(c.status) + " " + std::to_string(c.keep));
        EXPECT_EQ(c.expected, ZEVError(W("boom"), c.state, c.status, std::string(), c.keep).GetSqlState());
    }
    // The message carries the state as resolved, so an empty one shows as HY000 rather than blank.
    EXPECT_EQ("[SQLState HY000] boom", N(ZEVError(W("boom"), "", CONNECTION_OK, "", false).GetDetailedErrorMessage()));
}

TEST(SessionErrorTest, ARecordWithoutAConnectionReportsAFailedConnection)
{
    // The cast gives the null the connection pointer's type, which selects the constructor under
    // test.
    ZEVError const error(static_cast<pg_conn const*>(nullptr), false);
    EXPECT_EQ("08S01", error.GetSqlState());
}

TEST(SessionStatusTest, StatusNamesCoverTheStartUpStates)
{
    EXPECT_EQ("CONNECTION_OK", N(ZEVClient::ConnStatusTypeToString(CONNECTION_OK)));
    EXPECT_EQ("CONNECTION_BAD", N(ZEVClient::ConnStatusTypeToString(CONNECTION_BAD)));
    EXPECT_EQ("CONNECTION_NEEDED", N(ZEVClient::ConnStatusTypeToString(CONNECTION_NEEDED)));
    // CONNECTION_CONSUME is a real libpq status, used here to reach the fallback text.
    EXPECT_EQ("CONNECTION_STATUS_UNKNOWN", N(ZEVClient::ConnStatusTypeToString(CONNECTION_CONSUME)));
}
