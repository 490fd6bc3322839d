// Connect cost of the driver beside the protocol client alone:
//
//   bench_driver_connect [--connects N]
//
// Each round opens a connection, runs SELECT 1 and closes it, N times in a row, SCRAM over TLS
// verify-full through the stand-in. The driver's round goes through its own objects (driver,
// environment, connection with its settings, session set-up); the ODBC layer is not part of it.
// Reported: wall-clock milliseconds and CPU milliseconds of this process per connection.

#include "Core/ZEVConnection.h"
#include "DAZ/ConnectionSettingsRequest.h"
#include "DAZ/DAZDriverSingleton.h"
#include "DAZ/IDriver.h"
#include "DAZ/IEnvironment.h"
#include "DAZ/SharedSingletonManager.h"
#include "ProtocolClient/PQClient.h"
#include "TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <vector>

namespace
{
    using namespace Kadro::Support;
    using namespace Kadro::DAZ;

    // Adds user and system time over all threads of this process; child processes are left out.
    // One second and 250000 microseconds give 1250 ms.
    double CpuMs()
    {
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        return (static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3) +
               (static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3);
    }

    // The monotonic clock is not set back or forward with the system time, so a difference of two
    // readings is a true duration. The value alone has no meaning.
    double WallMs()
    {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return (static_cast<double>(ts.tv_sec) * 1e3) + (static_cast<double>(ts.tv_nsec) / 1e6);
    }

    // Passes the byte count along, so the text does not have to end in a zero.
    kadro_wstring W(std::string const& in_text)
    {
        return kadro_wstring(reinterpret_cast<unsigned char const*>(in_text.data()), static_cast<int>(in_text.size()),
                             ENC_UTF_8);
    }

    // Connection settings held in a plain map, filled from name and value pairs, so that the
    // benchmark can call Connect without an ODBC connection string or data source.
    class Request : public ConnectionSettingsRequest
    {
    public:
        explicit Request(std::vector<std::pair<std::string, std::string>> const& in_values)
        {
            for (auto const& value : in_values)
                m_settings[W(value.first)] = Variant(W(value.second));
        }
        virtual ~Request() = default;
        bool AddOrUpdateConnectionSetting(kadro_wstring const& in_name, Variant const& in_value) override
        {
            m_settings[in_name] = in_value;
            return true;
        }
        DAZConnSettingsMap const& GetSettings() const override { return m_settings; }
        // Returns the same map as GetSettings, while HasOdbcSettings reports that there are no
        // settings from an ODBC section.
        DAZConnSettingsMap const& GetOdbcSectionSettings() const override { return m_settings; }
        bool HasOdbcSettings() const override { return false; }
        bool IsUserInputSetting(kadro_wstring const&) const override { return false; }
        void RemoveConnectionSetting(kadro_wstring const& in_name) override { m_settings.erase(in_name); }
        bool AreSettingsModifiable() const override { return true; }

    private:
        DAZConnSettingsMap m_settings;
    };

    // Both measurements run their query through this function, so its cost weighs the same on each
    // side. The status is read before PQclear, which frees the result.
    bool SelectOne(pg_conn* in_conn)
    {
        pg_result* const result = PQexec(in_conn, "SELECT 1");
        bool const ok = RESULT_ROWS == PQresultStatus(result);
        PQclear(result);
        return ok;
    }

    // Takes totals for the whole run and prints averages: 200 connects in 1000 ms come out as 5.00
    // ms/connect.
    void Report(char const* in_name, int in_count, double in_wall, double in_cpu)
    {
        std::printf("%-16s %4d connects  %8.2f ms/connect  %8.2f ms CPU/connect\n", in_name, in_count,
                    in_wall / in_count, in_cpu / in_count);
    }
}

int main(int argc, char** argv)
{
    int connects = 200;
    // Stops one short of the end so that argv[i + 1] is an argument; a trailing --connects without
    // a number is ignored, and of several the last one counts.
    for (int i = 1; i + 1 < argc; ++i)
    {
        if (0 == std::strcmp(argv[i], "--connects"))
            connects = std::atoi(argv[i + 1]);
    }
    KadroTest::PgServer& server = KadroTest::PgServer::Shared();
    // Both measurements connect to this one port, so they face the same peer.
    std::string const port = std::to_string(server.StandinPort());

    // The protocol client alone, with the keywords the driver sends.
    {
        // Keys and values are matched by position, 12 of each; a keyword added to one list needs
        // its value at the same place in the other.
        std::vector<std::string> const keys = {
            "host",        "port",    "dbname",         "user",       "password",    "sslmode",
            "sslrootcert", "options", "driver_version", "os_version", "plugin_name", "client_protocol_version"};
        std::vector<std::string> const values = {"localhost",
                                                 port,
                                                 server.Database(),
                                                 "scram_user",
                                                 "scram-pass",
                                                 "verify-full",
                                                 server.CaFile(),
                                                 "-c extra_float_digits=2",
                                                 "bench",
                                                 "Linux",
                                                 "none",
                                                 "1"};
        // These hold pointers into the strings above and own nothing, so keys and values must stay
        // unchanged until the last connect.
        std::vector<char const*> k;
        std::vector<char const*> v;
        for (size_t i = 0; i < keys.size(); ++i)
        {
            k.push_back(keys[i].c_str());
            v.push_back(values[i].c_str());
        }
        // The call gets no count; a null keyword marks the end of the arrays.
        k.push_back(nullptr);
        v.push_back(nullptr);
        // Both clocks start after the arrays are ready, so only connecting, querying and closing
        // are measured.
        double const wall = WallMs();
        double const cpu = CpuMs();
        for (int i = 0; i < connects; ++i)
        {
            pg_conn* const conn = PQconnectdbParams(k.data(), v.data(), 0);
            // The query runs only on a connection that came up. On failure the message is printed
            // before PQfinish, because its text belongs to the connection.
            if (CONNECTION_OK != PQstatus(conn) || !SelectOne(conn))
            {
                std::fprintf(stderr, "protocol client: %s", PQerrorMessage(conn));
                PQfinish(conn);
                return 1;
            }
            PQfinish(conn);
        }
        Report("protocol client", connects, WallMs() - wall, CpuMs() - cpu);
    }

    // The driver's objects.
    SharedSingletonManager::Initialize(false);
    {
        // Created once, ahead of the clocks, so the environment is not part of the cost per
        // connection.
        std::unique_ptr<IEnvironment> environment(DAZDriverSingleton::GetDAZDriver()->CreateEnvironment());
        // The same server, user, database and CA file as above, under the driver's own setting
        // names.
        Request const request({{"Server", "localhost"},
                               {"Port", port},
                               {"UID", "scram_user"},
                               {"PWD", "scram-pass"},
                               {"Database", server.Database()},
                               {"SSLCertPath", server.CaFile()}});
        double const wall = WallMs();
        double const cpu = CpuMs();
        for (int i = 0; i < connects; ++i)
        {
            // A new object each round, destroyed at the end of it, so creating and destroying the
            // driver's connection is measured too.
            std::unique_ptr<IConnection> connection(environment->CreateConnection());
            connection->Connect(request);
            // The cast gives access to the protocol connection inside the driver's object, so
            // SELECT 1 goes straight to PQexec as in the first measurement, and the difference
            // comes from connecting and disconnecting.
            auto* const zev = dynamic_cast<Kadro::RuvadirERIDIZE::ZEVConnection*>(connection.get());
            if (!SelectOne(zev->GetClient()->GetPGConn()))
            {
                std::fprintf(stderr, "driver: SELECT 1 failed\n");
                return 1;
            }
            connection->Disconnect();
        }
        Report("driver", connects, WallMs() - wall, CpuMs() - cpu);
    }
    // The block above has ended, so the environment and its connections are destroyed before the
    // singletons are taken down.
    SharedSingletonManager::Uninitialize();
    return 0;
}
