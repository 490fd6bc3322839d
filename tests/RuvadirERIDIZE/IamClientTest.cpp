// What the cloud sign-in decides before it reaches any service: the TLS check and the kind of
// cloud credentials.

#include "DriverTestSupport.h"

#include "IAM/ZEVIamClient.h"

using namespace Kadro::Support;
using namespace Kadro::RuvadirERIDIZE;
using namespace DriverTest;

TEST(IamClientTest, TheKindOfCredentialsFollowsAuthTypeThenTheOtherKeys)
{
    struct Case
    {
        char const* name;
        std::string authType;
        std::string plugin;
        bool instanceProfile;
        std::string profile;
        std::string accessKey;
        std::string secretKey;
        std::string expected;
    } const cases[] = {
        {"Profile with the instance profile", "Profile", "", true, "p", "", "", "InstanceProfile"},
        {"Profile without a profile name", "Profile", "", false, "", "AK", "SK", ""},
        {"Profile with a name", "Profile", "", false, "p", "", "", "Profile"},
        {"another text unchanged", "static", "okta", true, "p", "AK", "SK", "static"},
        {"a plug-in wins over keys", "", "okta", true, "p", "AK", "SK", "Plugin"},
        {"then the instance profile", "", "", true, "p", "AK", "SK", "InstanceProfile"},
        {"then a profile", "", "", false, "p", "AK", "SK", "Profile"},
        {"then both keys", "", "", false, "", "AK", "SK", "Static"},
        {"one key is not enough", "", "", false, "", "AK", "", ""},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        ZEVSettings settings;
        settings.m_authType = c.authType;
        settings.m_pluginName = W(c.plugin);
        settings.m_instanceProfile = c.instanceProfile;
        settings.m_profile = c.profile;
        settings.m_accessKeyId = c.accessKey;
        settings.m_secretAccessKey = c.secretKey;
        EXPECT_EQ(c.expected, ZEVIamClient::InferCredentialsProvider(settings));
    }
}

TEST(IamClientTest, SignInTakesOnlyAFullyVerifiedConnection)
{
    struct Case
    {
        char const* mode;
        char const* error;
    } const cases[] = {
        {"verify-full", ""},
        {"verify-ca", "08S01 ZEVConnectionError [SQLState 08S01] IAM Authentication requires SSLmode verify-full."},
        {"require", "08S01 ZEVConnectionError [SQLState 08S01] IAM Authentication requires SSLmode verify-full."},
        {"prefer", "08S01 ZEVConnectionError [SQLState 08S01] IAM Authentication requires SSL connection."},
        {"disable", "08S01 ZEVConnectionError [SQLState 08S01] IAM Authentication requires SSL connection."},
        {"", "08S01 ZEVConnectionError [SQLState 08S01] IAM Authentication requires SSL connection."},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.mode);
        ZEVSettings settings;
        settings.m_sslMode = c.mode;
        std::string error;
        try
        {
            ZEVIamClient::ValidateConnectionAttributes(settings);
        }
        catch (ErrorException const& e)
        {
            error = Describe(e);
        }
        EXPECT_EQ(c.error, error);
    }
}
