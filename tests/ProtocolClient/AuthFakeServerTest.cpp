// The SCRAM exchange through the whole connect path against a scripted server
// on loopback: what a real server never does (skipping its signature, a bad
// signature, text after it) must end the connection.

#include "PQClientInternal.h"
#include "PQTestPeer.h"
#include "ProtocolClient/PQClient.h"
#include "TlsTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace
{
    // Chooses what the server sends once the client's proof has verified; the steps before that do
    // not depend on it.
    enum class Ending
    {
        Good,             ///< SASLFinal with the right signature, then AuthenticationOk
        OkWithoutFinal,   ///< AuthenticationOk right after the client's proof
        BadSignature,     ///< SASLFinal with a signature made from another password
        GarbageAfterFinal ///< the right signature followed by more attributes
    };

    /// A one-connection server speaking just enough of the protocol.
    class ScriptedAuthServer
    {
    public:
        ScriptedAuthServer(Ending in_ending, std::string in_password) :
            m_ending(in_ending), m_password(std::move(in_password))
        {
            // Listening before the constructor returns lets the client connect at once: the kernel
            // queues the connection until Run accepts it.
            m_listen = PQTest::ListenOnLoopback(1, &m_port);
            // Started in the body, when all members exist, because Run uses m_listen and may write
            // m_failure, which is declared after m_thread.
            m_thread = std::thread([this] { Run(); });
        }

        ~ScriptedAuthServer()
        {
            // The join must come before the close, since Run polls and accepts on this socket.
            m_thread.join();
            close(m_listen);
        }

        int Port() const { return m_port; }
        const std::string& Failure() const { return m_failure; }

    private:
        bool WaitReadable(int in_sock)
        {
            // The wait is limited to 10 seconds, so a silent client ends the script instead of
            // hanging the test. A timeout and a poll error both give false. For the listening
            // socket, readable means that a connection is waiting.
            pollfd p{in_sock, POLLIN, 0};
            return poll(&p, 1, 10000) == 1;
        }

        bool ReadExactly(int in_sock, std::string& out_data, size_t in_len)
        {
            out_data.clear();
            // TCP may deliver a message in pieces, so this loops until in_len bytes are there. It
            // never asks for more than what is still lacking, which leaves the bytes of a
            // following message in the socket. A timeout, an error or a closed connection gives
            // false; a length of zero succeeds with empty data.
            while (out_data.size() < in_len)
            {
                char buf[4096];
                if (!WaitReadable(in_sock))
                {
                    return false;
                }
                ssize_t n = recv(in_sock, buf, std::min(sizeof(buf), in_len - out_data.size()), 0);
                if (n <= 0)
                {
                    return false;
                }
                out_data.append(buf, static_cast<size_t>(n));
            }
            return true;
        }

        uint32_t Int32At(const std::string& in_data, size_t in_pos)
        {
            // Network byte order, read through unsigned char so that bytes from 0x80 up are not
            // sign-extended. The caller must have at least four bytes from in_pos on.
            const unsigned char* p = reinterpret_cast<const unsigned char*>(in_data.data()) + in_pos;
            return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
        }

        /// A message of the client: with a type byte or (start-up) without.
        bool ReadMessage(int in_sock, bool in_typed, std::string& out_body)
        {
            std::string head;
            if (!ReadExactly(in_sock, head, in_typed ? 5 : 4))
            {
                return false;
            }
            uint32_t len = Int32At(head, in_typed ? 1 : 0);
            // The length field counts its own four bytes but not the type byte. A value below 4 is
            // therefore malformed and would make len - 4 wrap around; the upper limit keeps a
            // garbled length from asking for a huge body. The type byte itself is not checked.
            return len >= 4 && len < 100000 && ReadExactly(in_sock, out_body, len - 4);
        }

        static std::string Int32(uint32_t in_v)
        {
            std::string out(4, '\0');
            for (int i = 0; i < 4; ++i)
            {
                // Most significant byte first: 4242 is 0x1092 and becomes 00 00 10 92.
                out[i] = static_cast<char>(in_v >> (24 - 8 * i));
            }
            return out;
        }

        static std::string Message(char in_type, const std::string& in_body)
        {
            // The length includes itself but not the type, so a 'Z' message with the body "I"
            // carries the length 5.
            return std::string(1, in_type) + Int32(static_cast<uint32_t>(in_body.size() + 4)) + in_body;
        }

        static std::string Auth(uint32_t in_code, const std::string& in_data = std::string())
        {
            // An authentication request is an 'R' message whose body starts with the code; Auth(0)
            // has the length 8 and no data.
            return Message('R', Int32(in_code) + in_data);
        }

        void Send(int in_sock, const std::string& in_bytes)
        {
            // Without MSG_NOSIGNAL, a client that has already hung up would raise SIGPIPE and kill
            // the whole test process.
            send(in_sock, in_bytes.data(), in_bytes.size(), MSG_NOSIGNAL);
        }

        void Run()
        {
            // Serves a single connection and then ends; a client that never connects is recorded
            // as a failure after the wait.
            if (!WaitReadable(m_listen))
            {
                m_failure = "no client";
                return;
            }
            int sock = accept(m_listen, nullptr, nullptr);
            if (sock < 0)
            {
                m_failure = "accept failed";
                return;
            }
            Serve(sock);
            close(sock);
        }

        void Serve(int in_sock)
        {
            // The exchange runs in lockstep: each request is sent only after the client's previous
            // message was read in full. A step that fails records its reason and returns, and Run
            // then closes the socket.
            std::string body;
            if (!ReadMessage(in_sock, false, body))
            {
                m_failure = "no start-up packet";
                return;
            }
            // The list is a sequence of NUL-terminated names closed by an empty name. The length
            // is given because the literal contains NULs: 13 characters, the name's terminator and
            // the closing one make 15.
            Send(in_sock, Auth(10, std::string("SCRAM-SHA-256\0\0", 15)));
            std::string initial;
            if (!ReadMessage(in_sock, true, initial))
            {
                m_failure = "no SASLInitialResponse";
                return;
            }
            KadroTest::ScramServer scram;
            scram.password = m_password;
            Send(in_sock, Auth(11, scram.First(initial)));
            std::string clientFinal;
            if (!ReadMessage(in_sock, true, clientFinal))
            {
                m_failure = "no SASLResponse";
                return;
            }
            std::string withoutProof;
            // An empty result means that the proof did not verify. withoutProof receives the
            // client's final message without its proof, which the BadSignature ending needs to
            // build the signed text.
            std::string serverFinal = scram.Final(clientFinal, &withoutProof);
            if (serverFinal.empty())
            {
                m_failure = "the client's proof did not verify";
                Send(in_sock, Message('E', std::string("SFATAL\0C28P01\0Mproof\0\0", 23)));
                return;
            }
            switch (m_ending)
            {
            case Ending::Good:
                // The escape before 15.0 is written with three digits because an octal escape
                // takes up to three: a shorter one would swallow the "15". The name, its NUL, the
                // value and its NUL make 14 + 1 + 4 + 1 = 20 bytes.
                Send(in_sock, Auth(12, serverFinal) + Auth(0) + Message('K', Int32(4242) + Int32(17)) +
                                  Message('S', std::string("server_version\00015.0\0", 20)) + Message('Z', "I"));
                break;
            case Ending::OkWithoutFinal:
                Send(in_sock, Auth(0) + Message('Z', "I"));
                break;
            case Ending::BadSignature:
            {
                // The copy keeps the state of this exchange and changes only the password. The
                // forged message is thus well formed and signs the right text, and only its key is
                // wrong, so the client can refuse it only by comparing signatures.
                KadroTest::ScramServer impostor = scram;
                impostor.password = "another password";
                std::string authMessage = scram.clientFirstBare + "," + scram.serverFirst + "," + withoutProof;
                Send(in_sock,
                     Auth(12, "v=" + KadroTest::Base64(KadroTest::Hmac(
                                         KadroTest::Hmac(impostor.SaltedPassword(), "Server Key"), authMessage))) +
                         Auth(0) + Message('Z', "I"));
                break;
            }
            case Ending::GarbageAfterFinal:
                // The signature itself is right here, so the refusal must come from the text
                // behind it.
                Send(in_sock, Auth(12, serverFinal + ",x=more") + Auth(0) + Message('Z', "I"));
                break;
            }
            // Wait for the client to hang up (a Terminate or the close).
            std::string rest;
            // The result does not matter. Waiting here keeps the server from closing the socket
            // while the client may still be reading the last messages.
            ReadMessage(in_sock, true, rest);
        }

        Ending m_ending;
        std::string m_password;
        int m_listen = -1;
        int m_port = 0;
        std::thread m_thread;
        std::string m_failure;
    };

    using PQTest::ConnCloser;

    std::unique_ptr<pg_conn, ConnCloser> Connect(int in_port)
    {
        std::string port = std::to_string(in_port);
        const char* keys[] = {"host", "port", "user", "password", "dbname", "sslmode", nullptr};
        // Parallel to keys and ended by null as well. With sslmode "disable" the client does not
        // ask for TLS first, so the first thing Serve reads is the start-up packet. The call
        // blocks until the connection succeeds or fails, which is why the server needs its own
        // thread.
        const char* values[] = {"127.0.0.1", port.c_str(), "scram_user", "pencil", "db", "disable", nullptr};
        return std::unique_ptr<pg_conn, ConnCloser>(PQconnectdbParams(keys, values, 0));
    }
}

TEST(AuthFakeServer, ScramEndings)
{
    struct Case
    {
        const char* name;
        Ending ending;
        const char* message; ///< empty: the connection succeeds
    };
    const Case cases[] = {
        {"signature verified", Ending::Good, ""},
        {"AuthenticationOk without the server's signature", Ending::OkWithoutFinal,
         "server finished authentication before its SCRAM signature was verified\n"},
        {"signature of another password", Ending::BadSignature, "incorrect server signature\n"},
        {"text after the signature", Ending::GarbageAfterFinal,
         "malformed SCRAM message (garbage at end of server-final-message)\n"},
    };
    for (const Case& tc : cases)
    {
        std::string failure;
        {
            // Server and client share the password in all cases, so the proof verifies and the
            // outcome depends on the ending alone.
            ScriptedAuthServer server(tc.ending, "pencil");
            auto conn = Connect(server.Port());
            if (*tc.message == '\0')
            {
                EXPECT_EQ(PQstatus(conn.get()), CONNECTION_OK) << tc.name << ": " << PQerrorMessage(conn.get());
            }
            else
            {
                EXPECT_EQ(PQstatus(conn.get()), CONNECTION_BAD) << tc.name;
                // Searches for the text instead of comparing the whole message, so other text
                // around it does not fail the case.
                EXPECT_NE(std::string(PQerrorMessage(conn.get())).find(tc.message), std::string::npos)
                    << tc.name << ": " << PQerrorMessage(conn.get());
            }
            // Hanging up ends the server's last ReadMessage; otherwise the join in the destructor
            // would wait until the poll times out.
            conn.reset();
            failure = server.Failure();
        }
        EXPECT_EQ(failure, "") << tc.name;
    }
}
