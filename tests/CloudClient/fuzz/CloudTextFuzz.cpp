// Feeds one text to every reader of outside text in the cloud runtime: none
// may crash, hang or read out of bounds, whatever the text.

#include "CloudClient/core/auth/KIVAuthSigner.h"
#include "CloudClient/core/client/KIVErrorMarshaller.h"
#include "CloudClient/core/config/KIVProfileConfigLoader.h"
#include "CloudClient/core/http/HttpRequest.h"
#include "CloudClient/core/http/HttpResponse.h"
#include "CloudClient/core/http/URI.h"
#include "CloudClient/core/utils/Base64.h"
#include "CloudClient/core/utils/DateTime.h"
#include "CloudClient/core/utils/Json.h"
#include "CloudClient/core/utils/ResponseStream.h"
#include "CloudClient/core/utils/StringUtils.h"
#include "CloudClient/core/utils/Xml.h"
#include "CloudClient/sts/STSClient.h"
#include "CloudClient/sts/STSErrors.h"
#include "CloudClient/talvenor/model/TalvenorModelProbe.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace
{
    // Reads the text and one attribute of the nodes below in_node, depth first. The depth limit
    // bounds the recursion on deeply nested input: the root is passed with depth 0, so elements up
    // to 64 levels below it are visited and deeper ones are skipped.
    void WalkXml(const Kiv::Utils::Xml::XmlNode& in_node, int in_depth)
    {
        for (Kiv::Utils::Xml::XmlNode child = in_node.FirstChild(); !child.IsNull() && in_depth < 64;
             child = child.NextNode())
        {
            (void)child.GetText();
            (void)child.GetAttributeValue("a");
            WalkXml(child, in_depth + 1);
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* in_data, std::size_t in_size)
{
    // Built from pointer and size because the input has no terminator and may hold zero bytes.
    // Readers given c_str() see the text up to its first zero byte; those given the string see all
    // of it.
    const std::string text(reinterpret_cast<const char*>(in_data), in_size);
    using Kiv::Utils::DateFormat;
    for (DateFormat format : {DateFormat::RFC822, DateFormat::ISO_8601, DateFormat::AutoDetect})
    {
        Kiv::Utils::DateTime time(text.c_str(), format);
        (void)time.ToGmtString(DateFormat::RFC822);
    }

    Kiv::Http::URI uri(text);
    (void)uri.GetQueryStringParameters(true);
    // Works on the URI object itself, so the parameters are read before it and the URI string is
    // made after it.
    uri.CanonicalizeQueryString();
    (void)uri.GetURIString(true);
    (void)Kiv::Http::URI::URLEncodePath(Kiv::Http::URI::URLEncodePathRFC3986(text));

    (void)Kiv::Utils::StringUtils::URLDecode(text.c_str());
    (void)Kiv::Utils::StringUtils::Split(text, ':', 2);
    Kiv::Utils::Base64::Base64 base64;
    (void)base64.Decode(text);
    (void)Kiv::Client::SigningInternals::CanonicalizeHeaders({{"x", text}});

    Kiv::Utils::Xml::XmlDocument document = Kiv::Utils::Xml::XmlDocument::CreateFromXmlString(text);
    // GetRootElement is walked only after a successful parse. The result readers further down get
    // the document whether or not it parsed.
    if (document.WasParseSuccessful())
    {
        WalkXml(document.GetRootElement(), 0);
    }
    Kiv::Utils::Json::JsonValue json(text);
    (void)Kiv::Utils::Json::JsonView(json).GetString("AccessKeyId");

    // A profile file.
    std::istringstream profileText(text);
    Kiv::Config::ConfigFileProfileFSM profiles;
    profiles.ParseStream(profileText);
    (void)profiles.GetProfiles();

    // An error reply, through the core and the token service's marshallers,
    // with a status taken from the text's first byte.
    Kiv::Http::Standard::StandardHttpRequest request(Kiv::Http::URI("https://sts.example/"),
                                                     Kiv::Http::HttpMethod::HTTP_POST);
    // The response is constructed from this request, so the request gets its stream factory first.
    request.SetResponseStreamFactory(Kiv::Utils::Stream::DefaultResponseStreamFactoryMethod);
    Kiv::Http::Standard::StandardHttpResponse response(request);
    // The remainder keeps the status between 400 and 599: a text starting with '<' (60) gives 460,
    // and a byte of 250 gives 450. Empty input has no first byte to read and gives 400.
    response.SetResponseCode(static_cast<Kiv::Http::HttpResponseCode>(400 + (in_size ? in_data[0] % 200 : 0)));
    response.AddHeader("date", text);
    response.GetResponseBody() << text;
    (void)Kiv::Client::XmlErrorMarshaller().Marshall(response);
    // The second marshaller needs the body from its start again. The state flags are cleared
    // first, because seekg does nothing while the fail bit is set.
    response.GetResponseBody().clear();
    response.GetResponseBody().seekg(0);
    (void)Kiv::Client::STSErrorMarshaller().Marshall(response);

    // A token service reply, in every result's reader.
    Kiv::VelmarWebServiceResult<Kiv::Utils::Xml::XmlDocument> reply(
        Kiv::Utils::Xml::XmlDocument::CreateFromXmlString(text), {});
    (void)Kiv::STS::Model::AssumeRoleResult(reply).GetCredentials().GetExpiration().Millis();
    (void)Kiv::STS::Model::AssumeRoleWithSAMLResult(reply).GetPackedPolicySize();
    (void)Kiv::STS::Model::AssumeRoleWithWebIdentityResult(reply).GetSubjectFromWebIdentityToken();
    (void)Kiv::STS::Model::GetCallerIdentityResult(reply).GetResponseMetadata();

    // The same text as a management API reply, in every result's reader (and so every record's).
    static const std::vector<Kiv::Talvenor::Model::Probe::ResultProbe> s_results =
        Kiv::Talvenor::Model::Probe::Results();
    // The probe list is static, so it is built on the first input and reused for the later ones.
    for (const Kiv::Talvenor::Model::Probe::ResultProbe& result : s_results)
    {
        (void)result.read(reply);
    }
    // libFuzzer expects 0 for an input that was run normally.
    return 0;
}
