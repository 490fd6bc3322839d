// Fetch cost of the driver's result sets beside a plain drain through the protocol client:
//
//   bench_result_fetch [--rows N] [--mode NAME]...
//
// --mode runs only the named modes ("in memory", "copied rows", ...); the drain always runs, and
// so does "receive": the same drain with no parse of the cells (what the protocol client and
// the socket alone cost). --profile leaves both out, so that a profiler sees the named modes alone.
//
// One query of N rows (default 1,000,000) and ten mixed columns (integers, bigint, numeric,
// text, timestamp, float, boolean) through the stand-in. Each retrieval mode reads every cell
// into a typed value: the streaming modes (single row, server cursor) row by row through
// RetrieveData, the in-memory and copied-rows modes in blocks of 1000 rows through bulk fetch,
// each column's block parsed into a typed column array on the worker pool. Reported per mode:
// wall and CPU milliseconds, CPU seconds per ten million cells, and the peak resident size
// (the streaming modes run first, so their peak is their own).

#include "Core/ZEVConnection.h"
#include "Core/ZEVStatement.h"
#include "DAZ/ConnectionSettingsRequest.h"
#include "DAZ/DAZDriverSingleton.h"
#include "DAZ/IBulkProcessor.h"
#include "DAZ/IColumn.h"
#include "DAZ/IColumns.h"
#include "DAZ/IDriver.h"
#include "DAZ/IEnvironment.h"
#include "DAZ/SharedSingletonManager.h"
#include "DataEngine/DUVAdirIriruv.h"
#include "DataEngine/ZEVResultSet.h"
#include "ProtocolClient/PQClient.h"
#include "Support/SingletonWrapperT.h"
#include "Support/TypedDataWrapper/ColumnSegment.h"
#include "Support/TypedDataWrapper/SqlData.h"
#include "Support/TypedDataWrapper/SqlDataFactory.h"
#include "Support/TypedDataWrapper/SqlTypeMetadata.h"
#include "TestSupport.h"

#include "../common/FetchWorkload.h"

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
    using namespace Kadro::Support;
    using namespace Kadro::DAZ;
    using namespace Kadro::RuvadirERIDIZE;

    using namespace KadroBench;

    kadro_wstring W(std::string const& in_text)
    {
        return kadro_wstring(reinterpret_cast<unsigned char const*>(in_text.data()), static_cast<int>(in_text.size()),
                             ENC_UTF_8);
    }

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
        DAZConnSettingsMap const& GetOdbcSectionSettings() const override { return m_settings; }
        bool HasOdbcSettings() const override { return false; }
        bool IsUserInputSetting(kadro_wstring const&) const override { return false; }
        void RemoveConnectionSetting(kadro_wstring const& in_name) override { m_settings.erase(in_name); }
        bool AreSettingsModifiable() const override { return true; }

    private:
        DAZConnSettingsMap m_settings;
    };

    /// Parses a column's block into a typed array, as a bound column's converter would.
    class TypedProcessor : public IBulkProcessor
    {
    public:
        explicit TypedProcessor(uint16_t in_column) : m_column(in_column), m_values(1000), m_lengths(1000) {}
        uint16_t GetColumnIndex() override { return m_column; }
        uint64_t Process(AbstractColumnSegment const& in_segment) override
        {
            auto const& segment = static_cast<DataLengthColumnSegment const&>(in_segment);
            for (uint64_t row = 0; row < segment.m_rowCount; ++row)
            {
                DataLengthColumn const& cell = segment.m_columns[row];
                m_lengths[row] = cell.m_length;
                if (COLUMN_SEGMENT_NULL_LENGTH != cell.m_length)
                    m_values[row] = std::strtod(static_cast<char const*>(cell.m_data), nullptr);
            }
            return segment.m_rowCount;
        }

    private:
        uint16_t m_column;
        std::vector<double> m_values;
        std::vector<int64_t> m_lengths;
    };

    struct Mode
    {
        char const* m_name;
        std::vector<std::pair<std::string, std::string>> m_settings;
        bool m_cursor;
        bool m_bulk;
    };
}

int main(int argc, char** argv)
{
    FetchOptions const options(argc, argv);
    KadroTest::PgServer& server = KadroTest::PgServer::Shared();
    std::string const port = std::to_string(server.StandinPort());
    std::string const sql = FetchQuery(options.rows);
    SharedSingletonManager::Initialize(false);
    std::unique_ptr<IEnvironment> environment(DAZDriverSingleton::GetDAZDriver()->CreateEnvironment());
    std::vector<std::pair<std::string, std::string>> const base = {{"Server", "localhost"},
                                                                   {"Port", port},
                                                                   {"UID", "scram_user"},
                                                                   {"PWD", "scram-pass"},
                                                                   {"Database", server.Database()},
                                                                   {"SSLCertPath", server.CaFile()},
                                                                   {"Fetch", "1000"}};
    std::vector<Mode> const modes = {{"single row", {{"SingleRowMode", "1"}}, false, false},
                                     {"server cursor", {}, true, false},
                                     {"drain", {}, false, false},
                                     {"receive", {}, false, false},
                                     {"in memory", {}, false, true},
                                     {"copied rows", {{"UseMultipleStatements", "1"}}, false, true}};
    for (Mode const& mode : modes)
    {
        if (!options.Runs(mode.m_name))
            continue;
        std::vector<std::pair<std::string, std::string>> values = base;
        values.insert(values.end(), mode.m_settings.begin(), mode.m_settings.end());
        std::unique_ptr<IConnection> connection(environment->CreateConnection());
        connection->Connect(Request(values));
        auto* const zev = dynamic_cast<ZEVConnection*>(connection.get());
        if (FetchOptions::IsReference(mode.m_name))
        {
            DrainAndReport(zev->GetClient()->GetPGConn(), sql, mode.m_name);
            continue;
        }
        double const wall = WallMs();
        double const cpu = CpuMs();
        double const sys = SysMs();
        long fetched = 0;
        std::unique_ptr<ZEVStatement> statement(static_cast<ZEVStatement*>(zev->CreateStatement()));
        {
            AutoPtr<IDataEngine> engine = statement->CreateDataEngine();
            auto& data = *static_cast<DUVAdirIriruv*>(engine.Get());
            ZEVClient& client = data.GetClient();
            int32_t const number = data.GetExecutionNumber();
            std::unique_ptr<ZEVResultSet> result;
            if (mode.m_cursor)
            {
                client.SetDeclareFetch(true, number);
                client.SetCursorName("bench", number);
                client.SendQuery("begin;declare \"bench\" cursor for " + sql + ";fetch 1000 in \"bench\"", number);
                delete client.GetNextResult(number);
                delete client.GetNextResult(number);
                result.reset(client.GetNextResult(number));
                // The transaction is the driver's own, as in autocommit.
                result->SetCloseRequiresCommit(true);
            }
            else
            {
                client.SendQuery(sql, number);
                result.reset(client.GetNextResult(number));
            }
            if (mode.m_bulk)
            {
                std::set<uint32_t> bound = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
                if (!result->IsBulkFetchSupported(bound))
                {
                    std::fprintf(stderr, "%s: bulk fetch refused\n", mode.m_name);
                    return 1;
                }
                std::vector<std::unique_ptr<TypedProcessor>> owners;
                std::vector<IBulkProcessor*> processors;
                for (uint16_t c = 0; c < 10; ++c)
                {
                    owners.emplace_back(new TypedProcessor(c));
                    processors.push_back(owners.back().get());
                }
                for (uint64_t n = 0; 0 != (n = result->BulkFetch(1000, processors));)
                    fetched += static_cast<long>(n);
            }
            else
            {
                IColumns* const columns = result->GetSelectColumns();
                std::vector<std::unique_ptr<SqlData>> cells;
                for (uint16_t c = 0; c < 10; ++c)
                    cells.emplace_back(SingletonWrapperT<SqlDataFactory>::GetInstance()->CreateNewSqlData(
                        columns->GetColumn(c)->GetMetadata()));
                while (result->Move(DAZ_DIR_NEXT, 0))
                {
                    for (uint16_t c = 0; c < 10; ++c)
                    {
                        result->RetrieveData(c, cells[c].get(), 0, RETRIEVE_ALL_DATA);
                        cells[c]->GetBuffer();
                    }
                    ++fetched;
                }
            }
            ReportFetch(mode.m_name, fetched, WallMs() - wall, CpuMs() - cpu, SysMs() - sys);
            result.reset();
            // The cursor's close committed the transaction it ran in.
            if (mode.m_cursor)
            {
                client.SetDeclareFetch(false, number);
            }
        }
        statement.reset();
        connection->Disconnect();
    }
    environment.reset();
    SharedSingletonManager::Uninitialize();
    return 0;
}
