/*
 * Finds the names and flags of table columns in the server's catalog over pooled side connections,
 * with a short-lived cache in front. Describe answers what it can from the cache, sends the
 * distinct missing columns through Query as one batch, and stores the result. A connection belongs
 * either to the idle pool or to the one call using it, which must end with GiveBack or PQfinish.
 * The cache, the pool and the client counts share m_lock, which is released before Connect or
 * Query runs. ClientEntered and ClientLeft must be paired, since GiveBack pools connections only
 * for databases with a counted client.
 */
#include "CatalogLookup.h"

#include "ProtocolClient/PQClient.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>

namespace Kadro
{
    namespace Standin
    {
        namespace
        {
            // Keys are bound as two arrays; every name is qualified so that no
            // search path can change what the query reads.
            constexpr const char* s_query =
                "SELECT k.rel, k.num, n.nspname, c.relname, a.attname, a.attnotnull, "
                "a.attidentity <> '' OR COALESCE(pg_catalog.pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%', false) "
                "FROM ROWS FROM (pg_catalog.unnest($1::pg_catalog.oid[]), pg_catalog.unnest($2::pg_catalog.int2[])) AS "
                "k(rel, num) "
                "JOIN pg_catalog.pg_attribute a ON a.attrelid = k.rel AND a.attnum = k.num "
                "JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
                "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                "LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum";

            // The cache is dropped whole when it grows past this many columns.
            constexpr size_t s_maxCacheEntries = 100000;
            // Idle side connections kept per database and in all.
            constexpr size_t s_maxIdlePerDatabase = 4;
            // Eight databases with four idle connections each reach this total; GiveBack then
            // closes further connections instead of keeping them.
            constexpr size_t s_maxIdle = 32;

            struct ResultDeleter
            {
                void operator()(pg_result* in_res) const { PQclear(in_res); }
            };
        }

        CatalogLookup::CatalogLookup(LookupSettings in_settings) : m_settings(std::move(in_settings)) {}

        // Takes no lock and closes only pooled connections, so no other call may still be running:
        // a connection in use by Describe is not in m_idle.
        CatalogLookup::~CatalogLookup()
        {
            for (auto& entry : m_idle)
            {
                for (const IdleConnection& idle : entry.second)
                    PQfinish(idle.conn);
            }
            // A plain overwrite just before the string is freed could be optimised away;
            // OPENSSL_cleanse is not.
            if (!m_settings.password.empty())
                OPENSSL_cleanse(&m_settings.password[0], m_settings.password.size());
        }

        pg_conn* CatalogLookup::Connect(const std::string& in_database, std::string& out_error)
        {
            const std::string timeout = std::to_string(std::max(1, m_settings.timeoutSeconds));
            // The server counts this timeout in milliseconds and takes 0 as no limit, hence the
            // minimum of one second: a setting of 10 gives 10000, a setting of 0 gives 1000. The
            // search path settles the operators in s_query, such as = and <>, which are written
            // without a schema.
            const std::string options =
                "-c statement_timeout=" + std::to_string(std::max(1, m_settings.timeoutSeconds) * 1000) +
                " -c search_path=pg_catalog";
            std::vector<const char*> keys = {"host",
                                             "port",
                                             "user",
                                             "dbname",
                                             "sslmode",
                                             "connect_timeout",
                                             "options",
                                             "client_encoding",
                                             "fallback_application_name"};
            // Each value belongs to the key at the same position, so both lists must change
            // together. They hold bare pointers: timeout, options and in_database have to outlive
            // the connect call.
            std::vector<const char*> values = {m_settings.host.c_str(),
                                               m_settings.port.c_str(),
                                               m_settings.user.c_str(),
                                               in_database.c_str(),
                                               "disable",
                                               timeout.c_str(),
                                               options.c_str(),
                                               "UTF8",
                                               "kadro-standin catalog lookup"};
            if (!m_settings.password.empty())
            {
                keys.push_back("password");
                values.push_back(m_settings.password.c_str());
            }
            keys.push_back(nullptr);
            values.push_back(nullptr);
            pg_conn* conn = PQconnectdbParams(keys.data(), values.data(), 0);
            if (conn && PQstatus(conn) == CONNECTION_OK)
                return conn;
            // The text is copied before PQfinish, because the message belongs to the connection.
            out_error = conn ? PQerrorMessage(conn) : "out of memory";
            while (!out_error.empty() && out_error.back() == '\n')
                out_error.pop_back();
            PQfinish(conn);
            return nullptr;
        }

        // Hands out the connection returned last, so the older ones stay at the front and age
        // until CloseIdle takes them. Once removed from the pool it belongs to the caller alone;
        // null means that the caller has to connect.
        pg_conn* CatalogLookup::TakeIdle(const std::string& in_database)
        {
            std::lock_guard<std::mutex> guard(m_lock);
            auto it = m_idle.find(in_database);
            if (it == m_idle.end() || it->second.empty())
                return nullptr;
            pg_conn* conn = it->second.back().conn;
            it->second.pop_back();
            --m_idleCount;
            return conn;
        }

        // Takes over a connection whose query ended cleanly. It is pooled only while the database
        // has a client and both limits leave room; otherwise it is closed after the lock is
        // released.
        void CatalogLookup::GiveBack(const std::string& in_database, pg_conn* in_conn)
        {
            {
                std::lock_guard<std::mutex> guard(m_lock);
                // With no client of the database left, nothing would close it again.
                const auto clients = m_clients.find(in_database);
                // This may create an empty list even when the connection is not kept; CloseIdle
                // erases such entries.
                std::vector<IdleConnection>& idle = m_idle[in_database];
                if (clients != m_clients.end() && idle.size() < s_maxIdlePerDatabase && m_idleCount < s_maxIdle)
                {
                    idle.push_back({in_conn, Clock::now()});
                    ++m_idleCount;
                    return;
                }
            }
            PQfinish(in_conn);
        }

        void CatalogLookup::ClientEntered(const std::string& in_database)
        {
            std::lock_guard<std::mutex> guard(m_lock);
            ++m_clients[in_database];
        }

        // With two sessions the first to leave lowers the count to 1 and changes nothing else; the
        // second brings it to 0 and empties the pool. A connection in use at that moment is not in
        // the pool, but GiveBack later finds no client and closes it.
        void CatalogLookup::ClientLeft(const std::string& in_database)
        {
            std::vector<IdleConnection> closing;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                const auto clients = m_clients.find(in_database);
                // A database without an entry is ignored, so the unsigned count cannot wrap below
                // zero. Entries are erased at 0, so one that is found holds at least 1.
                if (clients == m_clients.end() || --clients->second > 0)
                    return;
                m_clients.erase(clients);
                const auto idle = m_idle.find(in_database);
                if (idle == m_idle.end())
                    return;
                // The list is moved out before its entry is erased, and m_idleCount drops by the
                // number moved, which keeps it equal to the sum of all lists.
                closing.swap(idle->second);
                m_idle.erase(idle);
                m_idleCount -= closing.size();
            }
            // Closed outside the lock: PQfinish writes to the server.
            for (const IdleConnection& idle : closing)
                PQfinish(idle.conn);
        }

        void CatalogLookup::CloseIdle(Clock::duration in_idleLife)
        {
            std::vector<pg_conn*> closing;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                const auto oldest = Clock::now() - in_idleLife;
                for (auto entry = m_idle.begin(); entry != m_idle.end();)
                {
                    std::vector<IdleConnection>& idle = entry->second;
                    for (auto it = idle.begin(); it != idle.end();)
                    {
                        // A connection exactly in_idleLife old is closed too. With a life of 10 s
                        // at time 100, one returned at 95 stays and one returned at 90 goes.
                        if (it->since > oldest)
                        {
                            ++it;
                            continue;
                        }
                        closing.push_back(it->conn);
                        it = idle.erase(it);
                    }
                    entry = idle.empty() ? m_idle.erase(entry) : std::next(entry);
                }
                m_idleCount -= closing.size();
            }
            for (pg_conn* conn : closing)
                PQfinish(conn);
        }

        // Runs s_query for all keys in one round trip. After a false return the connection may
        // still have a query under way or unread results, so the caller must close it and not pool
        // it.
        bool CatalogLookup::Query(pg_conn* in_conn, const std::vector<ColumnKey>& in_keys,
                                  std::map<std::pair<uint32_t, int16_t>, ColumnAttributes>& out_found,
                                  std::string& out_error)
        {
            // Builds two array literals of equal length, which the query pairs by position: keys
            // (16384, 1) and (16384, 2) become {16384,16384} and {1,2}. Only digits, signs and
            // commas go in, so no quoting is needed.
            std::string oids = "{";
            std::string numbers = "{";
            for (size_t i = 0; i < in_keys.size(); ++i)
            {
                if (i > 0)
                {
                    oids += ',';
                    numbers += ',';
                }
                oids += std::to_string(in_keys[i].tableOid);
                numbers += std::to_string(in_keys[i].columnNumber);
            }
            oids += '}';
            numbers += '}';
            const char* params[2] = {oids.c_str(), numbers.c_str()};
            // The parameter types are left out because the casts in s_query give them.
            if (!PQsendQueryParams(in_conn, s_query, 2, nullptr, params, nullptr, nullptr, 0))
            {
                out_error = PQerrorMessage(in_conn);
                return false;
            }

            // The protocol client reads without blocking: wait for each result with
            // a deadline of our own instead of blocking in PQgetResult.
            const auto deadline = Clock::now() + std::chrono::seconds(std::max(1, m_settings.timeoutSeconds));
            bool ok = false;
            for (;;)
            {
                // The pause doubles from 20 microseconds up to 5 milliseconds (20, 40, 80 and so
                // on to 2560, then 5000), so a quick answer is seen early and a slow one costs
                // little processor time. It starts afresh for each result, while the deadline
                // covers them all.
                auto pause = std::chrono::microseconds(20);
                while (PQisBusy(in_conn))
                {
                    if (!PQconsumeInput(in_conn))
                    {
                        out_error = PQerrorMessage(in_conn);
                        return false;
                    }
                    // Checked again before the deadline, so that an answer which has just arrived
                    // is used even when time is up.
                    if (!PQisBusy(in_conn))
                        break;
                    if (Clock::now() >= deadline)
                    {
                        out_error = "catalog lookup timed out";
                        return false;
                    }
                    std::this_thread::sleep_for(pause);
                    pause = std::min(pause * 2, std::chrono::microseconds(5000));
                }
                std::unique_ptr<pg_result, ResultDeleter> res(PQgetResult(in_conn));
                if (!res)
                    break;
                if (PQresultStatus(res.get()) != RESULT_ROWS)
                {
                    // Reading goes on after an error until PQgetResult gives null, which marks the
                    // end of the query.
                    out_error = PQresultErrorMessage(res.get());
                    continue;
                }
                // The reads below rely on the seven columns of s_query in their order; with
                // another count no row is read and the result stays false.
                ok = PQnfields(res.get()) == 7;
                for (int row = 0; ok && row < PQntuples(res.get()); ++row)
                {
                    // OIDs are unsigned 32-bit numbers up to 4294967295, beyond the range of atoi.
                    const uint32_t oid = uint32_t(std::strtoul(PQgetvalue(res.get(), row, 0), nullptr, 10));
                    const int16_t number = int16_t(std::atoi(PQgetvalue(res.get(), row, 1)));
                    ColumnAttributes& a = out_found[{oid, number}];
                    a.schema = PQgetvalue(res.get(), row, 2);
                    a.table = PQgetvalue(res.get(), row, 3);
                    a.column = PQgetvalue(res.get(), row, 4);
                    a.flags = 0;
                    if (std::strcmp(PQgetvalue(res.get(), row, 5), "t") == 0)
                        a.flags |= COLUMN_NOT_NULL;
                    if (std::strcmp(PQgetvalue(res.get(), row, 6), "t") == 0)
                        a.flags |= COLUMN_AUTOINCREMENT;
                }
            }
            while (!out_error.empty() && out_error.back() == '\n')
                out_error.pop_back();
            // Rows followed by an error count as a failure. This also means that out_error must be
            // empty when Query is called.
            return ok && out_error.empty();
        }

        bool CatalogLookup::Describe(const std::string& in_database, const std::vector<ColumnKey>& in_keys,
                                     std::vector<ColumnAttributes>& out_attributes, std::string& out_error)
        {
            // The caller's vector may hold records of an earlier call, so each one is emptied and
            // not just the added ones.
            out_attributes.resize(in_keys.size());
            for (ColumnAttributes& a : out_attributes)
            {
                a.schema.clear();
                a.table.clear();
                a.column.clear();
                a.flags = 0;
            }

            // What the cache holds now, and the distinct columns it lacks.
            std::vector<ColumnKey> missing;
            {
                std::set<std::pair<uint32_t, int16_t>> seen;
                std::lock_guard<std::mutex> guard(m_lock);
                const auto now = Clock::now();
                for (size_t i = 0; i < in_keys.size(); ++i)
                {
                    const ColumnKey& key = in_keys[i];
                    // Computed columns keep their empty record and are never sent to the server.
                    if (key.tableOid == 0)
                        continue;
                    auto it = m_cache.find(CacheKey(in_database, key.tableOid, key.columnNumber));
                    if (it != m_cache.end() && it->second.expires > now)
                        out_attributes[i] = it->second.attributes;
                    else if (seen.insert({key.tableOid, key.columnNumber}).second)
                        missing.push_back(key);
                }
            }
            if (missing.empty())
                return true;

            // An idle side connection may have been closed by the server since it
            // was last used: one fresh connection is tried after a failure.
            std::map<std::pair<uint32_t, int16_t>, ColumnAttributes> found;
            bool ok = false;
            for (int attempt = 0; attempt < 2 && !ok; ++attempt)
            {
                // The first attempt uses a pooled connection if there is one, the second always a
                // new one. A failed connect ends the loop at once.
                pg_conn* conn = attempt == 0 ? TakeIdle(in_database) : nullptr;
                if (!conn)
                    conn = Connect(in_database, out_error);
                if (!conn)
                    break;
                // Rows from a failed first attempt must not mix with the second, and an old error
                // text would make Query report failure.
                found.clear();
                out_error.clear();
                ok = Query(conn, missing, found, out_error);
                if (ok)
                    GiveBack(in_database, conn);
                else
                    PQfinish(conn);
            }
            if (!ok)
                return false;

            std::lock_guard<std::mutex> guard(m_lock);
            // Each missing column is counted as new, even if an expired entry will be overwritten:
            // with 99990 entries and 20 missing columns the cache is emptied first.
            if (m_cache.size() + missing.size() > s_maxCacheEntries)
                m_cache.clear();
            const auto expires = Clock::now() + std::chrono::seconds(m_settings.cacheSeconds);
            for (const ColumnKey& key : missing)
            {
                const auto it = found.find({key.tableOid, key.columnNumber});
                // A column that the catalog did not return is cached as an empty record, so asking
                // again within the cache time does not reach the server.
                const ColumnAttributes attributes = it == found.end() ? ColumnAttributes() : it->second;
                if (m_settings.cacheSeconds > 0)
                    m_cache[CacheKey(in_database, key.tableOid, key.columnNumber)] = {attributes, expires};
                // Duplicates were queried once but each position needs its answer: for keys (100,
                // 1), (0, 0), (100, 1) the one result goes to positions 0 and 2.
                for (size_t i = 0; i < in_keys.size(); ++i)
                {
                    if (in_keys[i].tableOid == key.tableOid && in_keys[i].columnNumber == key.columnNumber)
                        out_attributes[i] = attributes;
                }
            }
            return true;
        }
    }
}
