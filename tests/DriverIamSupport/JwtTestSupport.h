/*
 * Builds three-part web tokens by joining base64url texts with dots. Base64Url is the common step,
 * used for the header, the payload and the signature. A signer makes its RSA key pair once, when
 * it is constructed, and then runs the openssl tool again for each token, passing data through
 * files in its own temporary directory. Those files last only as long as the signer.
 */
#ifndef KADRO_TESTS_DRIVERIAMSUPPORT_JWTTESTSUPPORT_H
#define KADRO_TESTS_DRIVERIAMSUPPORT_JWTTESTSUPPORT_H

// Web tokens for the sign-in tests: RS256 with an RSA key the openssl tool
// makes at test time, and unsigned ones for the decoding cases.

#include "CloudClient/core/utils/Base64.h"
#include "TestSupport.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace IamTest
{
    inline std::string Base64Url(std::string const& in_bytes)
    {
        std::string text = Kiv::Utils::Base64::Base64(nullptr).Encode(
            Kiv::Utils::ByteBuffer(reinterpret_cast<unsigned char const*>(in_bytes.data()), in_bytes.size()));
        // Web tokens carry base64 without padding, so the trailing equal signs go before the
        // alphabet is changed.
        while (!text.empty() && ('=' == text.back()))
        {
            text.pop_back();
        }
        for (char& c : text)
        {
            c = ('+' == c) ? '-' : (('/' == c) ? '_' : c);
        }
        return text;
    }

    /// An unsigned token of the standard header and this payload.
    inline std::string UnsignedToken(std::string const& in_payload)
    {
        // The last part is a fixed text and not a signature, so this token only suits code that
        // does not verify it.
        return Base64Url("{\"alg\":\"RS256\",\"typ\":\"JWT\"}") + "." + Base64Url(in_payload) + ".c2ln";
    }

    class JwtSigner
    {
    public:
        JwtSigner()
        {
            m_key = m_dir.Path() + "/jwt.key";
            m_publicKey = m_dir.Path() + "/jwt.pub";
            // The private key has to exist first, because the second command derives the public
            // key from it.
            Run({"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", m_key});
            Run({"openssl", "pkey", "-in", m_key, "-pubout", "-out", m_publicKey});
        }

        // The path of the key file, not the key's text; it is valid while the signer lives.
        std::string const& PublicKey() const { return m_publicKey; }

        /// RS256 over the standard header and this payload.
        std::string Token(std::string const& in_payload) const
        {
            std::string const input = Base64Url("{\"alg\":\"RS256\",\"typ\":\"JWT\"}") + "." + Base64Url(in_payload);
            std::string const data = m_dir.Path() + "/input";
            std::string const signature = m_dir.Path() + "/signature";
            // The temporary stream is closed at the end of this statement, so the whole input is
            // on disk before openssl reads it.
            std::ofstream(data, std::ios::binary) << input;
            Run({"openssl", "dgst", "-sha256", "-sign", m_key, "-out", signature, data});
            std::ifstream in(signature, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            return input + "." + Base64Url(bytes.str());
        }

    private:
        static void Run(std::vector<std::string> const& in_argv)
        {
            KadroTest::CommandResult const result = KadroTest::RunCommand(in_argv);
            // Throwing here stops the test at once, instead of letting it go on with an absent key
            // or an empty signature.
            if (0 != result.exitCode)
            {
                throw std::runtime_error("openssl failed: " + result.output);
            }
        }

        KadroTest::TempDir m_dir;
        std::string m_key;
        std::string m_publicKey;
    };
}

#endif
