// The fixture of the conversion tests: the driver registered with unixODBC under a DSN of the
// stand-in in front of the test PostgreSQL, odbc_conversions run with a scenario, and the reading of
// the facts it prints.

#ifndef KADRO_TESTS_INTEGRATION_CONVERSIONSFIXTURE_H
#define KADRO_TESTS_INTEGRATION_CONVERSIONSFIXTURE_H

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace ConversionsLive
{
    using namespace KadroTest;

    // Carries a conversion scenario from launch to parsed facts. SetUp registers the DSN that
    // Run's connection string names, so Run depends on it. A test hands the output Run returns to
    // Lines to pick the facts of one key, then cuts each into fields with Split; Format and Unhex
    // help build the expected values.
    class ConversionsTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const PgServer& pg = PgServer::Shared();
            ASSERT_TRUE(pg.HasStandin());
            m_odbc.AddDsn("KadroConversions",
                          {"Server=localhost", "Port=" + std::to_string(pg.StandinPort()), "Database=" + pg.Database(),
                           "SSLmode=verify-full", "SSLCertPath=" + pg.CaFile()});
        }

        CommandResult Run(const std::string& in_scenario) const
        {
            return RunCommand({KADRO_ODBC_CONVERSIONS, "libodbc.so.2",
                               "DSN=KadroConversions;UID=scram_user;PWD=scram-pass", in_scenario},
                              m_odbc.UnixOdbcEnv());
        }

        OdbcRegistration m_odbc;
    };

    /// The lines starting "<in_key>=", without the key.
    inline std::vector<std::string> Lines(const std::string& in_output, const std::string& in_key)
    {
        std::vector<std::string> lines;
        std::istringstream stream(in_output);
        std::string line;
        // The search is anchored at position 0 and includes the "=", so the key "xparam" does not
        // pick up a line starting "xparams=".
        while (std::getline(stream, line))
            if (0 == line.rfind(in_key + "=", 0))
                lines.push_back(line.substr(in_key.size() + 1));
        return lines;
    }

    // Cuts at bars into at most in_fields parts; the last keeps any further bars, so "a|b|c|d" in
    // 3 gives "a", "b", "c|d". Too few bars give fewer parts, hence the callers' size checks.
    inline std::vector<std::string> Split(const std::string& in_line, size_t in_fields)
    {
        std::vector<std::string> fields;
        size_t start = 0;
        while (fields.size() + 1 < in_fields)
        {
            const size_t bar = in_line.find('|', start);
            if (std::string::npos == bar)
                break;
            fields.push_back(in_line.substr(start, bar - start));
            start = bar + 1;
        }
        fields.push_back(in_line.substr(start));
        return fields;
    }

    // in_format must take exactly one double; text past 63 characters is cut.
    inline std::string Format(const char* in_format, double in_value)
    {
        char text[64];
        std::snprintf(text, sizeof text, in_format, in_value);
        return text;
    }

    // Two digits make one byte, zero bytes included; an odd last digit is dropped.
    inline std::string Unhex(const std::string& in_hex)
    {
        std::string bytes;
        for (size_t i = 0; i + 1 < in_hex.size(); i += 2)
            bytes += static_cast<char>(std::stoi(in_hex.substr(i, 2), nullptr, 16));
        return bytes;
    }
}

using namespace ConversionsLive;

#endif
