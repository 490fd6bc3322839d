/*
 * Builds three-part tokens of header, payload and signature, joined by dots, in URL-safe Base64
 * without padding. A JwtSigner makes its key pair in a temporary folder when constructed, and each
 * Token call signs there through files; a failing openssl run throws. UnsignedToken needs no key:
 * its third part is a fixed text.
 */
#ifndef KADRO_TESTS_SUPPORT_JWTSIGNER_H
#define KADRO_TESTS_SUPPORT_JWTSIGNER_H

// Web tokens for the sign-in tests: RS256 with an RSA key the openssl tool
// makes at test time, and unsigned ones for the decoding cases.

#include "TestSupport.h"

#include <openssl/evp.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace KadroTest
{
    inline std::string Base64Url(std::string const& in_bytes)
    {
        // Rounded up to whole groups, plus one for the NUL that EVP_EncodeBlock writes: 4 bytes
        // need 4 * 2 + 1 = 9, give 8 characters, and keep 6 once the two '=' are dropped.
        std::string text(4 * ((in_bytes.size() + 2) / 3) + 1, '\0');
        int const length =
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]),
                            reinterpret_cast<unsigned char const*>(in_bytes.data()), static_cast<int>(in_bytes.size()));
        text.resize(static_cast<std::size_t>(length));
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
        return Base64Url("{\"alg\":\"RS256\",\"typ\":\"JWT\"}") + "." + Base64Url(in_payload) + ".c2ln";
    }

    class JwtSigner
    {
    public:
        JwtSigner()
        {
            m_key = m_dir.Path() + "/jwt.key";
            m_publicKey = m_dir.Path() + "/jwt.pub";
            Run({"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", m_key});
            Run({"openssl", "pkey", "-in", m_key, "-pubout", "-out", m_publicKey});
        }

        // The path of the key file, not its text.
        std::string const& PublicKey() const { return m_publicKey; }

        /// RS256 over the standard header and this payload.
        std::string Token(std::string const& in_payload) const
        {
            std::string const input = Base64Url("{\"alg\":\"RS256\",\"typ\":\"JWT\"}") + "." + Base64Url(in_payload);
            // Both file names are reused, so calls of Token on one signer must not overlap.
            std::string const data = m_dir.Path() + "/input";
            std::string const signature = m_dir.Path() + "/signature";
            // The temporary stream closes at the end of this statement, so openssl then reads the
            // whole input.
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
            CommandResult const result = RunCommand(in_argv);
            if (0 != result.exitCode)
            {
                throw std::runtime_error("openssl failed: " + result.output);
            }
        }

        TempDir m_dir;
        std::string m_key;
        std::string m_publicKey;
    };
}

#endif
