#ifndef KADRO_STANDIN_TLSSERVERCONTEXT_H
#define KADRO_STANDIN_TLSSERVERCONTEXT_H

// The TLS server side: the given certificate chain and key, TLS 1.2 at least.

#include <memory>
#include <string>

typedef struct ssl_ctx_st SSL_CTX;

namespace Kadro
{
    namespace Standin
    {
        struct SslContextDeleter
        {
            void operator()(SSL_CTX* in_context) const;
        };
        using SslContextPtr = std::unique_ptr<SSL_CTX, SslContextDeleter>;

        /// A context for accepting TLS with the certificate chain and key files, or
        /// null with the reason.
        SslContextPtr MakeTlsServerContext(const std::string& in_certificateFile, const std::string& in_keyFile,
                                           std::string& out_error);
    }
}

#endif
