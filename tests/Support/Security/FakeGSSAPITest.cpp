// The credential classes over a stand-in GSS-API library (fake_gssapi.c), for the paths a
// real KDC does not take: a context completed without the mutual authentication asked for,
// an acceptor that needs several steps, failing name look-ups and status texts. The stand-in
// counts what it allocated, so every test also checks that everything was released.

#include "KadroText.h"
#include "Support/GSSAPIWrapper.h"
#include "Support/KadroAuthenticatedCredentials.h"
#include "Support/KadroCredentialFactory.h"
#include "Support/KadroLocalCredentials.h"
#include "Support/SupportException.h"
#include "TokenBytes.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Kadro::Support;

namespace
{
    enum FakeKey
    {
        FAKE_INIT_RET_FLAGS = 0,
        FAKE_INIT_STEPS = 1,
        FAKE_ACCEPT_STEPS = 2,
        FAKE_FAIL_DISPLAY_STATUS = 3,
        FAKE_FAIL_INQUIRE_CRED = 4,
        FAKE_FAIL_DISPLAY_NAME = 5,
        FAKE_FAIL_INQUIRE_CONTEXT = 6,
        FAKE_LAST_REQ_FLAGS = 7,
        FAKE_LIVE_OBJECTS = 8
    };

    using SecurityTest::Bytes;
    using SecurityTest::Token;

    using KadroTest::Utf8;

    std::string Text(Token const& in_token)
    {
        return std::string(reinterpret_cast<char const*>(in_token.Get()), in_token.GetLength());
    }

    std::string ErrorKey(std::function<void()> const& in_call)
    {
        try
        {
            in_call();
        }
        catch (ErrorException const& e)
        {
            return Utf8(e.GetMessageKeyOrText());
        }
        return "no exception";
    }
}

class FakeGSSAPITest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Our own reference gives access to the stand-in's controls, in the same copy that
        // the wrapper opens.
        m_library = dlopen(KADRO_FAKE_GSSAPI, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, m_library) << dlerror();
        m_set = reinterpret_cast<void (*)(int, OM_uint32)>(dlsym(m_library, "kadro_fake_gss_set"));
        m_get = reinterpret_cast<OM_uint32 (*)(int)>(dlsym(m_library, "kadro_fake_gss_get"));
        void (*reset)() = reinterpret_cast<void (*)()>(dlsym(m_library, "kadro_fake_gss_reset"));
        ASSERT_TRUE(m_set && m_get && reset);
        reset();
        m_liveAtStart = m_get(FAKE_LIVE_OBJECTS);
        m_wrapper.reset(new GSSAPIWrapper(std::vector<std::string>{KADRO_FAKE_GSSAPI}));
    }

    void TearDown() override
    {
        if (m_library)
        {
            EXPECT_EQ(m_liveAtStart, m_get(FAKE_LIVE_OBJECTS)) << "names, credentials, contexts or buffers left";
            m_wrapper.reset();
            dlclose(m_library);
        }
    }

    // Checks the count while the test's objects are gone but the wrapper still exists.
    void ExpectAllReleased() { EXPECT_EQ(m_liveAtStart, m_get(FAKE_LIVE_OBJECTS)); }

    void* m_library = nullptr;
    void (*m_set)(int, OM_uint32) = nullptr;
    OM_uint32 (*m_get)(int) = nullptr;
    OM_uint32 m_liveAtStart = 0;
    std::unique_ptr<GSSAPIWrapper> m_wrapper;
};

TEST_F(FakeGSSAPITest, CompletedContextWithoutRequestedMutualAuthenticationIsRefused)
{
    KadroLocalCredentials credentials(nullptr, m_wrapper.get(), false);

    struct Case
    {
        bool switchOff; // mutual authentication switched off before the first token
        bool delegation;
        OM_uint32 grantedFlags; // what the completed context reports
        OM_uint32 requested;    // what the library must have been asked for
        bool refused;
    };
    Case const cases[] = {
        {false, false, 0, 2, true},  // default: mutual asked for, not performed
        {false, false, 2, 2, false}, // mutual performed
        {false, true, 2, 3, false},  // delegation is asked for as well, and not enforced
        {true, false, 0, 0, false},  // switched off: nothing to check
        {true, true, 0, 1, false},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "switchOff=" << c.switchOff << " delegation=" << c.delegation
                                        << " granted=" << c.grantedFlags);
        m_set(FAKE_INIT_RET_FLAGS, c.grantedFlags);
        AutoPtr<ISecurityContext> context = credentials.GetSecurityContext(kadro_wstring("svc@FAKE"));
        if (c.switchOff)
            context->SetRequestMutualAuthentication(false);
        context->SetRequestDelegation(c.delegation);

        if (c.refused)
        {
            try
            {
                context->GetToken();
                ADD_FAILURE() << "accepted";
            }
            catch (SupportException const& e)
            {
                EXPECT_EQ("IntegratedSecurityAuthFailed", Utf8(e.GetMessageKeyOrText()));
                ASSERT_EQ(1u, e.GetMessageParams().size());
                EXPECT_NE(std::string::npos, Utf8(e.GetMessageParams()[0]).find("Mutual authentication"));
            }
        }
        else
        {
            Token token = context->GetToken();
            EXPECT_EQ("initiator token", Text(token));
        }
        EXPECT_EQ(c.requested, m_get(FAKE_LAST_REQ_FLAGS));
    }
}

TEST_F(FakeGSSAPITest, AcceptorReturnsNothingWithAnAnswerUntilTheLastStep)
{
    m_set(FAKE_ACCEPT_STEPS, 3);
    {
        KadroCredentialFactory factory(nullptr, m_wrapper.get());
        Token answer;
        for (int step = 1; step < 3; ++step)
        {
            SCOPED_TRACE(step);
            AutoPtr<ICredentials> client = factory.GetAuthenticatedCredentials(Bytes("client token"), answer);
            EXPECT_TRUE(client.IsNull());
            EXPECT_EQ("acceptor token", Text(answer));
        }
        AutoPtr<ICredentials> client = factory.GetAuthenticatedCredentials(Bytes("client token"), answer);
        ASSERT_FALSE(client.IsNull());
        EXPECT_TRUE(answer.IsNull()) << "the last step has no answer: the old one must be cleared";
        EXPECT_EQ("client@FAKE", Utf8(client->GetName()));

        // A second client starts from the beginning.
        EXPECT_TRUE(factory.GetAuthenticatedCredentials(Bytes("next client"), answer).IsNull());
    }
    // The factory deleted the unfinished context of the second client.
    ExpectAllReleased();
}

TEST_F(FakeGSSAPITest, NameLookupFailuresGiveTheirErrors)
{
    KadroCredentialFactory factory(nullptr, m_wrapper.get());
    Token answer;
    AutoPtr<ICredentials> client = factory.GetAuthenticatedCredentials(Bytes("client token"), answer);
    ASSERT_FALSE(client.IsNull());
    KadroLocalCredentials local(nullptr, m_wrapper.get(), false);
    gss_cred_id_t named = local.GetCredentialHandle(kadro_wstring("alice@FAKE"));

    struct Case
    {
        char const* what;
        int failure;
        std::function<void()> call;
        char const* key;
    };
    std::vector<Case> cases = {
        {"local, inquiring the credential", FAKE_FAIL_INQUIRE_CRED, [&] { local.GetName(named); },
         "FailedToGetUsername"},
        {"local, displaying the name", FAKE_FAIL_DISPLAY_NAME, [&] { local.GetName(named); }, "FailedToGetUsername"},
        {"authenticated, inquiring the context", FAKE_FAIL_INQUIRE_CONTEXT, [&] { client->GetName(); },
         "FailedToAcquireCredentials"},
        {"authenticated, displaying the name", FAKE_FAIL_DISPLAY_NAME, [&] { client->GetName(); },
         "FailedToAcquireCredentials"},
        // The default principal's name is needed to file its handle; the new handle is released.
        {"default credentials", FAKE_FAIL_INQUIRE_CRED, [&] { local.GetCredentialHandle(); }, "FailedToGetUsername"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_set(c.failure, 1);
        EXPECT_EQ(c.key, ErrorKey(c.call));
        m_set(c.failure, 0);
    }
    EXPECT_EQ("alice@FAKE", Utf8(local.GetName(named)));
    EXPECT_EQ("client@FAKE", Utf8(client->GetName()));
}

TEST_F(FakeGSSAPITest, StatusTextThatCannotBeReadIsSaidSo)
{
    EXPECT_EQ("Routine Error: \nfake status 851968\nMechanism Info: \nfake mech 7\nMajor: 851968 Minor: 7",
              Utf8(m_wrapper->GetErrorMessage(0x000D0000u, 7)));
    m_set(FAKE_FAIL_DISPLAY_STATUS, 1);
    EXPECT_EQ("Routine Error: \nError retrieving GSS error message.\nMechanism Info: \nError retrieving GSS error "
              "message.\nMajor: 851968 Minor: 7",
              Utf8(m_wrapper->GetErrorMessage(0x000D0000u, 7)));
}
