/*
 * Reports each connection request to the script, then returns a new FakeConnection that is tied to
 * this environment.
 */
#include "FakeEnvironment.h"

#include "FakeConnection.h"
#include "FakeScript.h"

namespace KadroFake
{
    using namespace Kadro::DAZ;

    FakeEnvironment::FakeEnvironment(IDriver* in_driver) : DAZEnvironment(in_driver) {}

    IConnection* FakeEnvironment::CreateConnection()
    {
        Script().Enter("Environment::CreateConnection");
        return new FakeConnection(this);
    }
}
