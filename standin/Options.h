#ifndef KADRO_STANDIN_OPTIONS_H
#define KADRO_STANDIN_OPTIONS_H

// The stand-in's command line.

#include "CatalogLookup.h"
#include "Net.h"

#include <string>
#include <vector>

namespace Kadro
{
    namespace Standin
    {
        /// The environment variable that holds the lookup role's password, so that
        /// it never shows in a process listing.
        constexpr const char* LOOKUP_PASSWORD_VARIABLE = "KADRO_STANDIN_LOOKUP_PASSWORD";

        struct StandinOptions
        {
            int port = 0; ///< 0: a free port, printed
            ServerAddress server;
            std::string tlsCertificate;
            std::string tlsKey;
            long protocolVersion = 1;
            std::string datashare = "off";
            LookupSettings lookup;
            int startupTimeout = 30;
            int ioTimeout = 60;
            int idleTimeout = 3600;
            int maxConnections = 500;
        };

        /// Reads the arguments (without the program name) and the lookup password
        /// from the environment. False with the reason for a bad command line.
        bool ParseOptions(const std::vector<std::string>& in_args, StandinOptions& out_options, std::string& out_error);

        std::string Usage();
    }
}

#endif
