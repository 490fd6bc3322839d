// What the stand-in relays from one read of the server goes to a TLS client in
// one write: a short answer, rewritten row descriptions and all, is one record.

#include "StandinTestSupport.h"
#include "Wire.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <string>
#include <vector>

using namespace StandinTest;
using namespace Kadro::Standin;

namespace
{
    /// A blocking raw-protocol client over TLS to the shared stand-in, as trust_user.
    class TlsRawClient
    {
    public:
        // Only connects and prepares; the handshake waits for Start, because the server must agree
        // to TLS in plain text first. The 20 s limit makes a missing answer fail the test instead
        // of hanging it.
        TlsRawClient() : m_socket(Server().StandinPort())
        {
            timeval limit = {20, 0};
            setsockopt(m_socket.Fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            m_context = SSL_CTX_new(TLS_client_method());
            SSL_CTX_set_min_proto_version(m_context, TLS1_3_VERSION);
            m_ssl = SSL_new(m_context);
            CountRecordsReceived(m_ssl, &records);
        }
        ~TlsRawClient()
        {
            // The SSL object does not own the descriptor; m_socket closes it after this body has
            // run.
            SSL_free(m_ssl);
            SSL_CTX_free(m_context);
        }
        // The record counter was given the address of a member and the handles are freed by hand,
        // so a copy would break both.
        TlsRawClient(const TlsRawClient&) = delete;
        TlsRawClient& operator=(const TlsRawClient&) = delete;

        /// TLS, then the start-up up to the first ReadyForQuery.
        bool Start()
        {
            // Reads one byte and no more: what follows it belongs to the handshake.
            if (!m_socket.Send(Packet(SSL_REQUEST_CODE)) || m_socket.ReadBytes(1) != "S")
                return false;
            SSL_set_fd(m_ssl, m_socket.Fd());
            if (SSL_connect(m_ssl) != 1 || !Send(Packet(PROTOCOL_3_0, Parameters({{"user", "trust_user"},
                                                                                  {"database", Server().Database()},
                                                                                  {"client_protocol_version", "1"}}))))
                return false;
            const std::string types = ReadUntilReady();
            // An 'E' among the types means that the start-up was refused.
            return !types.empty() && types.find('E') == std::string::npos;
        }

        bool Send(const std::string& in_bytes)
        {
            return SSL_write(m_ssl, in_bytes.data(), int(in_bytes.size())) == int(in_bytes.size());
        }

        /// The types of the messages up to and with ReadyForQuery; "" when the stream ends.
        std::string ReadUntilReady()
        {
            std::string types;
            for (;;)
            {
                std::string header = Read(5);
                if (header.size() < 5)
                    return "";
                types += header[0];
                // The length counts itself but not the type byte: ReadyForQuery has length 5, so
                // one byte is read. A shorter result means that the stream ended inside the
                // message.
                if (Read(ReadUint32(Bytes(header) + 1) - 4).size() + 4 != ReadUint32(Bytes(header) + 1))
                    return "";
                if (header[0] == 'Z')
                    return types;
            }
        }

        int records = 0;

    private:
        // SSL_read hands over the data of at most one record, which may hold several messages.
        // What is left over waits in m_pending for the next call; a result shorter than asked
        // means the stream ended or timed out.
        std::string Read(size_t in_size)
        {
            std::string out;
            while (out.size() < in_size)
            {
                if (m_pending.empty())
                {
                    char buffer[65536];
                    const int n = SSL_read(m_ssl, buffer, sizeof buffer);
                    if (n <= 0)
                        break;
                    m_pending.assign(buffer, size_t(n));
                }
                const size_t n = std::min(in_size - out.size(), m_pending.size());
                out += m_pending.substr(0, n);
                m_pending.erase(0, n);
            }
            return out;
        }

        RawClient m_socket;
        SSL_CTX* m_context = nullptr;
        SSL* m_ssl = nullptr;
        std::string m_pending;
    };
}

TEST(StandinRecords, AShortAnswerIsOneRecord)
{
    TlsRawClient client;
    ASSERT_TRUE(client.Start());
    const std::string sql = "SELECT 1";
    // Queries end in a NUL, which has to be appended explicitly because a literal loses it. The
    // extended case uses the unnamed statement and portal with no parameters and no row limit, and
    // its answer starts with '1' and '2' for Parse and Bind.
    const struct
    {
        const char* name;
        std::string request;
        const char* answer;
    } cases[] = {
        {"simple query", Message('Q', sql + '\0'), "TDCZ"},
        {"two statements", Message('Q', "SELECT 1; SELECT 2" + std::string(1, '\0')), "TDCTDCZ"},
        // The names of a catalog column come from a look-up before the record goes.
        {"a table's column", Message('Q', "SELECT relname FROM pg_catalog.pg_class LIMIT 1" + std::string(1, '\0')),
         "TDCZ"},
        {"extended query",
         Message('P', std::string(1, '\0') + sql + '\0' + Int16(0)) +
             Message('B', std::string(2, '\0') + Int16(0) + Int16(0) + Int16(0)) +
             Message('D', std::string("P") + '\0') + Message('E', std::string(1, '\0') + Int32(0)) + Message('S', ""),
         "12TDCZ"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Drops the records of the handshake, the start-up and the case before, as all cases share
        // one connection.
        client.records = 0;
        ASSERT_TRUE(client.Send(c.request));
        // Must come before the count, since records are counted as they are read. Reading up to
        // 'Z' takes in the whole answer.
        EXPECT_EQ(client.ReadUntilReady(), c.answer);
        EXPECT_EQ(client.records, 1);
    }
}
