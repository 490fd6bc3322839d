#ifndef KADRO_TESTS_DRIVERIAMSUPPORT_IAMPEERS_H
#define KADRO_TESTS_DRIVERIAMSUPPORT_IAMPEERS_H

// The fake identity providers and token service (idp_peer.py) on loopback,
// one for the provider's own origin and one for a foreign origin, with the
// cloud tests' certificate authority.

#include "CloudClient/core/utils/Json.h"
#include "CloudPeers.h"
#include "Http/IAMEndpoints.h"

#include <memory>
#include <string>

namespace IamTest
{
    class IdpPeers
    {
    public:
        IdpPeers() :
            m_certs(new KivTest::TestCertificates()),
            m_idp(new KivTest::PythonPeer(IAM_TEST_DIR "/idp_peer.py",
                                          {m_certs->certFile, m_certs->keyFile, KIV_TEST_DIR})),
            m_foreign(new KivTest::PythonPeer(IAM_TEST_DIR "/idp_peer.py",
                                              {m_certs->certFile, m_certs->keyFile, KIV_TEST_DIR}))
        {
        }

        std::string const& CaFile() const { return m_certs->caFile; }
        std::string const& OtherCaFile() const { return m_certs->otherCaFile; }
        /// "localhost:<port>" of the provider.
        std::string Host() const { return "localhost:" + std::to_string(m_idp->Port()); }
        std::string Url(std::string const& in_path) const { return m_idp->Url(in_path); }
        std::string ForeignUrl(std::string const& in_path) const { return m_foreign->Url(in_path); }
        int Port() const { return m_idp->Port(); }

        void Reset()
        {
            Call(m_idp->Url("/_reset"), "{}");
            Call(m_foreign->Url("/_reset"), "{}");
            Configure("{\"foreign\": \"" + m_foreign->Url("") + "\"}");
        }
        void Configure(std::string const& in_json) { Call(m_idp->Url("/_config"), in_json); }
        /// Every request the provider (or the foreign origin) received, as JSON text.
        std::string Requests() const { return Call(m_idp->Url("/_requests"), ""); }
        std::string ForeignRequests() const { return Call(m_foreign->Url("/_requests"), ""); }

    private:
        std::string Call(std::string const& in_url, std::string const& in_body) const
        {
            return KivTest::PeerCall(in_url, in_body, m_certs->caFile);
        }

        std::unique_ptr<KivTest::TestCertificates> m_certs;
        std::unique_ptr<KivTest::PythonPeer> m_idp;
        std::unique_ptr<KivTest::PythonPeer> m_foreign;
    };

    /// Points the token service and the Azure authority at the fake and shortens the
    /// identity-provider wait, for the life of the object.
    class ScopedEndpoints
    {
    public:
        ScopedEndpoints(IdpPeers const& in_peers, std::int64_t in_timeoutMs = 0)
        {
            using namespace Kadro::DriverIamSupport::Internal;
            SetTokenServiceEndpoint(in_peers.Url("/sts"));
            SetAzureAuthorityHost(in_peers.Host());
            SetIdpTimeoutMs(in_timeoutMs);
        }
        ~ScopedEndpoints()
        {
            using namespace Kadro::DriverIamSupport::Internal;
            SetTokenServiceEndpoint("");
            SetAzureAuthorityHost("");
            SetIdpTimeoutMs(0);
        }
    };
}

#endif
