// Feeds one text to every reader of identity-provider answers: as a page, as
// a decoded SAML response and as an Azure token answer; to the loopback
// server's request parser (whole and in pieces) and its check of a posted
// SAML response; and to the web-token decoder. None may crash, hang or read
// out of bounds; failures are sign-in errors.

#include "CloudClient/core/utils/Base64.h"
#include "DriverIamSupport/Plugin/IAMAzureCredentialsProvider.h"
#include "DriverIamSupport/Plugin/IAMJwtPluginCredentialsProvider.h"
#include "DriverIamSupport/Plugin/IAMPingCredentialsProvider.h"
#include "Http/Parser.h"
#include "Plugin/IAMBrowserSupport.h"
#include "Plugin/IAMPagePatterns.h"
#include "Support/ErrorException.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

using namespace Kadro::DriverIamSupport;

namespace
{
    IAMConfiguration Configuration()
    {
        IAMConfiguration config(IAMCredentials("", "", ""));
        config.SetIdpHost("idp.invalid");
        config.SetDbGroupsFilter("adm.*");
        return config;
    }

    /// Reads the assertion as the SAML base does, without the token service.
    class LocalPing : public IAMPingCredentialsProvider
    {
    public:
        LocalPing() : IAMPingCredentialsProvider(nullptr, Configuration(), {}) {}
        Kiv::Auth::KIVCredentials AssumeRoleWithSamlRequest(std::string const&, std::string const&,
                                                            std::string const&) override
        {
            return Kiv::Auth::KIVCredentials();
        }
    };

    /// Answers every request with the fuzzer's text.
    class TextClient : public IAMHttpClient
    {
    public:
        explicit TextClient(std::string const& in_body) { m_response.m_statusCode = 200, m_response.m_body = in_body; }

    protected:
        HttpResponse DoMakeHttpRequest(std::string const&, Kiv::Http::HttpMethod,
                                       std::map<std::string, std::string> const&, std::string const&) const override
        {
            return m_response;
        }

    private:
        HttpResponse m_response;
    };

    class LocalAzure : public IAMAzureCredentialsProvider
    {
    public:
        explicit LocalAzure(std::string const& in_body) :
            IAMAzureCredentialsProvider(nullptr, Configuration(), {}), m_body(in_body)
        {
        }
        std::shared_ptr<IAMHttpClient> GetHttpClient(HttpClientConfig const&) override
        {
            return std::make_shared<TextClient>(m_body);
        }

    private:
        std::string m_body;
    };
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* in_data, std::size_t in_size)
{
    std::string const text(reinterpret_cast<const char*>(in_data), in_size);
    LocalPing ping;
    try
    {
        (void)ping.GetFormActionFromHtml(text);
        (void)ping.IAMPluginCredentialsProvider::GetNameValuePairFromInputTag(ping.GetInputTagsFromHtml(text));
        (void)ping.GetNameValuePairFromInputTag(ping.GetInputTagsFromHtml(text));
    }
    catch (Kadro::Support::ErrorException const&)
    {
    }
    try
    {
        (void)ping.ExtractSamlAssertion(text);
    }
    catch (Kadro::Support::ErrorException const&)
    {
    }
    try
    {
        std::string const encoded = Kiv::Utils::Base64::Base64(nullptr).Encode(
            Kiv::Utils::ByteBuffer(reinterpret_cast<unsigned char const*>(text.data()), text.size()));
        (void)ping.GetKIVCredentialsWithSaml(encoded);
    }
    catch (Kadro::Support::ErrorException const&)
    {
    }
    try
    {
        LocalAzure azure(text);
        (void)azure.AzureOauthBasedAuthentication();
    }
    catch (Kadro::Support::ErrorException const&)
    {
    }

    // The loopback request, whole and cut at the first byte's value.
    Parser whole("POST", "/talvenor/", "HTTP/1.1", 8192, nullptr);
    if (Parser::Progress::NeedMore == whole.Feed(text.data(), text.size()))
    {
        whole.Finish();
    }
    (void)whole.RetrieveAuthCode("state");
    (void)FormDecode(whole.RetrieveSamlResponse());
    Parser pieces("POST", "/talvenor/", "HTTP/1.1", 8192, nullptr);
    std::size_t const step = text.empty() ? 1 : 1 + static_cast<unsigned char>(text[0]) % 7;
    for (std::size_t at = 0; at < text.size(); at += step)
    {
        pieces.Feed(text.data() + at, std::min(step, text.size() - at));
    }
    std::string reason;
    std::string cleaned = text;
    Browser::EraseLineFeeds(cleaned);
    (void)Browser::IsResponseForLoopback(cleaned, 7890, reason);
    (void)Browser::IsResponseForLoopback(Kiv::Utils::Base64::Base64(nullptr).Encode(Kiv::Utils::ByteBuffer(
                                             reinterpret_cast<unsigned char const*>(text.data()), text.size())),
                                         7890, reason);

    try
    {
        IAMJwtBasicCredentialsProvider jwt(nullptr, Configuration(), {});
        jwt.RetrieveDbUserField(jwt.DecodeJwtToken(text));
    }
    catch (Kadro::Support::ErrorException const&)
    {
    }
    return 0;
}
