/*
 * Exercises the HTTP value types a client call is built from: the method and scheme mappers,
 * requests, responses, response streams and URIs. The checks build an object, change it through
 * its setters and compare what the getters return, so no network is involved. A response depends
 * on the request it is made from, both for its originating request and for the factory that
 * supplies its body stream. Tables of cases drive the host header, URI parsing, query
 * canonicalization and path encoding, and the input text is traced so that a failing row can be
 * identified.
 */
#include "CloudClient/core/http/HttpResponse.h"
#include "CloudClient/core/http/URI.h"

#include "CloudTestSupport.h"

using namespace Kiv::Http;
using Standard::StandardHttpRequest;
using Standard::StandardHttpResponse;

TEST(HttpModelTest, MappersOfMethodsAndSchemes)
{
    EXPECT_STREQ("POST", HttpMethodMapper::GetNameForHttpMethod(HttpMethod::HTTP_POST));
    EXPECT_STREQ("PATCH", HttpMethodMapper::GetNameForHttpMethod(HttpMethod::HTTP_PATCH));
    // Enum values given by number must still produce a usable string: 6 yields "GET" here, and
    // scheme 7 below yields "http".
    EXPECT_STREQ("GET", HttpMethodMapper::GetNameForHttpMethod(static_cast<HttpMethod>(6)));
    // Case and surrounding blanks are ignored, while an unknown name such as "ftp" and the empty
    // string both fall back to HTTPS instead of failing.
    EXPECT_EQ(Scheme::HTTP, SchemeMapper::FromString(" HTTP "));
    EXPECT_EQ(Scheme::HTTPS, SchemeMapper::FromString("ftp"));
    EXPECT_EQ(Scheme::HTTPS, SchemeMapper::FromString(""));
    EXPECT_STREQ("http", SchemeMapper::ToString(static_cast<Scheme>(7)));
}

TEST(HttpModelTest, RequestHeadersAreLowerCasedTrimmedAndReplaced)
{
    StandardHttpRequest request(URI("https://srv"), HttpMethod::HTTP_POST);
    request.SetHeaderValue("Content-Type", " application/x-www-form-urlencoded ");
    EXPECT_TRUE(request.HasHeader("CONTENT-TYPE"));
    EXPECT_EQ("application/x-www-form-urlencoded", request.GetHeaderValue("content-type"));
    request.SetHeaderValue(std::string("X-A"), "1");
    request.SetHeaderValue("x-a", "2");
    EXPECT_EQ("2", request.GetHeaderValue("x-a"));
    request.DeleteHeader("X-A");
    // Deleting a name that was never set must leave the other headers alone, which the comparison
    // at the end confirms.
    request.DeleteHeader("absent");
    EXPECT_FALSE(request.HasHeader("x-a"));
    // The host entry was not set by this test; it comes from building the request with its URI.
    HeaderValueCollection expected{{"content-type", "application/x-www-form-urlencoded"}, {"host", "srv"}};
    EXPECT_EQ(expected, request.GetHeaders());
}

TEST(HttpModelTest, HostHeaderCarriesOnlyANonDefaultPort)
{
    // Which port counts as default depends on the scheme, so 443 stays in the header for an http
    // URI although https would drop it.
    struct Case
    {
        const char* uri;
        const char* host;
    } cases[] = {
        {"https://srv", "srv"}, {"https://srv:8443", "srv:8443"}, {"http://srv:443", "srv:443"}, {"http://srv", "srv"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.uri);
        StandardHttpRequest request(URI(c.uri), HttpMethod::HTTP_GET);
        EXPECT_EQ(c.host, request.GetHeaderValue(HOST_HEADER));
    }
    StandardHttpRequest abc(URI("http://abc"), HttpMethod::HTTP_GET);
    // The size matches the header text alone, names plus values without separators: "host" is 4,
    // "abc" is 3, together 7.
    EXPECT_EQ(7, abc.GetSize());
}

TEST(HttpModelTest, MetricsKeepTheirFirstValue)
{
    StandardHttpRequest request(URI("https://srv"), HttpMethod::HTTP_GET);
    request.AddRequestMetric("x", 1);
    request.AddRequestMetric("x", 2);
    EXPECT_EQ(1, request.GetRequestMetrics().at("x"));
    // Setting the collection replaces it as a whole, so "x" is gone afterwards.
    request.SetRequestMetrics({{"y", 3}});
    // Feeds the getter's result straight back into the setter, which would lose the entry if both
    // were the same map and it was cleared before being copied.
    request.SetRequestMetrics(request.GetRequestMetrics());
    EXPECT_EQ((std::map<std::string, std::int64_t>{{"y", 3}}), request.GetRequestMetrics());
}

TEST(HttpModelTest, ResponsesKeepHeaderValuesAsGiven)
{
    StandardHttpRequest request(URI("https://srv"), HttpMethod::HTTP_GET);
    // The response obtains its body stream through the request's factory, so the factory has to be
    // set before a response is built.
    request.SetResponseStreamFactory(Kiv::Utils::Stream::DefaultResponseStreamFactoryMethod);
    StandardHttpResponse response(request);
    EXPECT_EQ(HttpResponseCode::REQUEST_NOT_MADE, response.GetResponseCode());
    EXPECT_FALSE(response.HasHeader("x-vqrn-requestid"));
    // Lookup ignores case as it does for requests, but the blanks around the value survive,
    // whereas a request trims them.
    response.AddHeader("x-vqrn-RequestId", " id ");
    EXPECT_EQ(" id ", response.GetHeader("X-VQRN-REQUESTID"));
    response.SetContentType("text/xml");
    EXPECT_EQ("text/xml", response.GetContentType());
    EXPECT_EQ(&request, &response.GetOriginatingRequest());
    response.GetResponseBody() << "body";

    // The caller can take the body over and use it after the response is gone.
    Kiv::Utils::Stream::ResponseStream taken;
    {
        StandardHttpResponse other(request);
        other.GetResponseBody() << "kept";
        taken = std::move(other.SwapResponseStreamOwnership());
    }
    std::string text;
    taken.GetUnderlyingStream() >> text;
    EXPECT_EQ("kept", text);

    auto shared = std::make_shared<StandardHttpRequest>(URI("https://other"), HttpMethod::HTTP_GET);
    StandardHttpResponse sharing(std::static_pointer_cast<const HttpRequest>(shared));
    EXPECT_EQ(shared.get(), &sharing.GetOriginatingRequest());
    // No stream factory was set on this request, so the response has no body.
    EXPECT_FALSE(sharing.HasResponseBody());
}

TEST(HttpModelTest, AResponseStreamWithoutAStreamDoesNothing)
{
    // Construction, the pointer query and destruction all have to cope with a factory that returns
    // null.
    Kiv::Utils::Stream::ResponseStream empty([]() -> std::iostream* { return nullptr; });
    EXPECT_EQ(nullptr, empty.GetStreamPointer());
}

TEST(UriTest, ParsesItsParts)
{
    // Text without a scheme is read as HTTP. A colon or slash inside the path or query is ordinary
    // text, so "/p:9" does not set a port. A colon with no digits gives port 0, and 70000 keeps
    // only its low 16 bits: 70000 - 65536 = 4464.
    struct Case
    {
        const char* text;
        Scheme scheme;
        const char* authority;
        int port;
        const char* path;
        const char* query;
    } cases[] = {
        {"https://srv", Scheme::HTTPS, "srv", 443, "/", ""},
        {"http://srv:8080/a/b?x=1", Scheme::HTTP, "srv", 8080, "/a/b", "?x=1"},
        {"srv/p", Scheme::HTTP, "srv", 80, "/p", ""},
        {"https://srv:80/", Scheme::HTTPS, "srv", 80, "/", ""},
        {"HTTP://srv?q=/x:1", Scheme::HTTP, "srv", 80, "/", "?q=/x:1"},
        {"https://srv/p:9?a", Scheme::HTTPS, "srv", 443, "/p:9", "?a"},
        {"https://srv:", Scheme::HTTPS, "srv", 0, "/", ""},
        {"https://srv:70000", Scheme::HTTPS, "srv", 70000 & 0xFFFF, "/", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        URI uri(c.text);
        EXPECT_EQ(c.scheme, uri.GetScheme());
        EXPECT_EQ(c.authority, uri.GetAuthority());
        EXPECT_EQ(c.port, uri.GetPort());
        EXPECT_EQ(c.path, uri.GetPath());
        EXPECT_EQ(c.query, uri.GetQueryString());
    }
}

TEST(UriTest, RendersAndMovesDefaultPorts)
{
    // Port 80 is not the default of https and must be rendered, while a path of just "/" is
    // dropped.
    EXPECT_EQ("https://srv:80", URI("https://srv:80/").GetURIString(true));
    EXPECT_EQ("http://srv/a%20b/c?x=1", URI("http://srv/a b/c?x=1").GetURIString(true));
    EXPECT_EQ("http://srv/a%20b/c", URI("http://srv/a b/c?x=1").GetURIString(false));
    URI uri("http://srv");
    // Changing the scheme moves the port only if it was the old scheme's default: 80 becomes 443,
    // but 8080 stays.
    uri.SetScheme(Scheme::HTTPS);
    EXPECT_EQ(443, uri.GetPort());
    URI custom("http://srv:8080");
    custom.SetScheme(Scheme::HTTPS);
    EXPECT_EQ(8080, custom.GetPort());
}

TEST(UriTest, QueryParametersAreEncodedSortedAndParsed)
{
    URI uri("https://srv");
    uri.AddQueryStringParameter("X-Vqr-Date", "a b");
    EXPECT_EQ("?X-Vqr-Date=a%20b", uri.GetQueryString());
    uri.AddQueryStringParameter("k/", "v=");
    EXPECT_EQ("?X-Vqr-Date=a%20b&k%2F=v%3D", uri.GetQueryString());

    // Parameters are ordered by key and then by value, comparing bytes: "B" precedes "a", "1"
    // precedes "10" and "%20" precedes "1". Duplicates are kept. A lone "?x" stays as it is, yet
    // in "?a&b=c" the bare key gains an equals sign.
    struct Case
    {
        const char* query;
        const char* canonical;
    } cases[] = {
        {"?b=2&a=1&a=0", "?a=0&a=1&b=2"},
        {"?a=10&a=1", "?a=1&a=10"},
        {"?x", "?x"},
        {"", ""},
        {"?B=1&a=1", "?B=1&a=1"},
        {"?ab=1&a=2", "?a=2&ab=1"},
        {"?a&b=c", "?a=&b=c"},
        {"?a=1&a=2&a=1", "?a=1&a=1&a=2"},
        {"?a=%20&a=1", "?a=%20&a=1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.query);
        URI q("https://srv");
        q.SetQueryString(c.query);
        q.CanonicalizeQueryString();
        EXPECT_EQ(c.canonical, q.GetQueryString());
    }

    URI parsed("https://srv?a&b=c%20d&&");
    QueryStringParameterCollection raw = parsed.GetQueryStringParameters(false);
    // A key without an equals sign has an empty value, and the two trailing ampersands together
    // add just one empty pair. Passing false keeps the escapes; passing true decodes them.
    QueryStringParameterCollection expected{{"a", ""}, {"b", "c%20d"}, {"", ""}};
    EXPECT_EQ(expected, raw);
    EXPECT_EQ("c d", parsed.GetQueryStringParameters(true).find("b")->second);
    URI withoutQ("https://srv");
    withoutQ.SetQueryString("x=1");
    EXPECT_EQ("?x=1", withoutQ.GetQueryString());
}

TEST(UriTest, PathEncodersOfTheSignature)
{
    // Both encoders collapse repeated slashes, add a missing leading one, keep a trailing one and
    // leave an empty path empty. They differ in characters such as "$" and "&", which only the RFC
    // 3986 variant keeps. A "%" becomes "%25", so the input must not be encoded already.
    struct Case
    {
        std::string path, rfc3986, plain;
    } cases[] = {
        {"/a b/c$d%/", "/a%20b/c$d%25/", "/a%20b/c%24d%25/"},
        {"//x//y", "/x/y", "/x/y"},
        {"/", "/", "/"},
        {"x", "/x", "/x"},
        {"", "", ""},
        {"/\xC3\xA9", "/%C3%A9", "/%C3%A9"},
        {"/&,:;=@", "/&,:;=@", "/%26%2C%3A%3B%3D%40"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.rfc3986, URI::URLEncodePathRFC3986(c.path));
        EXPECT_EQ(c.plain, URI::URLEncodePath(c.path));
    }
}
