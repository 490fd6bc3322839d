// Scripts the fake data store inside a driver library that a driver manager loads in a child
// process: the test names a scenario in KADRO_FAKE_SCENARIO, read once when the library loads.

#include "FakeScript.h"
#include "FakeText.h"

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
