/*
 * Builds the OpenSSL context from which server-side TLS connections are made. MakeTlsServerContext
 * sets the lowest version, options and write modes, loads the certificate chain and then the key,
 * and checks that they belong together. The first step that fails ends it with null and a reason
 * that includes OpenSSL's own error text.
 */
#include "TlsServerContext.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace Kadro
{
    namespace Standin
    {
        namespace
        {
            // Takes the oldest entry of the thread's error queue and clears the rest, so that a
            // later call does not report it. With an empty queue the message is in_what alone.
            std::string LastTlsError(const std::string& in_what)
            {
                char text[256] = "";
                const unsigned long code = ERR_get_error();
                if (code)
                    ERR_error_string_n(code, text, sizeof text);
                ERR_clear_error();
                return in_what + (code ? std::string(": ") + text : std::string());
            }
        }

        void SslContextDeleter::operator()(SSL_CTX* in_context) const
        {
            // The context is reference counted: an SSL made from it holds its own reference and
            // may outlive this one.
            SSL_CTX_free(in_context);
        }

        SslContextPtr MakeTlsServerContext(const std::string& in_certificateFile, const std::string& in_keyFile,
                                           std::string& out_error)
        {
            // Held by the smart pointer from the start, so each early return frees it.
            SslContextPtr context(SSL_CTX_new(TLS_server_method()));
            if (!context)
            {
                out_error = LastTlsError("cannot create a TLS context");
                return nullptr;
            }
            SSL_CTX* ctx = context.get();
            if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1)
            {
                out_error = LastTlsError("cannot require TLS 1.2");
                return nullptr;
            }
            SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE);
            // Writes resume from the relay buffer where they stopped, possibly with
            // more bytes behind them.
            SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
            if (SSL_CTX_use_certificate_chain_file(ctx, in_certificateFile.c_str()) != 1)
            {
                out_error = LastTlsError("cannot load the certificate " + in_certificateFile);
                return nullptr;
            }
            if (SSL_CTX_use_PrivateKey_file(ctx, in_keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
            {
                out_error = LastTlsError("cannot load the key " + in_keyFile);
                return nullptr;
            }
            // Tested here so that a wrong pair shows when the context is made and not at a
            // client's handshake.
            if (SSL_CTX_check_private_key(ctx) != 1)
            {
                out_error = LastTlsError("the key does not match the certificate");
                return nullptr;
            }
            return context;
        }
    }
}
