// Credentials and security contexts against a real MIT KDC: a throwaway realm on 127.0.0.1
// (krb5kdc.sh), with a service keytab for the acceptor and a user's ticket cache for the
// initiator. The KDC is started once per test program and always stopped.

#include "KadroText.h"
#include "Support/ILogger.h"
#include "Support/KadroAuthenticatedCredentials.h"
#include "Support/KadroCredentialFactory.h"
#include "Support/KadroLocalCredentials.h"
#include "Support/KadroSecurity.h"
#include "Support/KadroSecurityContext.h"
#include "Support/SupportException.h"
#include "TestSupport.h"
#include "TokenBytes.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Kadro::Support;

namespace
{
    using SecurityTest::Bytes;
    using SecurityTest::Token;

    using KadroTest::Utf8;

    // Hands a token on (AutoArrayPtr is not copied).
    Token Pass(Token& io_token)
    {
        // The length is read in its own statement because Detach gives up the array, and the order
        // in which constructor arguments are evaluated is not fixed.
        size_t length = io_token.GetLength();
        return Token(io_token.Detach(), length);
    }

    // Runs the realm for the life of the object. The constructor starts the script, collects the
    // settings it prints as KEY=VALUE lines and puts four of them into the process environment. It
    // ends in one of three ways: running, skipped, or an exception that carries the script's
    // output.
    class Kdc
    {
    public:
        Kdc()
        {
            m_dir = m_tempDir.Path() + "/kdc";
            KadroTest::CommandResult result =
                KadroTest::RunCommand({KADRO_KRB5KDC_SCRIPT, "start", m_dir, std::to_string(getpid())});
            m_output = result.output;
            // Exit code 77 is the script's way to say that the test cannot run here, by the usual
            // convention for skipped tests. m_running stays false, so Stop has nothing to do
            // later.
            if (77 == result.exitCode)
            {
                m_skipped = true;
                return;
            }
            if (0 != result.exitCode)
            {
                // When a constructor throws, the destructor does not run, so Stop is not called on
                // this path.
                throw std::runtime_error("krb5kdc.sh start failed:\n" + result.output);
            }
            std::istringstream lines(result.output);
            std::string line;
            while (std::getline(lines, line))
            {
                size_t equals = line.find('=');
                // Calling rfind with position 0 tests whether the line begins with the prefix, so
                // other output of the script is ignored. The split is at the first '=', and a
                // value that contains another one stays whole: "KRB5_CONFIG=/a=b" gives the value
                // "/a=b".
                if (equals != std::string::npos && (0 == line.rfind("KRB5", 0) || 0 == line.rfind("KADRO_KRB_", 0)))
                {
                    m_env[line.substr(0, equals)] = line.substr(equals + 1);
                }
            }
            // The library reads these at each call: the realm's configuration, the service's
            // keytab for the acceptor, the user's ticket cache for the initiator.
            for (char const* name : {"KRB5_CONFIG", "KRB5_KTNAME", "KRB5CCNAME", "KRB5RCACHEDIR"})
            {
                // The last argument replaces values inherited from the user's shell, which would
                // otherwise point the library at another realm. A name the script did not print is
                // set to an empty value, because Get returns an empty string for it.
                setenv(name, Get(name).c_str(), 1);
            }
            // Set only after a successful start, since this flag decides whether Stop runs the
            // script again.
            m_running = true;
        }

        ~Kdc() { Stop(); }

        void Stop()
        {
            // The flag makes Stop harmless to repeat: a second call, or the destructor after an
            // explicit call, finds it cleared and returns.
            if (m_running)
            {
                KadroTest::RunCommand({KADRO_KRB5KDC_SCRIPT, "stop", m_dir});
                m_running = false;
            }
        }

        bool Skipped() const { return m_skipped; }
        std::string const& Output() const { return m_output; }

        std::string const& Get(std::string const& in_key) const
        {
            // Get returns a reference, so the value for an unknown key needs an object that
            // outlives the call.
            static std::string const empty;
            std::map<std::string, std::string>::const_iterator found = m_env.find(in_key);
            return found == m_env.end() ? empty : found->second;
        }

        std::string Service() const { return Get("KADRO_KRB_SERVICE"); }
        std::string User() const { return Get("KADRO_KRB_USER"); }
        std::string Realm() const { return Get("KADRO_KRB_REALM"); }

    private:
        // The destructor's body runs before any member is destroyed, so the KDC is stopped while
        // this object and the directory path still exist.
        KadroTest::TempDir m_tempDir;
        std::string m_dir;
        std::string m_output;
        std::map<std::string, std::string> m_env;
        bool m_skipped = false;
        bool m_running = false;
    };

    // Records what reaches the log, at a chosen level.
    class RecordingLogger : public ILogger
    {
    public:
        // The level is only reported through GetLogLevel. Nothing in this class filters by it, so
        // a line below the level is still recorded, which lets a test see whether the calling code
        // respects the level.
        explicit RecordingLogger(LogLevel in_level) : m_level(in_level) {}

        std::string const& GetLocale() const override { return m_locale; }
        LogLevel GetLogLevel() const override { return m_level; }
        void LogDebug(char const*, char const* in_className, char const* in_functionName, char const* in_format,
                      ...) override
        {
            // Variable arguments cannot be passed on as they are, so each formatted log method
            // opens a va_list for Record and closes it itself afterwards.
            va_list args;
            va_start(args, in_format);
            Record("DEBUG", in_className, in_functionName, in_format, args);
            va_end(args);
        }
        void LogError(char const*, char const* in_className, char const* in_functionName,
                      ErrorException const&) override
        {
            // The exception overload leaves a fixed marker in place of the message, so a search
            // for an error's text only finds lines from the format overload below.
            m_lines.push_back(std::string("ERROR ") + in_className + "::" + in_functionName + " <exception>");
        }
        void LogError(char const*, char const* in_className, char const* in_functionName, char const* in_format,
                      ...) override
        {
            va_list args;
            va_start(args, in_format);
            Record("ERROR", in_className, in_functionName, in_format, args);
            va_end(args);
        }
        void LogFatal(char const*, char const* in_className, char const* in_functionName, char const* in_format,
                      ...) override
        {
            va_list args;
            va_start(args, in_format);
            Record("FATAL", in_className, in_functionName, in_format, args);
            va_end(args);
        }
        void LogFunctionEntrance(char const* in_namespaceName, char const* in_className,
                                 char const* in_functionName) override
        {
            // Entrance lines are the only ones that include the namespace, so a prefix to search
            // for must start with "ENTER Kadro::Support::" here and with the class name after the
            // level elsewhere.
            m_lines.push_back(std::string("ENTER ") + in_namespaceName + "::" + in_className + "::" + in_functionName);
        }
        void LogInfo(char const*, char const* in_className, char const* in_functionName, char const* in_format,
                     ...) override
        {
            va_list args;
            va_start(args, in_format);
            Record("INFO", in_className, in_functionName, in_format, args);
            va_end(args);
        }
        void LogTrace(char const*, char const* in_className, char const* in_functionName, char const* in_format,
                      ...) override
        {
            va_list args;
            va_start(args, in_format);
            Record("TRACE", in_className, in_functionName, in_format, args);
            va_end(args);
        }
        void LogWarning(char const*, char const* in_className, char const* in_functionName, char const* in_format,
                        ...) override
        {
            va_list args;
            va_start(args, in_format);
            Record("WARN", in_className, in_functionName, in_format, args);
            va_end(args);
        }
        void SetLocale(std::string const& in_locale) override { m_locale = in_locale; }
        void SetLogLevel(LogLevel in_level) override { m_level = in_level; }

        std::vector<std::string> const& Lines() const { return m_lines; }

        // The prefix must match at the start of a line and the text anywhere in the same line. An
        // empty text matches every line, which leaves a test on the prefix alone.
        bool Has(std::string const& in_prefix, std::string const& in_text) const
        {
            for (std::string const& line : m_lines)
            {
                if (0 == line.rfind(in_prefix, 0) && line.find(in_text) != std::string::npos)
                    return true;
            }
            return false;
        }

    private:
        void Record(char const* in_level, char const* in_className, char const* in_functionName, char const* in_format,
                    va_list in_args)
        {
            // vsnprintf never writes past the buffer: a longer message is cut to 4095 characters
            // and still ends with a zero.
            char text[4096];
            vsnprintf(text, sizeof(text), in_format, in_args);
            m_lines.push_back(std::string(in_level) + " " + in_className + "::" + in_functionName + " " + text);
        }

        LogLevel m_level;
        std::string m_locale = "en-US";
        std::vector<std::string> m_lines;
    };

    // What one full exchange showed.
    struct Exchange
    {
        // Stays null until the acceptor has completed its context. RunExchange relies on that, so
        // each exchange needs a fresh object.
        AutoPtr<ICredentials> client; // the acceptor's view of the client
        int acceptorSteps = 0;
        bool acceptorAnswered = false; // the acceptor sent a token back (mutual authentication)
        bool initiatorDone = false;    // the initiator's last step returned no token
    };

    // Drives the initiator and the acceptor until both are done, as client and service would
    // over the network.
    std::vector<unsigned char> Copy(Token const& in_token)
    {
        return std::vector<unsigned char>(in_token.Get(), in_token.Get() + in_token.GetLength());
    }

    Token Make(std::vector<unsigned char> const& in_bytes)
    {
        // The string is built from a range and not from a C string, so zero bytes inside a token
        // do not cut it short.
        return Bytes(std::string(in_bytes.begin(), in_bytes.end()));
    }

    // Passes tokens between the two sides until one of them has nothing more to send. With mutual
    // authentication the acceptor answers once and UpdateToken then returns null, giving
    // acceptorSteps 1 and both flags true. Without it the first answer is already null and both
    // flags stay false. The result goes through a parameter because the ASSERT macros need a
    // function that returns void.
    void RunExchange(ISecurityContext& io_context, ICredentialFactory& io_acceptor, Exchange& out_exchange)
    {
        Token first = io_context.GetToken();
        ASSERT_FALSE(first.IsNull());
        std::vector<unsigned char> token = Copy(first);
        // The limit turns two sides that keep answering each other into a test failure instead of
        // an endless loop.
        for (int round = 0; round < 10; ++round)
        {
            // A client set in an earlier round means the acceptor was done. Getting here again
            // means that the initiator still produced a token for it.
            ASSERT_TRUE(out_exchange.client.IsNull()) << "acceptor finished while the client still sent a token";
            Token answer;
            out_exchange.client = io_acceptor.GetAuthenticatedCredentials(Make(token), answer);
            ++out_exchange.acceptorSteps;
            // Without an answer there is nothing to give the initiator, so the exchange ends. The
            // client may still be null at this point if the acceptor did not finish, which is why
            // callers check it themselves.
            if (answer.IsNull())
            {
                return;
            }
            out_exchange.acceptorAnswered = true;
            // UpdateToken takes the token over, so it is handed on with Pass. The emptied variable
            // is not used again: each round declares a new one.
            Token next = io_context.UpdateToken(Pass(answer));
            if (next.IsNull())
            {
                out_exchange.initiatorDone = true;
                return;
            }
            token = Copy(next);
        }
        ADD_FAILURE() << "exchange did not finish";
    }

    // Runs the call and returns the exception so that the caller can check its key, state and
    // parameters. It is returned by value as the base class, so what a derived exception adds is
    // lost, while the members used by the callers belong to the base.
    template <typename Fn>
    ErrorException ExpectThrows(Fn in_call)
    {
        try
        {
            in_call();
        }
        catch (ErrorException const& e)
        {
            return e;
        }
        ADD_FAILURE() << "no exception";
        // The function has to return something after the failure is recorded. The key
        // "NoException" matches none of the expected keys, so the caller's checks fail too instead
        // of reading an invalid object.
        return ErrorException(DIAG_GENERAL_ERROR, SUPPORT_ERROR, "NoException");
    }
}

class KerberosRoundTripTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // MIT keeps each thread's last error text in thread-specific data, which it does not
        // free when the library is unloaded before the thread ends. Holding our own reference
        // keeps those texts reachable; the wrapper's own load and unload steps still run.
        s_pinnedLibrary = dlopen("libgssapi_krb5.so.2", RTLD_NOW | RTLD_LOCAL);
        // A failed start is kept as text and not reported here, so that SetUp can fail each test
        // with the script's output as the reason.
        try
        {
            s_kdc = new Kdc();
        }
        catch (std::exception const& e)
        {
            s_startFailure = e.what();
        }
    }

    static void TearDownTestSuite()
    {
        // Deleting the object stops the KDC through its destructor. After a failed start the
        // pointer is null and the delete does nothing.
        delete s_kdc;
        s_kdc = nullptr;
    }

    void SetUp() override
    {
        // A null pointer means that the constructor threw. This has to be checked before Skipped
        // is called on the object.
        if (nullptr == s_kdc)
        {
            FAIL() << s_startFailure;
        }
        if (s_kdc->Skipped())
        {
            // Both this macro and FAIL return from SetUp, and GoogleTest then does not run the
            // test body. The tests can therefore use s_kdc without checking it.
            GTEST_SKIP() << "MIT Kerberos KDC programs not found, Kerberos round trip skipped: " << s_kdc->Output();
        }
    }

    // The local user's first context against the test service, run to the end with the factory
    // as acceptor.
    void EstablishWithService(ICredentialFactory& io_factory, Exchange& out_exchange)
    {
        // One factory plays both sides here: it supplies the local user's credentials and accepts
        // the resulting token. A failed ASSERT only leaves this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        AutoPtr<ICredentials> local = io_factory.GetLocalCredentials();
        AutoPtr<ISecurityContext> context = local->GetSecurityContext(kadro_wstring(s_kdc->Service()));
        RunExchange(*context, io_factory, out_exchange);
        ASSERT_FALSE(out_exchange.client.IsNull());
    }

    static Kdc* s_kdc;
    static void* s_pinnedLibrary;
    static std::string s_startFailure;
    // Unlike the KDC, this belongs to a single test: GoogleTest builds a new fixture for each one,
    // so credentials and load state do not carry over.
    KadroSecurity m_security;
};

Kdc* KerberosRoundTripTest::s_kdc = nullptr;
void* KerberosRoundTripTest::s_pinnedLibrary = nullptr;
std::string KerberosRoundTripTest::s_startFailure;

TEST_F(KerberosRoundTripTest, InitiatorAndAcceptorEstablishAndAcceptorNamesTheClient)
{
    // Two factories keep the client's and the service's side apart, so the acceptor cannot succeed
    // through state that the initiator left in a shared factory.
    AutoPtr<ICredentialFactory> clientSide = m_security.CreateCredentialFactory(nullptr);
    AutoPtr<ICredentialFactory> serviceSide = m_security.CreateCredentialFactory(nullptr);

    AutoPtr<ICredentials> local = clientSide->GetLocalCredentials();
    EXPECT_EQ(s_kdc->User(), Utf8(local->GetName()));

    AutoPtr<ISecurityContext> context = local->GetSecurityContext(kadro_wstring(s_kdc->Service()));
    EXPECT_TRUE(context->GetRequestMutualAuthentication()) << "mutual authentication is the default";
    EXPECT_FALSE(context->GetRequestDelegation());

    Exchange exchange;
    RunExchange(*context, *serviceSide, exchange);
    ASSERT_FALSE(exchange.client.IsNull());
    // Kerberos needs a single client token to prove the client's identity, so the acceptor is done
    // after one step even when it still has an answer to send.
    EXPECT_EQ(1, exchange.acceptorSteps);
    // With mutual authentication the service proves itself in an answer token, which the
    // initiator checks before it reports the context established.
    EXPECT_TRUE(exchange.acceptorAnswered);
    EXPECT_TRUE(exchange.initiatorDone);
    EXPECT_EQ(s_kdc->User(), Utf8(exchange.client->GetName()));

    // The factory starts afresh for the next client.
    AutoPtr<ISecurityContext> second = local->GetSecurityContext(kadro_wstring(s_kdc->Service()));
    // A new result object is needed because RunExchange requires the client to be null at the
    // start. The acceptor's factory is deliberately the same one as before.
    Exchange again;
    RunExchange(*second, *serviceSide, again);
    ASSERT_FALSE(again.client.IsNull());
    EXPECT_EQ(s_kdc->User(), Utf8(again.client->GetName()));
}

TEST_F(KerberosRoundTripTest, MutualAuthenticationSwitchedOffBeforeFirstTokenIsNotRequested)
{
    AutoPtr<ICredentialFactory> factory = m_security.CreateCredentialFactory(nullptr);
    AutoPtr<ICredentials> local = factory->GetLocalCredentials();
    AutoPtr<ISecurityContext> context = local->GetSecurityContext(kadro_wstring(s_kdc->Service()));
    // This has to come before RunExchange, whose first GetToken fixes the request flags.
    context->SetRequestMutualAuthentication(false);
    EXPECT_FALSE(context->GetRequestMutualAuthentication());

    Exchange exchange;
    RunExchange(*context, *factory, exchange);
    ASSERT_FALSE(exchange.client.IsNull());
    // The service has to finish in its first step with no answer. initiatorDone is not checked,
    // since RunExchange returns before the initiator is called a second time.
    EXPECT_FALSE(exchange.acceptorAnswered) << "without mutual authentication the service sends nothing back";
    EXPECT_EQ(s_kdc->User(), Utf8(exchange.client->GetName()));
}

TEST_F(KerberosRoundTripTest, RequestFlagsCannotChangeAfterTheFirstToken)
{
    AutoPtr<ICredentialFactory> factory = m_security.CreateCredentialFactory(nullptr);
    AutoPtr<ICredentials> local = factory->GetLocalCredentials();
    AutoPtr<ISecurityContext> context = local->GetSecurityContext(kadro_wstring(s_kdc->Service()));
    context->SetRequestDelegation(true);
    EXPECT_TRUE(context->GetRequestDelegation());

    // Producing the first token starts the exchange. From here on the flags describe a request
    // that has already been sent.
    Token token = context->GetToken();
    ASSERT_FALSE(token.IsNull());

    // The second setter asks for the value that is already set. It must be refused like the
    // others, so the rule depends on the state of the exchange and not on whether the value would
    // change.
    std::vector<std::function<void()>> setters = {
        [&] { context->SetRequestMutualAuthentication(false); },
        [&] { context->SetRequestMutualAuthentication(true); },
        [&] { context->SetRequestDelegation(false); },
    };
    for (std::function<void()> const& setter : setters)
    {
        ErrorException e = ExpectThrows(setter);
        EXPECT_EQ("SecurityContextInProgress", Utf8(e.GetMessageKeyOrText()));
        EXPECT_STREQ("HY000", e.GetSQLState().c_str());
        EXPECT_FALSE(e.HasMessageParams());
    }
    // The refused calls must leave both flags as they were: mutual authentication at its default
    // and delegation as set before the first token.
    EXPECT_TRUE(context->GetRequestMutualAuthentication());
    EXPECT_TRUE(context->GetRequestDelegation());
}

TEST_F(KerberosRoundTripTest, UnknownServiceFailsWithStatusText)
{
    RecordingLogger log(LOG_ERROR);
    AutoPtr<ICredentialFactory> factory = m_security.CreateCredentialFactory(&log);
    AutoPtr<ICredentials> local = factory->GetLocalCredentials();
    // The name is well formed and lies in the test realm, so the request reaches the KDC and fails
    // there because the principal does not exist. A name that does not parse is covered by another
    // test.
    AutoPtr<ISecurityContext> context =
        local->GetSecurityContext(kadro_wstring("nosuchservice/localhost@" + s_kdc->Realm()));

    // Creating the context above does not contact the KDC successfully or otherwise fail; the
    // service ticket is first needed for the token, so the error is expected from this call.
    ErrorException e = ExpectThrows([&] { context->GetToken(); });
    EXPECT_EQ("IntegratedSecurityAuthFailed", Utf8(e.GetMessageKeyOrText()));
    EXPECT_STREQ("HY000", e.GetSQLState().c_str());
    ASSERT_EQ(1u, e.GetMessageParams().size());
    std::string status = Utf8(e.GetMessageParams()[0]);
    EXPECT_NE(std::string::npos, status.find("Routine Error: \n")) << status;
    // The routine error only gives a general reason. The text that names the missing principal
    // comes from the minor status, which is specific to the mechanism, so both parts have to be in
    // the message.
    EXPECT_NE(std::string::npos, status.find("Mechanism Info: \nServer nosuchservice/localhost@" + s_kdc->Realm() +
                                             " not found in Kerberos database"))
        << status;
    EXPECT_NE(std::string::npos, status.find("\nMajor: ")) << status;
    // The failure must reach the log as well as the caller. The logger reports the error level, so
    // this line has to be written even at that setting.
    EXPECT_TRUE(log.Has("ERROR KadroSecurityContext::UpdateToken", "Failed to initialize security context: "));
}

TEST_F(KerberosRoundTripTest, FailedCallsGiveTheirErrors)
{
    AutoPtr<ICredentialFactory> factory = m_security.CreateCredentialFactory(nullptr);
    // Created directly and not through the factory, because the cases below call
    // GetCredentialHandle with a chosen principal, while the factory hands out the general
    // interface.
    KadroLocalCredentials initiator(nullptr, &m_security.GetGSSAPIWrapper(), false);
    std::string const realm = s_kdc->Realm();

    struct Case
    {
        char const* what;
        std::function<void()> call;
        char const* key;
    };
    // The calls are stored here and run in the loop below. They refer to the factory, the
    // initiator and the realm by reference, so those must stay alive until the loop is done.
    std::vector<Case> cases = {
        // No ticket for this principal in the cache.
        {"credentials of an unknown user", [&] { initiator.GetCredentialHandle(kadro_wstring("bob@" + realm)); },
         "FailedToAcquireCredentials"},
        {"a principal name that does not parse", [&] { initiator.GetCredentialHandle(kadro_wstring("a@b@c")); },
         "FailedToAcquireCredentials"},
        {"a target name that does not parse",
         [&] { initiator.GetSecurityContext(kadro_wstring("svc@A@B"))->GetToken(); }, "IntegratedSecurityAuthFailed"},
        {"a token that is not Kerberos",
         [&]
         {
             // This case uses the shared factory on purpose: the exchange at the end of the test
             // then shows that the rejected token left no half-built context behind.
             Token answer;
             factory->GetAuthenticatedCredentials(Bytes("definitely not a GSS-API token"), answer);
         },
         "IntegratedSecurityAuthFailed"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The step that fails differs from case to case, but each error must have the same shape:
        // a key, the state HY000 and one parameter with the status text.
        ErrorException e = ExpectThrows(c.call);
        EXPECT_EQ(c.key, Utf8(e.GetMessageKeyOrText()));
        EXPECT_STREQ("HY000", e.GetSQLState().c_str());
        ASSERT_EQ(1u, e.GetMessageParams().size());
        EXPECT_NE(std::string::npos, Utf8(e.GetMessageParams()[0]).find("Major: "));
    }

    // A client that failed leaves the acceptor ready for the next one.
    Exchange exchange;
    // Same factory as in the bad token case. If it had kept that context, this valid client would
    // be taken for its continuation.
    ASSERT_NO_FATAL_FAILURE(EstablishWithService(*factory, exchange));
    EXPECT_EQ(s_kdc->User(), Utf8(exchange.client->GetName()));
}

TEST_F(KerberosRoundTripTest, CredentialsAreAcquiredOncePerPrincipalWhateverTheCase)
{
    KadroLocalCredentials credentials(nullptr, &m_security.GetGSSAPIWrapper(), false);
    std::string const user = s_kdc->User();

    // The credentials object owns the handles it returns, so the test compares them but does not
    // release them.
    gss_cred_id_t byName = credentials.GetCredentialHandle(kadro_wstring(user));
    ASSERT_NE(nullptr, byName);
    // An equal handle shows that the stored one was returned. A second acquisition would give a
    // separate credential.
    EXPECT_EQ(byName, credentials.GetCredentialHandle(kadro_wstring(user)));
    std::string upper = user;
    for (char& ch : upper)
        ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    // The whole name is in upper case here, realm included, and must still find the entry that was
    // stored under the original spelling.
    EXPECT_EQ(byName, credentials.GetCredentialHandle(kadro_wstring(upper)));

    // The default principal is the same user: its handle is the one already stored.
    EXPECT_EQ(byName, credentials.GetCredentialHandle());
    EXPECT_EQ(user, Utf8(credentials.GetName()));

    // The other way round: default first, then by name.
    KadroLocalCredentials other(nullptr, &m_security.GetGSSAPIWrapper(), false);
    gss_cred_id_t byDefault = other.GetCredentialHandle();
    EXPECT_EQ(byDefault, other.GetCredentialHandle(kadro_wstring(user)));
}

TEST_F(KerberosRoundTripTest, AuthenticatedCredentialsRefuseWhatTheyCannotDo)
{
    AutoPtr<ICredentialFactory> factory = m_security.CreateCredentialFactory(nullptr);
    AutoPtr<ICredentials> local = factory->GetLocalCredentials();
    AutoPtr<ISecurityContext> context = local->GetSecurityContext(kadro_wstring(s_kdc->Service()));
    Exchange exchange;
    RunExchange(*context, *factory, exchange);
    ASSERT_FALSE(exchange.client.IsNull());

    // The cast checks which class the factory returned and gives access to GetCredentialHandle.
    // The pointer is only borrowed: exchange.client keeps the object alive for the rest of the
    // test.
    KadroAuthenticatedCredentials* client = dynamic_cast<KadroAuthenticatedCredentials*>(exchange.client.Get());
    ASSERT_NE(nullptr, client);

    struct NoAction : ICredentials::PrivilegedAction
    {
        // Refusing must come before the action: an ExecuteAs that ran it and then threw would
        // still fail the test here.
        void Run() override { ADD_FAILURE() << "ran"; }
    } action;

    struct Case
    {
        std::function<void()> call;
        char const* operation;
    };
    // The methods with two overloads appear once for each, since every overload has to refuse by
    // itself. Both report the same operation name, without their arguments.
    std::vector<Case> cases = {
        {[&] { client->GetSecurityContext(kadro_wstring(s_kdc->Service())); },
         "KadroAuthenticatedCredentials::GetSecurityContext"},
        {[&] { client->GetSecurityContext(kadro_wstring(s_kdc->User()), kadro_wstring(s_kdc->Service())); },
         "KadroAuthenticatedCredentials::GetSecurityContext"},
        {[&] { client->ExecuteAs(action); }, "KadroAuthenticatedCredentials::ExecuteAs"},
        {[&] { client->GetCredentialHandle(); }, "KadroAuthenticatedCredentials::GetCredentialHandle"},
        {[&] { client->GetCredentialHandle(kadro_wstring(s_kdc->User())); },
         "KadroAuthenticatedCredentials::GetCredentialHandle"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.operation);
        try
        {
            c.call();
            ADD_FAILURE() << "no exception";
        }
        catch (InvalidOperationException const& e)
        {
            EXPECT_EQ("InvalidOperation", Utf8(e.GetMessageKeyOrText()));
            // The three parameters are the operation, the source file and the line where the
            // exception was raised. The count is checked first because the lines below index into
            // the list.
            ASSERT_EQ(3u, e.GetMessageParams().size());
            EXPECT_EQ(c.operation, Utf8(e.GetMessageParams()[0]));
            EXPECT_NE(std::string::npos, Utf8(e.GetMessageParams()[1]).find("KadroAuthenticatedCredentials.cpp"));
            // atoi gives 0 for text that is not a number, so a positive result shows that a line
            // number was passed without tying the test to its value.
            EXPECT_GT(atoi(Utf8(e.GetMessageParams()[2]).c_str()), 0);
        }
    }

    // Local credentials run the action on the calling thread.
    struct Counting : ICredentials::PrivilegedAction
    {
        // A counter and not a flag, so that an action run twice is noticed as well.
        int runs = 0;
        void Run() override { ++runs; }
    } counting;
    local->ExecuteAs(counting);
    EXPECT_EQ(1, counting.runs);
}

TEST_F(KerberosRoundTripTest, LogLinesFollowTheLoggerLevel)
{
    // Declared outside the block below because the factory is given a pointer to it. The logger
    // has to outlive the factory and everything made from it.
    RecordingLogger verbose(LOG_TRACE);
    {
        AutoPtr<ICredentialFactory> factory = m_security.CreateCredentialFactory(&verbose);
        Exchange exchange;
        ASSERT_NO_FATAL_FAILURE(EstablishWithService(*factory, exchange));
    }
    // The prefix joins level, class and method the way Record writes them, so each check also
    // fixes where a message comes from and at which level.
    EXPECT_TRUE(verbose.Has("INFO KadroLocalCredentials::DelayAcquireCredentials",
                            "Successfully acquired credentials for current user."));
    EXPECT_TRUE(verbose.Has("DEBUG KadroSecurityContext::UpdateToken", "Output token size: "));
    EXPECT_TRUE(verbose.Has("DEBUG KadroCredentialFactory::GetAuthenticatedCredentials",
                            "The size of received security token from client is : "));
    // Both sides log the same sentence, so this check and the next are told apart only by the
    // class in the prefix: the initiator's context here, the acceptor's factory there.
    EXPECT_TRUE(verbose.Has("INFO KadroSecurityContext::UpdateToken", "Security context has been established."));
    EXPECT_TRUE(verbose.Has("INFO KadroCredentialFactory::GetAuthenticatedCredentials",
                            "Security context has been established."));
    // The text is empty because an entrance line has no message after the names. The "(Default)"
    // is part of the logged function name and separates this overload from the one that takes a
    // principal.
    EXPECT_TRUE(verbose.Has("ENTER Kadro::Support::KadroLocalCredentials::GetCredentialHandle(Default)", ""));
    EXPECT_TRUE(verbose.Has("ENTER Kadro::Support::KadroLocalCredentials::GetSecurityContext(Default)", ""));

    // At the info level: no entrance or debug lines.
    RecordingLogger info(LOG_INFO);
    {
        AutoPtr<ICredentialFactory> factory = m_security.CreateCredentialFactory(&info);
        Exchange exchange;
        ASSERT_NO_FATAL_FAILURE(EstablishWithService(*factory, exchange));
    }
    // Without this check the loop below would also pass with an empty log.
    EXPECT_TRUE(info.Has("INFO ", "Security context has been established."));
    for (std::string const& line : info.Lines())
    {
        // rfind returns 0 only when the line begins with "INFO ". Besides debug and entrance lines
        // this rules out warnings and errors, which a successful exchange should not produce.
        EXPECT_EQ(0u, line.rfind("INFO ", 0)) << line;
    }
}

TEST_F(KerberosRoundTripTest, LastApiUserUnloadsTheLibraryAndTheNextCallLoadsItAgain)
{
    // This is a reference to the wrapper inside m_security, so IsLoaded shows the state that the
    // factories created below work with.
    GSSAPIWrapper& wrapper = m_security.GetGSSAPIWrapper();
    // Two users are registered so that the first release can be told from the last: the count goes
    // from 2 to 1 with the library kept, then from 1 to 0 with the library unloaded.
    m_security.AddRefAPI();
    m_security.AddRefAPI();
    {
        // The block destroys the factory and its credentials before the users are released. Their
        // handles belong to the library and have to be given back while it is still loaded.
        AutoPtr<ICredentialFactory> factory = m_security.CreateCredentialFactory(nullptr);
        EXPECT_EQ(s_kdc->User(), Utf8(factory->GetLocalCredentials()->GetName()));
    }
    EXPECT_TRUE(wrapper.IsLoaded());

    m_security.ReleaseRefAPI();
    EXPECT_TRUE(wrapper.IsLoaded()) << "another user remains";
    m_security.ReleaseRefAPI();
    EXPECT_FALSE(wrapper.IsLoaded());

    // No user is registered again before this. The load depends on the first call that needs the
    // library and not on the count, so a new factory works even after the last release.
    AutoPtr<ICredentialFactory> factory = m_security.CreateCredentialFactory(nullptr);
    EXPECT_EQ(s_kdc->User(), Utf8(factory->GetLocalCredentials()->GetName()));
    EXPECT_TRUE(wrapper.IsLoaded());
}
