/*
 * Signs HTTP requests with a chained HMAC-SHA256 scheme, either through an Authorization header
 * (SignRequest) or through query parameters (PresignRequest). Both write their metadata into the
 * request, reduce it to a canonical text, hash that, wrap the hash in a string to sign and sign
 * this with a key derived from the secret, day, region and service. Whatever the signature must
 * cover has to be in the request before the canonical text is built, and the signature itself goes
 * in last. Header signing shares one cached key behind a reader-writer lock, while presigning
 * derives its key afresh. A small provider at the end finds signers by name.
 */
#include "CloudClient/core/auth/KIVAuthSigner.h"

#include "CloudClient/core/utils/HashingUtils.h"
#include "CloudClient/core/utils/LogRedaction.h"
#include "CloudClient/core/utils/Logging.h"
#include "CloudClient/core/utils/StringUtils.h"

namespace Kiv
{
    namespace Auth
    {
        const char SIGV4_SIGNER[] = "SignatureV4";
        const char NULL_SIGNER[] = "NullSigner";
    }

    namespace Client
    {
        using Utils::CryptoBuffer;
        using Utils::HashingUtils;
        using Utils::StringUtils;
        using Utils::Logging::LogLevel;

        namespace
        {
            const char* const kTag = "KIVAuthV4Signer";
            const char* const kAlgorithm = "KIV4-HMAC-SHA256";
            const char* const kTerminator = "kiv4_request";
            const char* const kKeyPrefix = "KIV4";
            const char* const kUnsignedPayload = "UNSIGNED-PAYLOAD";
            // Stands in for a computed hash when there is no body, and in presigned requests for
            // services other than "q9".
            const char* const kEmptyStringSha256 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
            const char* const kLongDateFormat = "%Y%m%dT%H%M%SZ";
            // Yields the same day as the first eight characters of kLongDateFormat, so the scope
            // and the full timestamp agree when both come from one DateTime.
            const char* const kShortDateFormat = "%Y%m%d";
            const char* const kContentSha256Header = "x-vqr-content-sha256";

            Utils::ByteBuffer Bytes(const std::string& in_text)
            {
                return Utils::ByteBuffer(reinterpret_cast<const unsigned char*>(in_text.data()), in_text.size());
            }

            /// Folds every run of two or more blanks to one (tabs stay).
            std::string FoldBlanks(const std::string& in_value)
            {
                std::string result;
                result.reserve(in_value.size());
                for (char c : in_value)
                {
                    // Only a blank that follows a blank already kept is dropped, so "a   b"
                    // becomes "a b".
                    if (c == ' ' && !result.empty() && result.back() == ' ')
                    {
                        continue;
                    }
                    result += c;
                }
                return result;
            }
        }

        namespace SigningInternals
        {
            // Brings header names and values to the form that is signed, in a new collection; the
            // headers on the request itself are not rewritten. A value spread over several lines
            // is joined with commas: "a  b\n  c" becomes "a  b,c" and, after folding, "a b,c".
            Http::HeaderValueCollection CanonicalizeHeaders(Http::HeaderValueCollection&& in_headers)
            {
                Http::HeaderValueCollection canonical;
                for (const auto& header : in_headers)
                {
                    std::vector<std::string> lines = StringUtils::SplitOnLine(StringUtils::Trim(header.second));
                    std::string value;
                    for (std::size_t i = 0; i < lines.size(); ++i)
                    {
                        if (i > 0)
                        {
                            // Continuation lines are trimmed one by one, since the trim of the
                            // whole value does not reach the indentation inside it.
                            value += ',';
                            value += StringUtils::Trim(lines[i]);
                        }
                        else
                        {
                            value += lines[i];
                        }
                    }
                    // Names are trimmed before they serve as keys, so two names that differ only
                    // in outer whitespace end up as one entry, with the later value.
                    canonical[StringUtils::Trim(header.first)] = FoldBlanks(value);
                }
                return canonical;
            }

            // Returns the first three lines of the canonical request, namely method, path and
            // query, each closed by a newline. The caller appends the headers, the signed header
            // names and the payload hash.
            std::string CanonicalizeRequestSigningString(Http::HttpRequest& io_request, bool in_urlEscapePath)
            {
                Http::URI& uri = io_request.GetUri();
                // This changes the request's own URI, so the query that is signed and the query
                // held by the request stay the same.
                uri.CanonicalizeQueryString();
                std::string text = Http::HttpMethodMapper::GetNameForHttpMethod(io_request.GetMethod());
                text += '\n';
                // With in_urlEscapePath the path is encoded twice, otherwise once. The setting
                // must match what the service does when it rebuilds the text, or the signatures
                // differ.
                text += in_urlEscapePath ? Http::URI::URLEncodePath(Http::URI::URLEncodePathRFC3986(uri.GetPath()))
                                         : Http::URI::URLEncodePath(uri.GetPath());
                text += '\n';
                const std::string& query = uri.GetQueryString();
                // The first character of the query, its question mark, is left out. "?a=1" gives
                // "a=1", while a lone key such as "?acl" gives "acl=", because the canonical form
                // wants a value part even if it is empty. An empty query or a bare "?" adds
                // nothing and leaves a blank line.
                if (query.find('=') != std::string::npos)
                {
                    text += query.substr(1);
                }
                else if (query.size() >= 2)
                {
                    text += query.substr(1) + "=";
                }
                text += '\n';
                return text;
            }
        }

        // A null service name becomes an empty string, and a null provider is allowed: signing
        // then works with empty credentials and leaves requests unsigned. The names in
        // m_unsignedHeaders must be lower case, since CanonicalHeaders lowers a name before
        // looking it up.
        KIVAuthV4Signer::KIVAuthV4Signer(const std::shared_ptr<Auth::KIVCredentialsProvider>& in_credentialsProvider,
                                         const char* in_serviceName, const std::string& in_region,
                                         PayloadSigningPolicy in_signingPolicy, bool in_urlEscapePath) :
            m_credentialsProvider(in_credentialsProvider),
            m_serviceName(in_serviceName ? in_serviceName : ""), m_region(in_region),
            m_hash(new Utils::Crypto::Sha256()),
            m_HMAC(new Utils::Crypto::Sha256HMAC()), m_unsignedHeaders{"user-agent", "x-vqrn-trace-id"},
            m_payloadSigningPolicy(in_signingPolicy), m_urlEscapePath(in_urlEscapePath)
        {
            if (m_credentialsProvider)
            {
                // Warm the cache so the first request only reads it.
                Auth::KIVCredentials credentials = m_credentialsProvider->GetKIVCredentials();
                // The returned key is dropped on purpose; the call matters for the cache entry it
                // stores. If the derivation fails nothing is stored, and the first request derives
                // the key itself.
                ComputeHash(credentials.GetKIVSecretKey(),
                            Utils::DateTime::CalculateGmtTimestampAsString(kShortDateFormat));
            }
        }

        // Builds the header block and the list of signed names in one pass, so both hold the same
        // headers in the same order. Headers "a: 1" and "b: 2" give "a:1\nb:2\n" and "a;b".
        KIVAuthV4Signer::Canonical KIVAuthV4Signer::CanonicalHeaders(const Http::HttpRequest& in_request) const
        {
            Canonical result;
            for (const auto& header : SigningInternals::CanonicalizeHeaders(in_request.GetHeaders()))
            {
                if (m_unsignedHeaders.count(StringUtils::ToLower(header.first)))
                {
                    continue;
                }
                result.headers += header.first + ":" + header.second + "\n";
                result.signedHeaders += header.first + ";";
            }
            if (!result.signedHeaders.empty())
            {
                // Removes the semicolon left after the last name; the check is needed because
                // pop_back on an empty string is undefined.
                result.signedHeaders.pop_back();
            }
            return result;
        }

        // Signs in place and returns false if a hash, the key or the signature could not be
        // computed. The Authorization header is set only once all of them have succeeded.
        bool KIVAuthV4Signer::SignRequest(Http::HttpRequest& io_request, bool in_signBody) const
        {
            Auth::KIVCredentials credentials =
                m_credentialsProvider ? m_credentialsProvider->GetKIVCredentials() : Auth::KIVCredentials();
            if (credentials.GetKIVAccessKeyId().empty() || credentials.GetKIVSecretKey().empty())
            {
                // Missing credentials count as success: the request goes out anonymously, with no
                // signing headers added.
                return true;
            }
            if (!credentials.GetSessionToken().empty())
            {
                // Set before the canonical headers are collected, so that the token is covered by
                // the signature.
                io_request.SetHeaderValue(Http::KIV_SECURITY_TOKEN, credentials.GetSessionToken());
            }

            std::string payloadHash = kUnsignedPayload;
            const bool httpScheme = io_request.GetUri().GetScheme() != Http::Scheme::HTTPS;
            // The body is hashed if the policy demands it, if the policy leaves it to the request
            // and in_signBody is set, or if the scheme is not HTTPS. So RequestDependent with
            // in_signBody false gives UNSIGNED-PAYLOAD over HTTPS, but a real hash over plain
            // HTTP.
            if (m_payloadSigningPolicy == PayloadSigningPolicy::Always ||
                (m_payloadSigningPolicy == PayloadSigningPolicy::RequestDependent && in_signBody) || httpScheme)
            {
                payloadHash = ComputePayloadHash(io_request);
                // An empty string is how ComputePayloadHash reports failure; a missing body yields
                // a proper hash instead.
                if (payloadHash.empty())
                {
                    return false;
                }
            }
            else
            {
                KIV_LOG_STREAM(LogLevel::Debug, kTag,
                               "Note: Http payloads are not being signed. signPayloads="
                                   << "0"
                                   << " http scheme=" << Http::SchemeMapper::ToString(io_request.GetUri().GetScheme()));
            }
            // The header has to carry the same value that ends the canonical request below,
            // because the receiver uses it to rebuild that text.
            io_request.SetHeaderValue(kContentSha256Header, payloadHash);

            // The time is taken once and formatted twice. Two readings around midnight could put
            // one day in the date header and another in the credential scope.
            const Utils::DateTime now = GetSigningTimestamp();
            const std::string dateValue = now.ToGmtString(kLongDateFormat);
            io_request.SetHeaderValue(Http::KIV_DATE_HEADER, dateValue);

            // The headers are fixed for signing here; one added or changed after this point is not
            // covered by the signature.
            Canonical canonical = CanonicalHeaders(io_request);
            KIV_LOG_STREAM(LogLevel::Debug, kTag,
                           "Canonical Header String: " << Utils::Logging::RedactHeaderLines(canonical.headers));
            KIV_LOG_STREAM(LogLevel::Debug, kTag, "Signed Headers value:" << canonical.signedHeaders);

            std::string canonicalRequest =
                SigningInternals::CanonicalizeRequestSigningString(io_request, m_urlEscapePath);
            // Each header line already ends in a newline, so the extra one makes the blank line
            // that separates the block from the list of names.
            canonicalRequest += canonical.headers + "\n" + canonical.signedHeaders + "\n" + payloadHash;
            KIV_LOG_STREAM(LogLevel::Debug, kTag,
                           "Canonical Request String: " << Utils::Logging::RedactHeaderLines(canonicalRequest));

            Utils::Crypto::HashResult hashed = m_hash->Calculate(canonicalRequest);
            if (!hashed.IsSuccess())
            {
                KIV_LOG(LogLevel::Error, kTag, "Failed to hash (sha256) request string");
                KIV_LOG_STREAM(LogLevel::Debug, kTag,
                               "The request string is: \"" << Utils::Logging::RedactHeaderLines(canonicalRequest)
                                                           << "\"");
                return false;
            }
            const std::string canonicalRequestHash = HashingUtils::HexEncode(hashed.GetResult());

            const std::string simpleDate = now.ToGmtString(kShortDateFormat);
            const std::string stringToSign =
                GenerateStringToSign(dateValue, simpleDate, canonicalRequestHash, m_region, m_serviceName);
            // Uses the cached key for the signer's own region and service, so a run of requests on
            // one day with the same secret derives it once.
            CryptoBuffer signingKey = ComputeHash(credentials.GetKIVSecretKey(), simpleDate);
            if (signingKey.GetLength() == 0)
            {
                // Signing under an empty key would only earn a rejection from
                // the service; the road reports a signing failure instead.
                return false;
            }
            const std::string signature = GenerateSignature(stringToSign, signingKey);
            if (signature.empty())
            {
                return false;
            }

            // The scope after the access key id (day, region, service, terminator) must equal the
            // scope line in GenerateStringToSign, as the receiver derives its key from these
            // parts.
            std::string authorization = std::string(kAlgorithm) + " Credential=" + credentials.GetKIVAccessKeyId() +
                                        "/" + simpleDate + "/" + m_region + "/" + m_serviceName + "/" + kTerminator +
                                        ", SignedHeaders=" + canonical.signedHeaders + ", Signature=" + signature;
            KIV_LOG_STREAM(LogLevel::Debug, kTag,
                           "Signing request with: " << Utils::Logging::RedactAuthorization(authorization));
            io_request.SetHeaderValue(Http::KIV_AUTHORIZATION_HEADER, authorization);
            // The request keeps the key id and region it was signed with, so they can be read back
            // from it later.
            io_request.SetSigningAccessKey(credentials.GetKIVAccessKeyId());
            io_request.SetSigningRegion(m_region);
            return true;
        }

        bool KIVAuthV4Signer::PresignRequest(Http::HttpRequest& io_request, long long in_expirationInSeconds) const
        {
            return PresignRequest(io_request, m_region.c_str(), in_expirationInSeconds);
        }

        bool KIVAuthV4Signer::PresignRequest(Http::HttpRequest& io_request, const char* in_region,
                                             long long in_expirationInSeconds) const
        {
            return PresignRequest(io_request, in_region, m_serviceName.c_str(), in_expirationInSeconds);
        }

        // Puts everything the signature needs into the query string, so that the URL works by
        // itself. The shorter overloads end here with the signer's own region and service filled
        // in. Null names become empty strings, and in_expirationInSeconds is passed on without a
        // range check.
        bool KIVAuthV4Signer::PresignRequest(Http::HttpRequest& io_request, const char* in_region,
                                             const char* in_serviceName, long long in_expirationInSeconds) const
        {
            const std::string region = in_region ? in_region : "";
            const std::string serviceName = in_serviceName ? in_serviceName : "";
            Auth::KIVCredentials credentials =
                m_credentialsProvider ? m_credentialsProvider->GetKIVCredentials() : Auth::KIVCredentials();
            if (credentials.GetKIVAccessKeyId().empty() || credentials.GetKIVSecretKey().empty())
            {
                // As in SignRequest, missing credentials count as success, and the URL stays
                // without any signing parameters.
                return true;
            }
            Http::URI& uri = io_request.GetUri();
            // Each parameter except the signature must be added before the canonical request is
            // built, because the query is part of the signed text.
            uri.AddQueryStringParameter(Http::X_VQR_EXPIRES_HEADER, std::to_string(in_expirationInSeconds));
            if (!credentials.GetSessionToken().empty())
            {
                uri.AddQueryStringParameter(Http::KIV_SECURITY_TOKEN, credentials.GetSessionToken());
            }
            const Utils::DateTime now = GetSigningTimestamp();
            const std::string dateValue = now.ToGmtString(kLongDateFormat);
            uri.AddQueryStringParameter(Http::KIV_DATE_HEADER, dateValue);

            // Collected ahead of the canonical text because the list of names is itself a query
            // parameter. Presigning adds no headers, so only those already on the request are
            // included.
            Canonical canonical = CanonicalHeaders(io_request);
            KIV_LOG_STREAM(LogLevel::Debug, kTag,
                           "Canonical Header String: " << Utils::Logging::RedactHeaderLines(canonical.headers));
            uri.AddQueryStringParameter("X-Vqr-SignedHeaders", canonical.signedHeaders);
            KIV_LOG_STREAM(LogLevel::Debug, kTag, "Signed Headers value: " << canonical.signedHeaders);

            const std::string simpleDate = now.ToGmtString(kShortDateFormat);
            uri.AddQueryStringParameter("X-Vqr-Algorithm", kAlgorithm);
            uri.AddQueryStringParameter("X-Vqr-Credential", credentials.GetKIVAccessKeyId() + "/" + simpleDate + "/" +
                                                                region + "/" + serviceName + "/" + kTerminator);
            io_request.SetSigningAccessKey(credentials.GetKIVAccessKeyId());
            io_request.SetSigningRegion(region);

            std::string canonicalRequest =
                SigningInternals::CanonicalizeRequestSigningString(io_request, m_urlEscapePath);
            // The body is not read when presigning, so a fixed text takes the place of its hash:
            // UNSIGNED-PAYLOAD for "q9", the hash of empty input for other services.
            canonicalRequest += canonical.headers + "\n" + canonical.signedHeaders + "\n" +
                                (serviceName == "q9" ? kUnsignedPayload : kEmptyStringSha256);
            KIV_LOG_STREAM(LogLevel::Debug, kTag,
                           "Canonical Request String: " << Utils::Logging::RedactHeaderLines(canonicalRequest));

            Utils::Crypto::HashResult hashed = m_hash->Calculate(canonicalRequest);
            if (!hashed.IsSuccess())
            {
                KIV_LOG(LogLevel::Error, kTag, "Failed to hash (sha256) request string");
                KIV_LOG_STREAM(LogLevel::Debug, kTag,
                               "The request string is: \"" << Utils::Logging::RedactHeaderLines(canonicalRequest)
                                                           << "\"");
                return false;
            }
            const std::string stringToSign = GenerateStringToSign(
                dateValue, simpleDate, HashingUtils::HexEncode(hashed.GetResult()), region, serviceName);
            // Calls the uncached overload, since region and service may differ from the signer's
            // own, and the cache does not record which ones its key belongs to.
            CryptoBuffer signingKey = ComputeHash(credentials.GetKIVSecretKey(), simpleDate, region, serviceName);
            if (signingKey.GetLength() == 0)
            {
                return false;
            }
            const std::string signature = GenerateSignature(stringToSign, signingKey);
            if (signature.empty())
            {
                return false;
            }
            // Added last, as the signature cannot be part of the text it signs. The receiver has
            // to leave this parameter out when it rebuilds the query.
            uri.AddQueryStringParameter("X-Vqr-Signature", signature);
            return true;
        }

        // Returns the signing key for the signer's own region and service, from the cache if the
        // day and the secret both match. A new day or rotated credentials therefore cause a fresh
        // derivation. An empty buffer means that the derivation failed.
        CryptoBuffer KIVAuthV4Signer::ComputeHash(const std::string& in_secretKey,
                                                  const std::string& in_simpleDate) const
        {
            Utils::Threading::ReaderLockGuard guard(m_partialSignatureLock);
            if (in_simpleDate == m_currentDateStr && in_secretKey == m_currentSecretKey)
            {
                // The key is returned by value, so the copy is made while the lock still protects
                // the cached one.
                return m_partialSignature;
            }
            guard.UpgradeToWriterLock();
            // Checked again because another thread may have stored this very key while this one
            // was waiting for the writer lock.
            if (in_simpleDate == m_currentDateStr && in_secretKey == m_currentSecretKey)
            {
                return m_partialSignature;
            }
            CryptoBuffer key = ComputeHash(in_secretKey, in_simpleDate, m_region, m_serviceName);
            if (key.GetLength() == 0)
            {
                // A failed derivation is not remembered: the next request tries again.
                return key;
            }
            // The secret, the day and the key must change together under the writer lock; a reader
            // that saw a mix of old and new would sign with the wrong key.
            m_currentSecretKey = in_secretKey;
            m_currentDateStr = in_simpleDate;
            m_partialSignature = key;
            return key;
        }

        // Derives the key through four linked HMACs, where each result is the key of the next:
        // "KIV4" plus the secret signs the day, that result signs the region, then the service,
        // then "kiv4_request". The order is part of the scheme, and swapping two steps gives a
        // different key. An empty buffer is returned as soon as one link fails.
        CryptoBuffer KIVAuthV4Signer::ComputeHash(const std::string& in_secretKey, const std::string& in_simpleDate,
                                                  const std::string& in_region, const std::string& in_serviceName) const
        {
            // Counts attempts, failed ones included; a cache hit returns earlier and is not
            // counted.
            ++m_derivations;
            std::string prefixed = std::string(kKeyPrefix) + in_secretKey;
            CryptoBuffer secret(reinterpret_cast<const unsigned char*>(prefixed.data()), prefixed.size());
            // The buffer has its own copy by now, so the plain text is wiped. Taking the address
            // of the first character is valid even for an empty secret, because the prefix makes
            // the string non-empty.
            Security::SecureMemClear(reinterpret_cast<unsigned char*>(&prefixed[0]), prefixed.size());

            // Holds a reference, so the strings must outlive the array; the parameters and the
            // local terminator do. A null failure text marks the last link, which logs its own
            // messages.
            struct Step
            {
                const std::string& data;
                const char* failure;
            };
            const std::string terminator = kTerminator;
            const Step steps[] = {{in_simpleDate, "Failed to HMAC (SHA256) date string "},
                                  {in_region, "Failed to HMAC (SHA256) region string "},
                                  {in_serviceName, "Failed to HMAC (SHA256) service string "},
                                  {terminator, nullptr}};
            for (const Step& step : steps)
            {
                // The data is the first argument and the key the second; the result of the
                // previous round is the key here.
                Utils::Crypto::HashResult result = m_HMAC->Calculate(Bytes(step.data), secret);
                if (!result.IsSuccess())
                {
                    if (step.failure)
                    {
                        KIV_LOG_STREAM(LogLevel::Error, kTag, step.failure << "\"" << step.data << "\"");
                    }
                    else
                    {
                        KIV_LOG(LogLevel::Error, kTag, "Unable to HMAC (SHA256) request string");
                        KIV_LOG_STREAM(LogLevel::Debug, kTag, "The request string is: \"" << step.data << "\"");
                    }
                    return CryptoBuffer();
                }
                secret = CryptoBuffer(result.GetResult());
                // Each link of the chain is as good as the key: wipe the copy.
                Security::SecureMemClear(result.GetResult().GetUnderlyingData(), result.GetResult().GetLength());
            }
            return secret;
        }

        // Returns the body's SHA-256 in hex, or an empty string if hashing failed. The body is
        // read through to hash it and then rewound, so the sender can read it from the start.
        std::string KIVAuthV4Signer::ComputePayloadHash(Http::HttpRequest& io_request) const
        {
            const std::shared_ptr<std::iostream>& body = io_request.GetContentBody();
            if (!body)
            {
                KIV_LOG_STREAM(LogLevel::Debug, kTag,
                               "Using cached empty string sha256 " << kEmptyStringSha256
                                                                   << " because payload is empty.");
                return kEmptyStringSha256;
            }
            Utils::Crypto::HashResult hashed = m_hash->Calculate(*body);
            // Reading to the end can leave the stream in a failed state in which seekg does
            // nothing, so the flags are cleared first. Both steps run before the result is
            // checked, so the body is rewound after a failed hash too.
            body->clear();
            body->seekg(0, std::ios_base::beg);
            if (!hashed.IsSuccess())
            {
                KIV_LOG(LogLevel::Error, kTag, "Unable to hash (sha256) request body");
                return std::string();
            }
            std::string hex = HashingUtils::HexEncode(hashed.GetResult());
            KIV_LOG_STREAM(LogLevel::Debug, kTag, "Calculated sha256 " << hex << " for payload.");
            return hex;
        }

        // Joins four lines: the algorithm, the full timestamp, the scope and the hash of the
        // canonical request. Region and service are parameters because presigning may use others
        // than the signer's own.
        std::string KIVAuthV4Signer::GenerateStringToSign(const std::string& in_dateValue,
                                                          const std::string& in_simpleDate,
                                                          const std::string& in_canonicalRequestHash,
                                                          const std::string& in_region,
                                                          const std::string& in_serviceName) const
        {
            return std::string(kAlgorithm) + "\n" + in_dateValue + "\n" + in_simpleDate + "/" + in_region + "/" +
                   in_serviceName + "/" + kTerminator + "\n" + in_canonicalRequestHash;
        }

        // Returns the signature in hex, or an empty string on failure, which both callers turn
        // into a false result.
        std::string KIVAuthV4Signer::GenerateSignature(const std::string& in_stringToSign,
                                                       const Utils::ByteBuffer& in_key) const
        {
            KIV_LOG_STREAM(LogLevel::Debug, kTag, "Final String to sign: " << in_stringToSign);
            Utils::Crypto::HashResult result = m_HMAC->Calculate(Bytes(in_stringToSign), in_key);
            if (!result.IsSuccess())
            {
                KIV_LOG(LogLevel::Error, kTag, "Unable to hmac (sha256) final string");
                KIV_LOG_STREAM(LogLevel::Debug, kTag, "The final string is: \"" << in_stringToSign << "\"");
                return std::string();
            }
            // The signature authorises the request: it is not logged.
            KIV_LOG(LogLevel::Debug, kTag, "Final computed signing hash: ***");
            return HashingUtils::HexEncode(result.GetResult());
        }
    }

    namespace Auth
    {
        namespace
        {
            const char* const kProviderTag = "AuthSignerProvider";
        }

        // The null signer is registered first, so it can be found even when no signer is given. A
        // null in_signer is left out, because GetSigner calls GetName on each entry without a
        // check.
        DefaultAuthSignerProvider::DefaultAuthSignerProvider(const std::shared_ptr<Client::KIVAuthSigner>& in_signer)
        {
            m_signers.push_back(std::make_shared<Client::KIVNullSigner>());
            if (in_signer)
            {
                m_signers.push_back(in_signer);
            }
        }

        // Compares names exactly, including case, and returns the first match. An unknown name is
        // logged and gives null, which the caller must handle.
        std::shared_ptr<Client::KIVAuthSigner>
        DefaultAuthSignerProvider::GetSigner(const std::string& in_signerName) const
        {
            for (const auto& signer : m_signers)
            {
                if (in_signerName == signer->GetName())
                {
                    return signer;
                }
            }
            KIV_LOG_STREAM(Utils::Logging::LogLevel::Error, kProviderTag,
                           "Request's signer: '" << in_signerName << "' is not found in the signer's map.");
            return nullptr;
        }
    }
}
