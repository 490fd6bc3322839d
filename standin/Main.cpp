// kadro-standin: the warehouse's form of the protocol in front of a local
// PostgreSQL server. See README.md.

#include "CatalogLookup.h"
#include "Listener.h"
#include "Log.h"
#include "Options.h"
#include "Session.h"
#include "TlsServerContext.h"

#include <openssl/crypto.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

using namespace Kadro::Standin;

namespace
{
    // Written by the signal handler; its read end stays readable once written,
    // which is how every session learns of the stop.
    int s_stopPipe[2] = {-1, -1};

    void OnStopSignal(int)
    {
        const char byte = 1;
        (void)!write(s_stopPipe[1], &byte, 1);
    }
}

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h"))
    {
        std::fputs(Usage().c_str(), stdout);
        return 0;
    }
    StandinOptions options;
    std::string error;
    if (!ParseOptions(args, options, error))
    {
        std::fprintf(stderr, "kadro-standin: %s\n%s", error.c_str(), Usage().c_str());
        return 2;
    }
    // Not handed on to anything this process might start.
    unsetenv(LOOKUP_PASSWORD_VARIABLE);

    std::signal(SIGPIPE, SIG_IGN);
    if (pipe2(s_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        std::perror("kadro-standin: pipe");
        return 1;
    }
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    SslContextPtr tls;
    if (!options.tlsCertificate.empty())
    {
        tls = MakeTlsServerContext(options.tlsCertificate, options.tlsKey, error);
        if (!tls)
        {
            std::fprintf(stderr, "kadro-standin: %s\n", error.c_str());
            return 1;
        }
    }

    CatalogLookup lookup(options.lookup);
    if (!options.lookup.password.empty())
        OPENSSL_cleanse(&options.lookup.password[0], options.lookup.password.size());
    options.lookup.password.clear();

    SessionContext context;
    context.options = &options;
    context.tls = tls.get();
    context.lookup = &lookup;
    context.stopFd = s_stopPipe[0];

    Listener listener(context);
    if (!listener.Open(options.port, error))
    {
        std::fprintf(stderr, "kadro-standin: %s\n", error.c_str());
        return 1;
    }
    std::printf("KADRO_STANDIN_PORT=%d\n", listener.Port());
    std::fflush(stdout);
    LogLine("listening on 127.0.0.1:" + std::to_string(listener.Port()) + " for " + options.server.host + ":" +
            options.server.port + ", TLS " + (tls ? "on" : "off") + ", protocol version up to " +
            std::to_string(options.protocolVersion) + ", datashare_enabled " + options.datashare);

    if (!listener.Run())
    {
        // Threads still hold the shared objects: leave without destroying them
        // (and without joining the threads).
        LogLine("stopping with sessions still running");
        std::_Exit(1);
    }
    LogLine("stopped");
    return 0;
}
