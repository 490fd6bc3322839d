// The HTTP CONNECT tunnel through a proxy, used for the connection and for
// cancel requests. Nothing here writes into the connection record, so a cancel
// on another thread can run it while the connection is in use.

#include "ProxyTunnel.h"

#include "ConnectionIO.h"
#include "SupportFunctions.h"

#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define PROXY_BUFFER_SIZE 4096

namespace
{
    bool proxyInUse(const pg_conn* conn)
    {
        return conn->proxyhost != nullptr && conn->proxyhost[0] != '\0';
    }

    // Text that goes on the request line: no control characters, blanks or
    // commas, so that it cannot add a header, a second target or a second line.
    bool isSafeTargetText(const char* in_text)
    {
        if (in_text == nullptr || in_text[0] == '\0')
        {
            return false;
        }
        for (const unsigned char* p = (const unsigned char*)in_text; *p; p++)
        {
            if (*p <= 0x20 || *p == 0x7F || *p == ',' || *p == '/' || *p == '@' || *p == '[' || *p == ']')
            {
                return false;
            }
        }
        return true;
    }

    bool isSafeHeaderText(const char* in_text, bool in_allowBlank)
    {
        for (const unsigned char* p = (const unsigned char*)in_text; *p; p++)
        {
            if (*p < 0x20 || *p == 0x7F || (!in_allowBlank && *p == ' '))
            {
                return false;
            }
        }
        return true;
    }

    /// > 0 ready, 0 the deadline has passed, < 0 failed. The deadline is
    /// checked before the poll, so a peer that keeps sending cannot hold the
    /// exchange past it.
    int waitSocket(int sock, bool in_read, time_t in_finish)
    {
        for (;;)
        {
            if (in_finish != (time_t)-1 && time(nullptr) >= in_finish)
            {
                return 0;
            }
            int rc = pqSocketPoll(sock, in_read, !in_read, in_finish);
            if (rc < 0 && errno == EINTR)
            {
                continue;
            }
            return rc;
        }
    }
}

bool pqBuildProxyRequest(const pg_conn* conn, PQExpBuffer out, PQExpBuffer err)
{
    // Only the host entry being tried is named, never the whole host list.
    const char* host = nullptr;
    const char* port = nullptr;
    if (conn->whichhost >= 0 && conn->whichhost < conn->nconnhost)
    {
        const pg_conn_host* ch = &conn->connhost[conn->whichhost];
        host = ch->type == CHT_HOST_ADDRESS ? ch->hostaddr : ch->host;
        port = ch->port;
    }
    if (host == nullptr || host[0] == '\0')
    {
        host = "localhost";
    }
    if (port == nullptr || port[0] == '\0')
    {
        port = DEF_PGPORT_STR;
    }
    if (!isSafeTargetText(host))
    {
        appendPQExpBufferStr(err, "host name not allowed in proxy request\n");
        return false;
    }
    for (const char* p = port; *p; p++)
    {
        if (*p < '0' || *p > '9')
        {
            appendPQExpBufferStr(err, "port number not allowed in proxy request\n");
            return false;
        }
    }
    const char* scheme = (conn->proxyauthtype && conn->proxyauthtype[0]) ? conn->proxyauthtype : "Basic";
    const char* credentials = conn->proxycredentials ? conn->proxycredentials : "";
    if (!isSafeHeaderText(scheme, false) || !isSafeHeaderText(credentials, true))
    {
        appendPQExpBufferStr(err, "proxy credentials not allowed in proxy request\n");
        return false;
    }

    resetPQExpBuffer(out);
    appendPQExpBufferStr(out, "CONNECT ");
    if (strchr(host, ':') != nullptr)
    {
        appendPQExpBuffer(out, "[%s]", host); // IPv6 address
    }
    else
    {
        appendPQExpBufferStr(out, host);
    }
    appendPQExpBuffer(out, ":%s HTTP/1.1\r\n", port);
    if (credentials[0] != '\0')
    {
        appendPQExpBuffer(out, "Proxy-Authorization: %s %s\r\n", scheme, credentials);
    }
    appendPQExpBufferStr(out, "\r\n");
    if (PQExpBufferBroken(out) || out->len > PROXY_BUFFER_SIZE)
    {
        appendPQExpBufferStr(err, "proxy request too long\n");
        return false;
    }
    return true;
}

int pqReadProxyReply(int sock, PQExpBuffer err, time_t finish)
{
    // Read byte by byte up to the blank line, so not one byte of the tunnel
    // behind the reply is taken; the reply is bounded by the request buffer size.
    char reply[PROXY_BUFFER_SIZE + 1];
    size_t len = 0;
    bool complete = false;
    while (len < PROXY_BUFFER_SIZE)
    {
        int ready = waitSocket(sock, true, finish);
        if (ready < 0)
        {
            appendPQExpBufferStr(err, "could not receive data from proxy server.");
            return -1;
        }
        if (ready == 0)
        {
            appendPQExpBufferStr(err, "timeout expired\n");
            return -1;
        }
        ssize_t n = recv(sock, reply + len, 1, 0);
        if (n < 0)
        {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
            {
                continue;
            }
            appendPQExpBufferStr(err, "could not receive data from proxy server.");
            return -1;
        }
        if (n == 0)
        {
            break; // the proxy closed the connection
        }
        len++;
        if (len >= 4 && memcmp(reply + len - 4, "\r\n\r\n", 4) == 0)
        {
            complete = true;
            break;
        }
    }
    reply[len] = '\0';

    // Status line: HTTP/1.x, a blank, three digits, then a blank or the line end.
    bool accepted = complete && len >= 12 && strncmp(reply, "HTTP/1.", 7) == 0 && reply[7] >= '0' && reply[7] <= '9' &&
                    reply[8] == ' ' && reply[9] == '2' && reply[10] >= '0' && reply[10] <= '9' && reply[11] >= '0' &&
                    reply[11] <= '9' && (reply[12] == ' ' || reply[12] == '\r');
    if (accepted)
    {
        return 0;
    }
    appendPQExpBuffer(err, "Proxy returned error: %s", reply);
    return -1;
}

int connect_by_proxy(int in_sock, const pg_conn* in_conn, const SockAddr* in_target, PQExpBuffer io_err,
                     time_t in_finish, bool* out_inProgress)
{
    *out_inProgress = false;
    if (!proxyInUse(in_conn))
    {
        int rc = connect(in_sock, (const struct sockaddr*)&in_target->addr, in_target->salen);
        if (rc < 0 && (errno == EINPROGRESS || errno == EINTR))
        {
            *out_inProgress = true;
        }
        return rc;
    }

    int rc = connect(in_sock, (const struct sockaddr*)&in_target->addr, in_target->salen);
    if (rc < 0)
    {
        if (errno != EINPROGRESS && errno != EINTR && errno != EAGAIN)
        {
            char sebuf[256];
            appendPQExpBuffer(io_err, "could not connect to proxy server: %s\n",
                              pqStrerror(errno, sebuf, sizeof(sebuf)));
            return -1;
        }
        // the proxy connect honours connect_timeout as well
        int ready = waitSocket(in_sock, false, in_finish);
        if (ready <= 0)
        {
            appendPQExpBufferStr(io_err, ready == 0 ? "timeout expired\n" : "could not connect to proxy server.\n");
            return -1;
        }
        int optval = 0;
        socklen_t optlen = sizeof(optval);
        if (getsockopt(in_sock, SOL_SOCKET, SO_ERROR, &optval, &optlen) < 0 || optval != 0)
        {
            char sebuf[256];
            appendPQExpBuffer(io_err, "could not connect to proxy server: %s\n",
                              pqStrerror(optval ? optval : errno, sebuf, sizeof(sebuf)));
            errno = optval ? optval : errno;
            return -1;
        }
    }

    PQExpBufferData request;
    initPQExpBuffer(&request);
    if (!pqBuildProxyRequest(in_conn, &request, io_err))
    {
        termPQExpBuffer(&request);
        return -1;
    }
    size_t sent = 0;
    while (sent < request.len)
    {
        ssize_t n = send(in_sock, request.data + sent, request.len - sent, MSG_NOSIGNAL);
        if (n < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK)
            {
                if (waitSocket(in_sock, false, in_finish) > 0)
                {
                    continue;
                }
            }
            explicit_bzero(request.data, request.len);
            termPQExpBuffer(&request);
            appendPQExpBufferStr(io_err, "could not send data to proxy server.");
            return -1;
        }
        sent += (size_t)n;
    }
    // the request may carry proxy credentials
    explicit_bzero(request.data, request.len);
    termPQExpBuffer(&request);
    return pqReadProxyReply(in_sock, io_err, in_finish);
}
