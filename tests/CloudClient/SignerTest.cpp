/*
 * Checks how requests are signed and presigned, how signers are looked up by name and when
 * credentials are due for a reload. The signing tests build a request, pass it to a signer with
 * fixed credentials, and compare the headers or query it wrote with known values. Since a
 * signature depends on the current second, AtDate shifts the signer's clock to a chosen date where
 * exact results matter. Intermediate texts are read from captured log lines, so a capture has to
 * exist before the signing call. Tests that replace crypto factories change process-wide state and
 * put the built-in ones back when they end.
 */
#include "CloudClient/core/auth/KIVAuthSigner.h"
#include "CloudClient/core/crypto/Factories.h"
#include "CloudClient/core/utils/HashingUtils.h"

#include "CloudTestSupport.h"
#include "SigV4Cases.h"

#include <sstream>

using namespace Kiv;
using Client::KIVAuthV4Signer;
using Http::HttpMethod;
using Http::URI;
using Http::Standard::StandardHttpRequest;
using Policy = KIVAuthV4Signer::PayloadSigningPolicy;
using Utils::DateFormat;
using Utils::DateTime;

namespace
{
    // The SHA-256 of zero bytes in hex, expected as the payload hash where a request has no body.
    const char* const kEmptySha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

    std::shared_ptr<Auth::KIVCredentialsProvider>
    Credentials(const std::string& in_access, const std::string& in_secret, const std::string& in_token = std::string())
    {
        return std::make_shared<Auth::SimpleKIVCredentialsProvider>(in_access, in_secret, in_token);
    }

    /// "20240131T235959Z" as a time point.
    DateTime FromLongDate(const std::string& in_date)
    {
        // Cuts the text by position and steps over the "T" at index 8: "20240131T235959Z" becomes
        // "2024-01-31T23:59:59Z". With fewer than 13 characters substr throws std::out_of_range,
        // so an empty date header ends the test with an exception.
        std::string iso = in_date.substr(0, 4) + "-" + in_date.substr(4, 2) + "-" + in_date.substr(6, 2) + "T" +
                          in_date.substr(9, 2) + ":" + in_date.substr(11, 2) + ":" + in_date.substr(13, 2) + "Z";
        return DateTime(iso, DateFormat::ISO_8601);
    }

    /// Runs in_sign with the signer's clock put at in_date (half a second in,
    /// so the few milliseconds of the call do not change the second); tries
    /// again in the rare case the second still turned. in_make makes a fresh request.
    template <typename Make, typename Sign>
    std::shared_ptr<StandardHttpRequest> AtDate(const KIVAuthV4Signer& in_signer, const std::string& in_date,
                                                Make in_make, Sign in_sign, bool* out_result = nullptr)
    {
        // Starting at 500 ms leaves nearly half a second for signing before the formatted date
        // changes.
        const std::int64_t target = FromLongDate(in_date).Millis() + 500;
        std::shared_ptr<StandardHttpRequest> request;
        // After three misses the last request is returned as it is, and the caller's comparison
        // with the date then fails.
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            // The skew is what must be added to the real clock to reach the target: with now at
            // 1000 and the target at 5500 it is 4500. It is worked out again on each attempt,
            // because the real clock has moved on. The cast is defined only as long as callers
            // pass signers that were not declared const.
            const_cast<KIVAuthV4Signer&>(in_signer).SetClockSkew(target - DateTime::Now().Millis());
            // A missed attempt has already written headers to its request, and signing that one
            // again would give a different signature.
            request = in_make();
            bool result = in_sign(*request);
            // Overwritten on each attempt, so the answer belongs to the request that is returned.
            if (out_result)
            {
                *out_result = result;
            }
            // Read after signing on purpose: the clock began inside the wanted second, so if it is
            // still there now, it was there during the whole call.
            if (in_signer.GetSigningTimestamp().ToGmtString("%Y%m%dT%H%M%SZ") == in_date)
            {
                break;
            }
        }
        return request;
    }

    HttpMethod MethodOf(const std::string& in_text)
    {
        // Goes through the mapper's own names, so the texts in the cases must be spelled exactly
        // as the mapper spells them.
        for (HttpMethod method : {HttpMethod::HTTP_GET, HttpMethod::HTTP_POST, HttpMethod::HTTP_DELETE,
                                  HttpMethod::HTTP_PUT, HttpMethod::HTTP_HEAD, HttpMethod::HTTP_PATCH})
        {
            if (in_text == Http::HttpMethodMapper::GetNameForHttpMethod(method))
            {
                return method;
            }
        }
        // An unmatched text turns into GET without an error, so a case with a new method also
        // needs that method in the list above.
        return HttpMethod::HTTP_GET;
    }

    std::shared_ptr<StandardHttpRequest> SimpleRequest(const std::string& in_url = "https://sts.example.com",
                                                       const std::string& in_body = std::string(),
                                                       bool in_body_ = false)
    {
        auto request = std::make_shared<StandardHttpRequest>(URI(in_url), HttpMethod::HTTP_POST);
        // The flag, not the text, decides whether a body is attached. An empty body and no body
        // are therefore different requests, and in_body is ignored when the flag is false.
        if (in_body_)
        {
            request->AddContentBody(std::make_shared<std::stringstream>(in_body));
        }
        return request;
    }
}

TEST(SignerTest, SignaturesMatchTheIndependentOracle)
{
    for (const KivTest::SigV4Case& c : KivTest::SigV4Cases())
    {
        SCOPED_TRACE(c.label);
        // Debug level is needed because the canonical request and the string to sign are visible
        // only as log lines.
        KivTest::ScopedCapture capture(Utils::Logging::LogLevel::Debug);
        KIVAuthV4Signer signer(Credentials(c.access, c.secret, c.token), c.service, c.region, Policy::RequestDependent,
                               true);
        auto make = [&]
        {
            URI uri(c.url);
            uri.SetPath(c.path);
            auto request = std::make_shared<StandardHttpRequest>(uri, MethodOf(c.method));
            for (const auto& header : c.headers)
            {
                request->SetHeaderValue(header.first, header.second);
            }
            if (c.hasBody)
            {
                request->AddContentBody(std::make_shared<std::stringstream>(c.body));
            }
            return request;
        };
        bool signedOk = false;
        auto request = AtDate(
            signer, c.date, make, [&](StandardHttpRequest& r) { return signer.SignRequest(r, c.signBody); }, &signedOk);
        // Stops at the first case that fails to sign, since the headers and log lines read below
        // would not be there.
        ASSERT_TRUE(signedOk);
        EXPECT_EQ(c.authorization, request->GetHeaderValue("authorization"));
        EXPECT_EQ(c.payloadHash, request->GetHeaderValue("x-vqr-content-sha256"));
        EXPECT_EQ(c.date, request->GetHeaderValue("x-vqr-date"));
        // The label "Final String to sign: " is 22 characters long, and cutting it leaves the bare
        // text. The last message is taken because AtDate may have signed more than once.
        EXPECT_EQ(c.stringToSign, capture.log->Messages("Final String to sign: ").back().substr(22));
        // With a token, the canonical request contains the token as a signed header, while the
        // check further down demands that it stays out of the log. The logged text can then not
        // equal the full one, so it is compared only without a token. The label cut off here has
        // 26 characters.
        if (!*c.token)
        {
            EXPECT_EQ(c.canonicalRequest, capture.log->Messages("Canonical Request String: ").back().substr(26));
        }
        // The signing key depends on the day alone: "20240131T235959Z" gives "20240131".
        std::string shortDate = std::string(c.date).substr(0, 8);
        EXPECT_EQ(c.signingKeyHex,
                  Utils::HashingUtils::HexEncode(signer.ComputeHash(c.secret, shortDate, c.region, c.service)));
        EXPECT_EQ(c.access, request->GetSigningAccessKey());
        EXPECT_EQ(c.region, request->GetSigningRegion());
        // The signature and the token never reach a log line.
        EXPECT_EQ(std::string::npos, capture.log->Text().find(c.signature));
        // An empty token has to be skipped, because searching for an empty string succeeds at
        // position 0 and the check would fail.
        if (*c.token)
        {
            EXPECT_EQ(std::string::npos, capture.log->Text().find(c.token));
        }
    }
}

// Runs of spaces shrink to one, and line breaks together with the spaces after them become one
// comma. In the third row the outer blanks go first, leaving "x  \n\n  y  z"; the two spaces after
// x become one, the breaks and the spaces before y become the comma, and the result is "x ,y z".
// Tabs are kept as they are, and a name loses its outer spaces.
TEST(SignerTest, HeaderCanonicalisationTable)
{
    struct Case
    {
        const char* name;
        const char* value;
        const char* canonicalName;
        const char* canonicalValue;
    } cases[] = {
        {"x-a", "a  b   c", "x-a", "a b c"},
        {"x-a", "x\n y", "x-a", "x,y"},
        {"x-a", "  x  \n\n  y  z \n", "x-a", "x ,y z"},
        {"x-a", "p\t\tq", "x-a", "p\t\tq"},
        {" x-b ", "v", "x-b", "v"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        Http::HeaderValueCollection result = Client::SigningInternals::CanonicalizeHeaders({{c.name, c.value}});
        // One header in must give one header out; the reads through begin() below also need the
        // collection not to be empty.
        ASSERT_EQ(1u, result.size());
        EXPECT_EQ(c.canonicalName, result.begin()->first);
        EXPECT_EQ(c.canonicalValue, result.begin()->second);
    }
}

// The result is the method, the path and the query, each ended by a newline, so an empty path or
// query still leaves its empty line. Parameters are sorted by name, and one without a value gets
// an equals sign: "?flag" is signed as "flag=".
TEST(SignerTest, RequestLinesTable)
{
    struct Case
    {
        const char* path;
        const char* query;
        // Chooses between encoding the path twice and once. Twice turns the space in "/a b" into
        // %20 and then its percent sign into %25, giving "/a%2520b"; once gives "/a%20b". A path
        // that already holds "%2F" is not taken as encoded: it becomes %252F and then %25252F.
        bool escape;
        const char* lines;
        // The query the request itself carries afterwards. The sorted order shows up there too,
        // but the added equals sign does not: "?flag" stays "?flag".
        const char* queryAfter;
    } cases[] = {
        {"/", "", true, "POST\n/\n\n", ""},
        {"/", "?b=2&a=1", true, "POST\n/\na=1&b=2\n", "?a=1&b=2"},
        {"/a b", "", true, "POST\n/a%2520b\n\n", ""},
        {"/a b", "", false, "POST\n/a%20b\n\n", ""},
        {"/x/%2F/", "?flag", true, "POST\n/x/%25252F/\nflag=\n", "?flag"},
        {"", "?", true, "POST\n\n\n", "?"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.path) + c.query);
        URI uri("https://srv");
        uri.SetPath(c.path);
        uri.SetQueryString(c.query);
        StandardHttpRequest request(uri, HttpMethod::HTTP_POST);
        EXPECT_EQ(c.lines, Client::SigningInternals::CanonicalizeRequestSigningString(request, c.escape));
        EXPECT_EQ(c.queryAfter, request.GetUri().GetQueryString());
        // The encoding is confined to the signed text; the path that will be sent is still the one
        // that was set.
        EXPECT_EQ(c.path, request.GetUri().GetPath());
    }
}

TEST(SignerTest, WithoutCredentialsTheRequestGoesOutUnsigned)
{
    // A missing key id, a missing secret and an anonymous provider are each enough to turn signing
    // off.
    for (auto provider :
         {Credentials("", "secret"), Credentials("AKID", ""),
          std::shared_ptr<Auth::KIVCredentialsProvider>(std::make_shared<Auth::AnonymousKIVCredentialsProvider>())})
    {
        KIVAuthV4Signer signer(provider, "sts", "us-east-1");
        auto request = SimpleRequest();
        Http::HeaderValueCollection before = request->GetHeaders();
        // Going out unsigned counts as success, so the return value alone does not tell a caller
        // whether a signature was added.
        EXPECT_TRUE(signer.SignRequest(*request));
        EXPECT_EQ(before, request->GetHeaders());
        EXPECT_TRUE(signer.PresignRequest(*request, 60));
        // Presigning follows the same rule: it reports success and adds no parameters, so the URL
        // is not a presigned one.
        EXPECT_EQ("", request->GetUri().GetQueryString());
    }
}

TEST(SignerTest, PayloadPolicyTable)
{
    const std::string body = "Action=X";
    // Worked out with the library's own hash, so this table tests which payload is chosen, not the
    // hash algorithm.
    const std::string bodyHash = Utils::HashingUtils::HexEncode(Utils::Crypto::Sha256().Calculate(body).GetResult());
    struct Case
    {
        // RequestDependent leaves the body unsigned only over https and only when the call does
        // not ask for it. Never gives way to plain http, where the body is hashed regardless, but
        // over https it overrides the call's wish. Always hashes even when the call says false,
        // and without a body it uses the hash of empty input.
        Policy policy;
        const char* url;
        bool signBody;
        bool hasBody;
        std::string expected;
    } cases[] = {
        {Policy::RequestDependent, "https://srv", false, true, "UNSIGNED-PAYLOAD"},
        {Policy::RequestDependent, "http://srv", false, true, bodyHash},
        {Policy::RequestDependent, "https://srv", true, true, bodyHash},
        {Policy::Never, "http://srv", false, true, bodyHash},
        {Policy::Never, "https://srv", true, true, "UNSIGNED-PAYLOAD"},
        {Policy::Always, "https://srv", false, true, bodyHash},
        {Policy::Always, "https://srv", false, false, kEmptySha},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.url) + " " + std::to_string(static_cast<int>(c.policy)));
        KIVAuthV4Signer signer(Credentials("AKID", "secret"), "sts", "us-east-1", c.policy);
        auto request = SimpleRequest(c.url, body, c.hasBody);
        ASSERT_TRUE(signer.SignRequest(*request, c.signBody));
        EXPECT_EQ(c.expected, request->GetHeaderValue("x-vqr-content-sha256"));
        if (c.hasBody)
        {
            // The client sends the body whole after the signer read it.
            std::string sent;
            // Reading starts where the signer left the stream. Had hashing left it at the end, the
            // text would come back empty and the client would send no body. The body holds no
            // newline, so one getline reads it whole.
            std::getline(*request->GetContentBody(), sent);
            EXPECT_EQ(body, sent);
        }
    }
}

TEST(SignerTest, SignedHeadersSkipUserAgentAndTraceButNotAuthorization)
{
    KIVAuthV4Signer signer(Credentials("AKID", "secret", "token"), "sts", "us-east-1");
    auto request = SimpleRequest();
    request->SetHeaderValue("User-Agent", "ua");
    request->SetHeaderValue("x-vqrn-trace-id", "t");
    // A header already present under this name is listed among the signed ones, and its value is
    // replaced by the new authorization.
    request->SetHeaderValue("authorization", "old");
    ASSERT_TRUE(signer.SignRequest(*request));
    const std::string& authorization = request->GetHeaderValue("authorization");
    // The names are in lower case and sorted. User-Agent would come right after host, and
    // x-vqrn-trace-id would come last, so finding this unbroken text up to its closing comma rules
    // out both.
    EXPECT_NE(
        std::string::npos,
        authorization.find("SignedHeaders=authorization;host;x-vqr-content-sha256;x-vqr-date;x-vqr-security-token,"))
        << authorization;
    EXPECT_EQ("token", request->GetHeaderValue("x-vqr-security-token"));
}

TEST(SignerTest, ClockSkewMovesTheDate)
{
    KIVAuthV4Signer signer(Credentials("AKID", "secret"), "sts", "us-east-1");
    // The skew is in milliseconds, so this puts the signer ten minutes ahead.
    signer.SetClockSkew(600000);
    EXPECT_EQ(600000, signer.GetClockSkewOffset());
    auto request = SimpleRequest();
    const std::int64_t before = DateTime::Now().Millis();
    ASSERT_TRUE(signer.SignRequest(*request));
    const std::int64_t stamped = FromLongDate(request->GetHeaderValue("x-vqr-date")).Millis();
    // The header holds whole seconds, so up to 999 ms are lost. With before at 10900 the signer's
    // clock reads 610900 or later, and the stamp can be as low as 610000, still above the bound of
    // 609900.
    EXPECT_GE(stamped, before + 600000 - 1000);
    // The clock is read again after signing, and since dropping the milliseconds only lowers the
    // stamp, the upper bound needs no margin.
    EXPECT_LE(stamped, DateTime::Now().Millis() + 600000);
}

TEST(SignerTest, TheSigningKeyIsDerivedOncePerDayAndSecret)
{
    KIVAuthV4Signer signer(Credentials("AKID", "secret"), "sts", "us-east-1");
    // The constructor has already derived a key for the current day, which is why the count is 1
    // before the first request.
    const std::uint64_t warm = signer.DerivationsForTesting();
    EXPECT_EQ(1u, warm);
    // Each sign is placed at a fixed time, so the UTC day is what the test says.
    auto make = [] { return SimpleRequest(); };
    auto sign = [&](StandardHttpRequest& r) { return signer.SignRequest(r); };
    AtDate(signer, "20240131T235958Z", make, sign);
    // The baseline is taken after the jump to the test's day, so the real date does not matter. On
    // another day and without a retry, the count here is 2, and the checks below then expect 2, 3,
    // 4, 6 and 6.
    const std::uint64_t first = signer.DerivationsForTesting();
    AtDate(signer, "20240131T235959Z", make, sign);
    EXPECT_EQ(first, signer.DerivationsForTesting()) << "same day, same secret: cached";
    // Only one second later than the call before, but on a new UTC day, and the day is part of the
    // key.
    auto request = AtDate(signer, "20240201T000000Z", make, sign);
    EXPECT_EQ(first + 1, signer.DerivationsForTesting()) << "across UTC midnight: derived again";
    // The scope inside the header must name the new day too; a key and a scope from different days
    // would not verify.
    EXPECT_NE(std::string::npos, request->GetHeaderValue("authorization").find("/20240201/us-east-1/sts/"));
    AtDate(signer, "20240131T235959Z", make, sign);
    EXPECT_EQ(first + 2, signer.DerivationsForTesting()) << "one entry: going back derives again";

    // Presigning derives afresh and leaves the cache as it was.
    AtDate(signer, "20240131T235959Z", make, [&](StandardHttpRequest& r) { return signer.PresignRequest(r, 60); });
    // The second identical call shows that presigning does not keep its key for reuse either: the
    // two calls add 2 to the count.
    AtDate(signer, "20240131T235959Z", make, [&](StandardHttpRequest& r) { return signer.PresignRequest(r, 60); });
    EXPECT_EQ(first + 4, signer.DerivationsForTesting());
    // Signing for the day that was cached before the presigning adds nothing, so its entry was
    // neither replaced nor dropped.
    AtDate(signer, "20240131T235959Z", make, sign);
    EXPECT_EQ(first + 4, signer.DerivationsForTesting());
}

namespace
{
    /// An HMAC that fails its first in_failures calls, then computes.
    class FlakyHmac : public Utils::Crypto::HMAC
    {
    public:
        FlakyHmac(int* io_failures, std::shared_ptr<Utils::Crypto::HMAC> in_real) :
            m_failures(io_failures), m_real(std::move(in_real))
        {
        }
        Utils::Crypto::HashResult Calculate(const Utils::ByteBuffer& in_toSign,
                                            const Utils::ByteBuffer& in_secret) override
        {
            // The count belongs to the factory, not to this object: with failures at 1, the next
            // call fails on whichever HMAC object gets it, and the one after that computes.
            if (*m_failures > 0)
            {
                --*m_failures;
                return Utils::Crypto::HashResult(false);
            }
            return m_real->Calculate(in_toSign, in_secret);
        }

    private:
        // Points into the factory and is not owned, so an HMAC object must not be used after its
        // factory is gone.
        int* m_failures;
        std::shared_ptr<Utils::Crypto::HMAC> m_real;
    };

    class FlakyHmacFactory : public Utils::Crypto::HMACFactory
    {
    public:
        std::shared_ptr<Utils::Crypto::HMAC> CreateImplementation() const override
        {
            return std::make_shared<FlakyHmac>(&failures, real);
        }
        // Mutable because the const CreateImplementation hands out a writable pointer to it. Tests
        // set it again between calls to place the next failure.
        mutable int failures = 0;
        // Taken from the built-in factory before this one replaces it.
        std::shared_ptr<Utils::Crypto::HMAC> real = Utils::Crypto::CreateSha256HMACImplementation();
    };

    // Both overloads fail, so it does not matter whether the signer hashes a stream or a text.
    class FailingSha256 : public Utils::Crypto::Hash
    {
    public:
        Utils::Crypto::HashResult Calculate(const std::string&) override { return Utils::Crypto::HashResult(false); }
        Utils::Crypto::HashResult Calculate(std::istream&) override { return Utils::Crypto::HashResult(false); }
    };

    class FailingSha256Factory : public Utils::Crypto::HashFactory
    {
    public:
        std::shared_ptr<Utils::Crypto::Hash> CreateImplementation() const override
        {
            return std::make_shared<FailingSha256>();
        }
    };

    /// Puts the built-in factories back, as the program's environment set them.
    struct RestoreCrypto
    {
        // Works on destruction, so the factories come back even when a test ends early. The
        // clean-up goes first, so that a test's own factory is gone before the built-in ones are
        // set up.
        ~RestoreCrypto()
        {
            Utils::Crypto::CleanupCrypto();
            Utils::Crypto::InitCrypto();
        }
    };
}

TEST(SignerTest, AFailedKeyDerivationFailsTheSigningAndIsNotCached)
{
    // Declared first so that it is destroyed last, after the signers and the capture.
    RestoreCrypto restore;
    auto factory = std::make_shared<FlakyHmacFactory>();
    // Has to come before the signer is built, so that the constructor's warm-up already runs into
    // the failing HMAC.
    Utils::Crypto::SetSha256HMACFactory(factory);
    factory->failures = 1; // the constructor's warm-up fails
    KIVAuthV4Signer signer(Credentials("AKID", "secret"), "sts", "us-east-1");
    // Starts after the constructor, so the warm-up's own failure is not captured and the single
    // message counted below comes from SignRequest.
    KivTest::ScopedCapture capture(Utils::Logging::LogLevel::Error);

    factory->failures = 1; // the first step of the next derivation fails
    auto failed = SimpleRequest();
    EXPECT_FALSE(signer.SignRequest(*failed));
    // A request that failed to sign must not carry a header that looks like a signature.
    EXPECT_FALSE(failed->HasHeader("authorization"));
    EXPECT_EQ(1u, capture.log->Messages("Failed to HMAC (SHA256) date string \"").size());

    // The one planned failure is used up by now, so the next derivation can succeed. Had the
    // failed result been cached for this day and secret, the count would not move.
    const std::uint64_t before = signer.DerivationsForTesting();
    auto retried = SimpleRequest();
    EXPECT_TRUE(signer.SignRequest(*retried));
    EXPECT_EQ(before + 1, signer.DerivationsForTesting()) << "the failure was not remembered";
    KIVAuthV4Signer reference(Credentials("AKID", "secret"), "sts", "us-east-1");
    auto expected = SimpleRequest();
    expected->SetHeaderValue("x-vqr-date", retried->GetHeaderValue("x-vqr-date"));
    // The short form takes the region and service from the signer itself, so both sides derive for
    // the same four inputs. Equal keys show that the signer recovered fully and that the
    // reference, built without failures, agrees.
    EXPECT_EQ(signer.ComputeHash("secret", retried->GetHeaderValue("x-vqr-date").substr(0, 8)),
              reference.ComputeHash("secret", retried->GetHeaderValue("x-vqr-date").substr(0, 8), "us-east-1", "sts"));
}

TEST(SignerTest, AFailedHashLeavesNoAuthorization)
{
    RestoreCrypto restore;
    Utils::Crypto::SetSha256Factory(std::make_shared<FailingSha256Factory>());
    KIVAuthV4Signer signer(Credentials("AKID", "secret", "tok"), "sts", "us-east-1");
    KivTest::ScopedCapture capture(Utils::Logging::LogLevel::Error);

    auto withBody = SimpleRequest("https://srv", "x", true);
    // Hashing the body fails after the token header was set and before the date is written, so the
    // request is left half prepared. A caller has to go by the return value, not by the headers it
    // finds.
    EXPECT_FALSE(signer.SignRequest(*withBody));
    EXPECT_TRUE(withBody->HasHeader("x-vqr-security-token"));
    EXPECT_FALSE(withBody->HasHeader("x-vqr-date"));
    EXPECT_EQ(1u, capture.log->Messages("Unable to hash (sha256) request body").size());

    auto noBody = SimpleRequest();
    EXPECT_FALSE(signer.SignRequest(*noBody));
    // Without a body the hash of empty input is a ready constant that needs no working hash. This
    // request therefore gets further than the one above: it is dated, and fails only when the
    // canonical request is hashed.
    EXPECT_EQ(kEmptySha, noBody->GetHeaderValue("x-vqr-content-sha256"));
    EXPECT_TRUE(noBody->HasHeader("x-vqr-date"));
    EXPECT_FALSE(noBody->HasHeader("authorization"));
    EXPECT_EQ(1u, capture.log->Messages("Failed to hash (sha256) request string").size());
}

TEST(PresignTest, TheQueryMatchesTheOracle)
{
    const KivTest::PresignCase c = KivTest::ThePresignCase();
    KIVAuthV4Signer signer(Credentials(c.access, c.secret, c.token), c.service, c.region);
    bool ok = false;
    auto request = AtDate(
        signer, c.date,
        [&]
        { return std::make_shared<StandardHttpRequest>(URI(std::string("https://") + c.host), HttpMethod::HTTP_GET); },
        [&](StandardHttpRequest& r) { return signer.PresignRequest(r, c.expires); }, &ok);
    ASSERT_TRUE(ok);
    // The whole query is compared, signature included, so order and encoding must match to the
    // character.
    EXPECT_EQ(c.query, request->GetUri().GetQueryString());
    EXPECT_FALSE(request->HasHeader("authorization"));
    // Date, token and signature travel in the query, so a URL can be used without extra headers; a
    // second header here would mean one of them was left on the request.
    EXPECT_EQ(1u, request->GetHeaders().size());
    EXPECT_EQ(c.access, request->GetSigningAccessKey());
}

TEST(PresignTest, OrderRegionAndServiceForms)
{
    KIVAuthV4Signer signer(Credentials("AKID", "secret"), "sts", "us-east-1");
    auto request = std::make_shared<StandardHttpRequest>(URI("https://srv"), HttpMethod::HTTP_GET);
    ASSERT_TRUE(signer.PresignRequest(*request, 900));
    std::vector<std::string> names;
    // Drops the leading question mark.
    std::string query = request->GetUri().GetQueryString().substr(1);
    // Splits the query at each ampersand. For "a=1&b=2" the first round takes "a=1" and moves
    // start to 4; the second finds no further ampersand, takes "b=2" and sets start to the length,
    // 7, which ends the loop.
    for (std::size_t start = 0; start < query.size();)
    {
        std::size_t end = query.find('&', start);
        std::string parameter = query.substr(start, end == std::string::npos ? std::string::npos : end - start);
        names.push_back(parameter.substr(0, parameter.find('=')));
        if (parameter.substr(0, parameter.find('=')) == "X-Vqr-Expires")
        {
            EXPECT_EQ("X-Vqr-Expires=900", parameter);
        }
        start = end == std::string::npos ? query.size() : end + 1;
    }
    // The first five are in alphabetical order. The signature is appended last, though sorting
    // would put it before X-Vqr-SignedHeaders, because it is computed over the others and cannot
    // be among them.
    EXPECT_EQ((std::vector<std::string>{"X-Vqr-Algorithm", "X-Vqr-Credential", "X-Vqr-Date", "X-Vqr-Expires",
                                        "X-Vqr-SignedHeaders", "X-Vqr-Signature"}),
              names);
    // %2F is the encoded slash between the key id and the scope.
    EXPECT_NE(std::string::npos, query.find("X-Vqr-Credential=AKID%2F"));
    // The ampersand in the searched text marks the end of the list, so host is the only signed
    // header.
    EXPECT_NE(std::string::npos, query.find("X-Vqr-SignedHeaders=host&"));

    KivTest::ScopedCapture capture(Utils::Logging::LogLevel::Debug);
    auto storage = std::make_shared<StandardHttpRequest>(URI("https://srv"), HttpMethod::HTTP_GET);
    storage->AddContentBody(std::make_shared<std::stringstream>("body"));
    // The form with a region and a service overrides both of the signer's own values for this
    // call.
    ASSERT_TRUE(signer.PresignRequest(*storage, "eu-west-1", "q9", 60));
    EXPECT_EQ("eu-west-1", storage->GetSigningRegion());
    std::string canonical = capture.log->Messages("Canonical Request String: ").back();
    // The canonical request ends with the payload hash, so its last 16 characters are the length
    // of "UNSIGNED-PAYLOAD". This service gets that text instead of a hash.
    EXPECT_EQ("UNSIGNED-PAYLOAD", canonical.substr(canonical.size() - 16));
    auto other = std::make_shared<StandardHttpRequest>(URI("https://srv"), HttpMethod::HTTP_GET);
    other->AddContentBody(std::make_shared<std::stringstream>("body"));
    ASSERT_TRUE(signer.PresignRequest(*other, "eu-west-1", 60));
    canonical = capture.log->Messages("Canonical Request String: ").back();
    // For the signer's own service the last 64 characters, 32 bytes in hex, are the hash of empty
    // input, although the request has a body: presigning does not cover the body here.
    EXPECT_EQ(kEmptySha, canonical.substr(canonical.size() - 64));
    // The region comes from the call, while the service, which this form leaves out, is the one
    // given to the constructor.
    EXPECT_NE(std::string::npos, other->GetUri().GetQueryString().find("%2Feu-west-1%2Fsts%2F"));
}

TEST(SignerProviderTest, FindsSignersByExactName)
{
    auto v4 = std::make_shared<KIVAuthV4Signer>(Credentials("AKID", "secret"), "sts", "us-east-1");
    Auth::DefaultAuthSignerProvider provider(v4);
    // Pointers are compared, so the provider must hand back the very signer it was given, along
    // with its cached key and clock skew.
    EXPECT_EQ(v4, provider.GetSigner("SignatureV4"));
    // This one is there without being registered, so requests that need no signature can name it.
    ASSERT_NE(nullptr, provider.GetSigner("NullSigner"));
    EXPECT_STREQ("NullSigner", provider.GetSigner("NullSigner")->GetName());
    KivTest::ScopedCapture capture(Utils::Logging::LogLevel::Error);
    // Names are matched with regard to case. A miss gives null and one error line, so callers must
    // check before they use the result.
    EXPECT_EQ(nullptr, provider.GetSigner("signaturev4"));
    EXPECT_EQ(1u, capture.log->Messages("Request's signer: 'signaturev4' is not found in the signer's map.").size());

    // A null signer is accepted but cannot be found under its usual name; looking it up gives null
    // like an unknown name, and the null signer still works.
    Auth::DefaultAuthSignerProvider nullOnly(nullptr);
    EXPECT_EQ(nullptr, nullOnly.GetSigner("SignatureV4"));
    auto nullSigner = nullOnly.GetSigner("NullSigner");
    ASSERT_NE(nullptr, nullSigner);
    auto request = SimpleRequest();
    Http::HeaderValueCollection before = request->GetHeaders();
    EXPECT_TRUE(nullSigner->SignRequest(*request));
    // Signing with it succeeds and changes nothing, but presigning is refused in each of its three
    // forms, since it has no signed URL to offer.
    EXPECT_FALSE(nullSigner->PresignRequest(*request, 60));
    EXPECT_FALSE(nullSigner->PresignRequest(*request, "r", 60));
    EXPECT_FALSE(nullSigner->PresignRequest(*request, "r", "s", 60));
    EXPECT_EQ(before, request->GetHeaders());
    EXPECT_EQ("", request->GetUri().GetQueryString());
}

TEST(CredentialsTest, RefreshIsDueStrictlyAfterTheFrequency)
{
    Auth::SimpleKIVCredentialsProvider provider("AKID", "secret", "token");
    EXPECT_EQ("AKID", provider.GetKIVCredentials().GetKIVAccessKeyId());
    EXPECT_EQ("token", provider.GetKIVCredentials().GetSessionToken());
    // Never loaded: any positive frequency is due.
    EXPECT_TRUE(provider.IsTimeToRefresh(300000));
    // Records the load time, so the 300000 ms, five minutes, count from here and nothing is due
    // straight afterwards.
    provider.Reload();
    EXPECT_FALSE(provider.IsTimeToRefresh(300000));
    // The empty key id is one of the things that make the signer let a request through unsigned.
    EXPECT_TRUE(Auth::AnonymousKIVCredentialsProvider().GetKIVCredentials().GetKIVAccessKeyId().empty());
}
