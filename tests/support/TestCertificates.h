/*
 * Builds a throwaway X.509 certificate and key with OpenSSL, so that a TLS test can choose the
 * names its peer presents. MakeCert generates the key, fills in subject, validity and alternative
 * names from a CertSpec, and signs last, because the signature covers the fields set before it.
 * The caller owns the returned certificate, and the key too when it passes out_key.
 */
#ifndef KADRO_TESTS_SUPPORT_TESTCERTIFICATES_H
#define KADRO_TESTS_SUPPORT_TESTCERTIFICATES_H

// Certificates made on the spot for the TLS tests: self-signed, with the names a test gives.

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace KadroTest
{
    struct CertSpec
    {
        std::vector<std::string> dnsNames; ///< may hold embedded zero bytes
        std::vector<std::string> ipAddresses;
        std::string commonName;
        std::string keyType = "EC"; ///< "EC" (P-384) or "ED25519"
        const EVP_MD* digest = EVP_sha384();
    };

    /// A self-signed certificate; the key is returned when asked for.
    inline X509* MakeCert(const CertSpec& in_spec, EVP_PKEY** out_key = nullptr)
    {
        EVP_PKEY* key = in_spec.keyType == "EC" ? EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-384")
                                                : EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
        X509* cert = X509_new();
        if (!key || !cert)
        {
            throw std::runtime_error("key or certificate not made");
        }
        // Versions count from zero: 2 means X.509 v3, the version that permits the extension added
        // below.
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        if (!in_spec.commonName.empty())
        {
            X509_NAME_add_entry_by_NID(name, NID_commonName, MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char*>(in_spec.commonName.c_str()), -1, -1, 0);
        }
        else
        {
            X509_NAME_add_entry_by_NID(name, NID_organizationName, MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char*>("Kadro Test"), -1, -1, 0);
        }
        // Issuer equals subject, as self-signing needs; the name is copied, so its entries must be
        // in place by now.
        X509_set_issuer_name(cert, name);
        if (!in_spec.dnsNames.empty() || !in_spec.ipAddresses.empty())
        {
            GENERAL_NAMES* names = sk_GENERAL_NAME_new_null();
            for (const std::string& dns : in_spec.dnsNames)
            {
                GENERAL_NAME* gn = GENERAL_NAME_new();
                ASN1_IA5STRING* text = ASN1_IA5STRING_new();
                // The explicit length keeps embedded zero bytes; the common name above, passed
                // with -1, ends at its first one.
                ASN1_STRING_set(text, dns.data(), static_cast<int>(dns.size()));
                GENERAL_NAME_set0_value(gn, GEN_DNS, text);
                sk_GENERAL_NAME_push(names, gn);
            }
            for (const std::string& ip : in_spec.ipAddresses)
            {
                unsigned char bytes[16];
                int len = inet_pton(AF_INET, ip.c_str(), bytes) == 1 ? 4 : 16;
                if (len == 16 && inet_pton(AF_INET6, ip.c_str(), bytes) != 1)
                {
                    throw std::runtime_error("bad address " + ip);
                }
                GENERAL_NAME* gn = GENERAL_NAME_new();
                ASN1_OCTET_STRING* octets = ASN1_OCTET_STRING_new();
                ASN1_OCTET_STRING_set(octets, bytes, len);
                GENERAL_NAME_set0_value(gn, GEN_IPADD, octets);
                sk_GENERAL_NAME_push(names, gn);
            }
            // The extension holds an encoded copy, so the list and the names it took over are
            // freed right after.
            X509_add1_ext_i2d(cert, NID_subject_alt_name, names, 0, 0);
            GENERAL_NAMES_free(names);
        }
        // Ed25519 does its own hashing and OpenSSL wants a null digest for it, so CertSpec::digest
        // counts for EC keys only.
        if (X509_sign(cert, key, in_spec.keyType == "EC" ? in_spec.digest : nullptr) <= 0)
        {
            throw std::runtime_error("certificate not signed");
        }
        if (out_key)
        {
            *out_key = key;
        }
        else
        {
            EVP_PKEY_free(key);
        }
        return cert;
    }

}

#endif
