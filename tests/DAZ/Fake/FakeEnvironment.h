#ifndef KADRO_TESTS_DAZ_FAKE_FAKEENVIRONMENT_H
#define KADRO_TESTS_DAZ_FAKE_FAKEENVIRONMENT_H

#include "DAZ/DAZEnvironment.h"

namespace KadroFake
{
    /// The environment of the fake data store: the base environment making FakeConnections.
    class FakeEnvironment : public Kadro::DAZ::DAZEnvironment
    {
    public:
        explicit FakeEnvironment(Kadro::DAZ::IDriver* in_driver);

        using Kadro::DAZ::DAZEnvironment::CreateConnection;
        Kadro::DAZ::IConnection* CreateConnection() override;
    };
}

#endif
