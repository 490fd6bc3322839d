// The environment base: its properties under their rules and what it passes on to the driver.
// The defaults are checked in PropertyTablesTest.

#include "FakeStoreFixture.h"

#include "DAZ/DAZEnvironment.h"
#include "DAZ/IConnection.h"
#include "Support/AttributeData.h"

using namespace Kadro::Support;
using namespace Kadro::DAZ;
using namespace DAZTest;

namespace
{
    class EnvironmentTest : public FakeStoreTest
    {
    };
}

TEST_F(EnvironmentTest, NullTerminatedOutputCannotBeSwitchedOff)
{
    // The pointer is kept so that later checks can show the stored object itself was left alone,
    // not swapped for another one that also holds 1.
    AttributeData* stored = m_environment->GetProperty(DAZ_ENV_OUTPUT_NTS);
    ExpectThrows([&] { m_environment->SetProperty(DAZ_ENV_OUTPUT_NTS, AttributeData::MakeNewInt32AttributeData(0)); },
                 "EnvAttrOutputNtsNotSupported", "HYC00");
    EXPECT_EQ(stored, m_environment->GetProperty(DAZ_ENV_OUTPUT_NTS));
    EXPECT_EQ(1u, stored->GetUInt32Value());

    // Any other value is taken and changes nothing, whatever integer kind it comes as.
    m_environment->SetProperty(DAZ_ENV_OUTPUT_NTS, AttributeData::MakeNewInt32AttributeData(1));
    m_environment->SetProperty(DAZ_ENV_OUTPUT_NTS, AttributeData::MakeNewUInt32AttributeData(7));
    EXPECT_EQ(stored, m_environment->GetProperty(DAZ_ENV_OUTPUT_NTS));
    EXPECT_EQ(1u, m_environment->GetProperty(DAZ_ENV_OUTPUT_NTS)->GetUInt32Value());
    // Zero is refused as an unsigned value too, and still after other values have been accepted.
    ExpectThrows([&] { m_environment->SetProperty(DAZ_ENV_OUTPUT_NTS, AttributeData::MakeNewUInt32AttributeData(0)); },
                 "EnvAttrOutputNtsNotSupported", "HYC00");
}

TEST_F(EnvironmentTest, OtherPropertiesAreReplacedAndAMissingOneIsNamed)
{
    m_environment->SetProperty(DAZ_ENV_ODBC_VERSION, AttributeData::MakeNewInt32AttributeData(2));
    EXPECT_EQ(2, m_environment->GetProperty(DAZ_ENV_ODBC_VERSION)->GetInt32Value());

    // This property has no value until one is set, so reading it throws with the key as the
    // message parameter. Zero is then stored like any other number, unlike for DAZ_ENV_OUTPUT_NTS,
    // which refuses it.
    ExpectThrows([&] { m_environment->GetProperty(DAZ_ENV_CLIENT_API); }, "DAZEnvPropNotFound", "HY000", {"4"});
    m_environment->SetProperty(DAZ_ENV_CLIENT_API, AttributeData::MakeNewInt32AttributeData(0));
    EXPECT_EQ(0, m_environment->GetProperty(DAZ_ENV_CLIENT_API)->GetInt32Value());
}

TEST_F(EnvironmentTest, LogMessagesAndCredentialedConnectionsComeFromOrStopAtTheDriver)
{
    // These checks compare pointers: the environment must pass on the driver's own log and message
    // source, not make its own.
    EXPECT_EQ(m_driver.Get(), m_environment->GetParentDriver());
    EXPECT_EQ(m_driver->GetDriverLog(), m_environment->GetLog());
    EXPECT_EQ(m_driver->GetMessageSource().Get(), m_environment->GetMessageSource().Get());
    EXPECT_EQ(&m_environmentListener, m_environment->GetWarningListener());
    // The cast selects the overload that takes credentials. The call is expected to throw before
    // there is anything to delete; the delete only keeps a connection from leaking if one is
    // returned after all.
    ExpectThrows([&] { delete m_environment->CreateConnection(static_cast<ICredentials*>(nullptr)); },
                 "FuncNotSupported", "HY000");
}
