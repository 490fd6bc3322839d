// Scripts the fake data store inside a driver library that a driver manager loads in a child
// process: the test names a scenario in KADRO_FAKE_SCENARIO, read once when the library loads.

#include "FakeScript.h"
#include "FakeText.h"

#include "DAZ/DAZConnPropertyKey.h"
#include "DAZ/DAZDriverPropertyKey.h"
#include "Support/AttributeData.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace
{
    using namespace KadroFake;
    using Kadro::Support::ErrorException;

    FakePost Post(bool in_isError, Kadro::Support::DiagState in_state, const char* in_text)
    {
        return FakePost{in_isError, ErrorException(true, in_state, 0, Wide(in_text))};
    }

    using Kadro::Support::AttributeData;

    /// The statements the statement scenarios know; any other text counts one row.
    void ScriptStatements(FakeScript& io_script)
    {
        // Statement-level asynchronous execution, which the product's driver does not offer.
        io_script.driver.properties[Kadro::DAZ::DAZ_DRIVER_PROP_ASYNC_MODE] = []
        { return AttributeData::MakeNewUInt32AttributeData(2); }; // SQL_AM_STATEMENT
        // A small table-name limit for the catalog argument checks.
        io_script.connectionProperties[Kadro::DAZ::DAZ_CONN_MAX_TABLE_NAME_LEN] = []
        { return AttributeData::MakeNewUInt16AttributeData(8); };
        io_script.queries["SELECT id, name FROM t"].results = {
            FakeResult::Rows({FakeColumn{"id", 4}, FakeColumn{"name", 12, false, 10}},
                             {FakeRow{"1", "alpha"}, FakeRow{"2", "beta"}, FakeRow{"3", std::nullopt}})};
        // Row by row: the bulk path reads integer cells delivered as text wrongly (left for its owners).
        io_script.queries["SELECT id, name FROM t"].results.front().bulkFetch = false;
        io_script.queries["SELECT d FROM t"].results = {
            FakeResult::Rows({FakeColumn{"d", 91}}, {FakeRow{"2024-01-02"}})};
        FakeQuery update;
        update.parameterCount = 2;
        update.results = {FakeResult::RowCount(1)};
        io_script.queries["UPDATE t SET name = ? WHERE id = ?"] = update;
        io_script.defaultQuery.results = {FakeResult::RowCount(1)};
    }

    void Apply(const char* in_name)
    {
        FakeScript& script = Script();
        script.canPrompt = false;
        if (0 == std::strcmp(in_name, "login"))
        {
            // The data store insists on both credentials.
            script.requiredSettings = {"UID", "PWD"};
        }
        else if (0 == std::strcmp(in_name, "ranked"))
        {
            // One connect posts an ISO warning, an ODBC-defined warning and a transaction state,
            // then fails with a timeout.
            script.connectPosts = {Post(false, Kadro::Support::DIAG_01000, "iso warning"),
                                   Post(false, Kadro::Support::DIAG_01S02, "odbc warning"),
                                   Post(true, Kadro::Support::DIAG_40001, "transaction state")};
            script.FailAt("Connection::Connect",
                          ErrorException(true, Kadro::Support::DIAG_HYT00, 0, Wide("connect timed out")));
        }
        else if (0 == std::strcmp(in_name, "statements"))
        {
            ScriptStatements(script);
        }
        else if (0 == std::strcmp(in_name, "slow"))
        {
            // Every execution takes a while, unless it is cancelled.
            ScriptStatements(script);
            script.DelayAt("QueryExecutor::Execute", std::chrono::milliseconds(400));
        }
    }

    struct ScenarioAtLoad
    {
        ScenarioAtLoad()
        {
            const char* name = std::getenv("KADRO_FAKE_SCENARIO");
            if (nullptr != name)
                Apply(name);
        }
    } s_scenarioAtLoad;
}
