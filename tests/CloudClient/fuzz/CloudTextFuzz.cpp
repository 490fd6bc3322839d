// Feeds one text to every reader of outside text in the cloud runtime: none
// may crash, hang or read out of bounds, whatever the text.

#include "CloudClient/core/auth/KIVAuthSigner.h"
#include "CloudClient/core/http/URI.h"
#include "CloudClient/core/utils/Base64.h"
#include "CloudClient/core/utils/DateTime.h"
#include "CloudClient/core/utils/Json.h"
#include "CloudClient/core/utils/StringUtils.h"
#include "CloudClient/core/utils/Xml.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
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
    const std::string text(reinterpret_cast<const char*>(in_data), in_size);
    using Kiv::Utils::DateFormat;
    for (DateFormat format : {DateFormat::RFC822, DateFormat::ISO_8601, DateFormat::AutoDetect})
    {
        Kiv::Utils::DateTime time(text.c_str(), format);
        (void)time.ToGmtString(DateFormat::RFC822);
    }

    Kiv::Http::URI uri(text);
    (void)uri.GetQueryStringParameters(true);
    uri.CanonicalizeQueryString();
    (void)uri.GetURIString(true);
    (void)Kiv::Http::URI::URLEncodePath(Kiv::Http::URI::URLEncodePathRFC3986(text));

    (void)Kiv::Utils::StringUtils::URLDecode(text.c_str());
    (void)Kiv::Utils::StringUtils::Split(text, ':', 2);
    Kiv::Utils::Base64::Base64 base64;
    (void)base64.Decode(text);
    (void)Kiv::Client::SigningInternals::CanonicalizeHeaders({{"x", text}});

    Kiv::Utils::Xml::XmlDocument document = Kiv::Utils::Xml::XmlDocument::CreateFromXmlString(text);
    if (document.WasParseSuccessful())
    {
        WalkXml(document.GetRootElement(), 0);
    }
    Kiv::Utils::Json::JsonValue json(text);
    (void)Kiv::Utils::Json::JsonView(json).GetString("AccessKeyId");
    return 0;
}
