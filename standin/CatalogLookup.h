#ifndef KADRO_STANDIN_CATALOGLOOKUP_H
#define KADRO_STANDIN_CATALOGLOOKUP_H

// Schema, table and column names and the not-null and autoincrement flags of the
// columns in a row description, read from pg_catalog over side connections made
// with the project's protocol client, and cached for a short time.
//
// Shared by every session: the cache and the pool of idle side connections are
// guarded by one mutex, which is never held while a side connection waits on
// the server.

#include "RowDescription.h"

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

struct pg_conn;

namespace Kadro
{
    namespace Standin
    {
        struct LookupSettings
        {
            std::string host; ///< a host name or address, or a Unix socket directory
            std::string port;
            std::string user;
            std::string password; ///< may be empty (trust over the Unix socket)
            int timeoutSeconds = 10;
            int cacheSeconds = 5; ///< 0: no caching
        };

        class CatalogLookup
        {
        public:
            explicit CatalogLookup(LookupSettings in_settings);
            ~CatalogLookup();
            CatalogLookup(const CatalogLookup&) = delete;
            CatalogLookup& operator=(const CatalogLookup&) = delete;

            /// One attributes record per key; a computed column (table OID 0) or a
            /// column the catalog does not hold gets empty names and flags 0.
            /// Answers false (with every record empty) when the catalog could not be
            /// read.
            bool Describe(const std::string& in_database, const std::vector<ColumnKey>& in_keys,
                          std::vector<ColumnAttributes>& out_attributes, std::string& out_error);

            /// A client session of the database begins or ends. When its last
            /// client leaves, the database's idle side connections are closed, so
            /// that nothing of the stand-in keeps the database in use.
            void ClientEntered(const std::string& in_database);
            void ClientLeft(const std::string& in_database);

            /// Closes the side connections idle for longer than in_idleLife.
            void CloseIdle(std::chrono::steady_clock::duration in_idleLife);

        private:
            using Clock = std::chrono::steady_clock;
            using CacheKey = std::tuple<std::string, uint32_t, int16_t>;
            struct CacheEntry
            {
                ColumnAttributes attributes;
                Clock::time_point expires;
            };
            struct IdleConnection
            {
                pg_conn* conn;
                Clock::time_point since;
            };

            pg_conn* Connect(const std::string& in_database, std::string& out_error);
            pg_conn* TakeIdle(const std::string& in_database);
            void GiveBack(const std::string& in_database, pg_conn* in_conn);
            bool Query(pg_conn* in_conn, const std::vector<ColumnKey>& in_keys,
                       std::map<std::pair<uint32_t, int16_t>, ColumnAttributes>& out_found, std::string& out_error);

            LookupSettings m_settings;
            std::mutex m_lock;
            std::map<CacheKey, CacheEntry> m_cache;
            std::map<std::string, std::vector<IdleConnection>> m_idle;
            size_t m_idleCount = 0;
            std::map<std::string, size_t> m_clients;
        };
    }
}

#endif
