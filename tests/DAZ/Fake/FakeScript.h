#ifndef KADRO_TESTS_DAZ_FAKE_FAKESCRIPT_H
#define KADRO_TESTS_DAZ_FAKE_FAKESCRIPT_H

// What the fake data store does, set by a test before it drives the fake, and what the fake was
// asked to do. One script serves the whole process, because the driver comes from
// DAZDriverFactory, which takes no arguments. Tests set it through ScopedFakeScript, which puts
// the previous script back however the test ends.

#include "DAZ/DAZConnPropertyKey.h"
#include "DAZ/DAZDriverPropertyKey.h"
#include "DAZ/DAZMetadataTypes.h"
#include "DAZ/ExecutedSQLInfo.h"
#include "DAZ/IParameterSetStatusSet.h"
#include "DAZ/IQueryExecutor.h"
#include "Support/AttributeData.h"
#include "Support/ErrorException.h"
#include "Support/ThreadPool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace KadroFake
{
    /// Makes a new property value each time it is asked (property values are owned and not copyable).
    typedef std::function<Kadro::Support::AttributeData*()> PropertyMaker;

    /// The driver the next DAZDriverFactory call makes.
    struct DriverOptions
    {
        bool failFactory = false;
        /// The ini file name and environment variable the factory gives the settings reader.
        std::string iniFileName = "daz_test.ini";
        std::string iniVariable = "KADRO_DAZ_TEST_INI";
        int32_t retrieveChunk = 65532;
        int32_t pushChunk = 65532;
        int32_t extraChunk = 65532;
        int16_t charEncoding = 0;
        int16_t wcharEncoding = 1;
        std::string version = "10.01.1165";
        /// Replaces the directory of the library when not empty.
        std::string location;
        /// False: the driver has no log at all.
        bool withLog = true;
        /// True: the driver logs into a RecordingLogger (RecordedLog()) instead of a file.
        bool recordingLog = false;
        bool withMessageSource = true;
        /// 1 to 6: that creator of the utility factory throws (in the order start-up calls them).
        int failingCreator = 0;
        Kadro::Support::ThreadEventHandler eventHandler = nullptr;
        /// Set after the defaults, in key order.
        std::map<Kadro::DAZ::DAZDriverPropertyKey, PropertyMaker> properties;
    };

    /// One column of a scripted result set.
    struct FakeColumn
    {
        std::string name;
        /// The ODBC SQL type code (SQL_INTEGER is 4, SQL_VARCHAR 12, SQL_WVARCHAR -9 ...).
        int16_t sqlType = 12;
        bool isUnsigned = false;
        /// 0 keeps the type's standard size.
        uint64_t columnSize = 0;
        int16_t scale = 0;
        /// 0 no nulls, 1 nullable, 2 unknown.
        int16_t nullable = 1;
    };

    /// A cell: absent is NULL. The text is UTF-8; character columns deliver it in the database's
    /// encodings, other columns parse it (integers, floating point, BIT "0"/"1", binary as raw bytes).
    typedef std::vector<std::optional<std::string>> FakeRow;

    /// One result of an execution.
    struct FakeResult
    {
        static FakeResult RowCount(uint64_t in_rowCount);
        static FakeResult Rows(std::vector<FakeColumn> in_columns, std::vector<FakeRow> in_rows);

        bool isResultSet = false;
        /// ROW_COUNT_UNKNOWN for none.
        uint64_t rowCount = 0;
        std::vector<FakeColumn> columns;
        std::vector<FakeRow> rows;
        /// Whether the result offers bulk fetch.
        bool bulkFetch = true;
        Kadro::DAZ::ExecutedSQLInfo executedSQLInfo = Kadro::DAZ::ExecutedSQLInfo::UNKNOWN_STATEMENT;
    };

    /// A diagnostic the executor posts to its listener while it executes.
    struct FakePost
    {
        bool isError = true;
        Kadro::Support::ErrorException diagnostic;
    };

    /// What preparing and executing one statement text does.
    struct FakeQuery
    {
        std::vector<FakeResult> results = {FakeResult::RowCount(0)};
        uint16_t parameterCount = 0;
        std::vector<FakePost> posts;
        /// The status of every parameter set; unset: an error when an error is posted, else success.
        std::optional<Kadro::DAZ::DAZParamSetStatus> status;
        Kadro::DAZ::DAZPushedParamMode pushedParamMode = Kadro::DAZ::DAZ_PUSHED_PARAM_MODE_NONE;
        /// What GetNextPushedParamRequested answers, in turn; then false.
        std::vector<std::pair<uint64_t, uint16_t>> pushedRequests;
        /// The executor's own verdict (GetResults(Result&)); unset keeps the interface's default.
        std::optional<Kadro::DAZ::IQueryExecutor::Result> verdict;
        /// Not described at preparation: the first GetPrepareMetadata or PopulateParameters
        /// describes the text ("QueryExecutor::Describe", which FailAt can refuse), before or after
        /// its executions.
        bool describesWhenAsked = false;
        /// The SQL type the description gives each parameter (none: registered without a type).
        std::vector<int16_t> parameterTypes;
    };

    /// The scripted behaviour of the whole fake, and the record of what it was asked.
    class FakeScript
    {
    public:
        // Driver.
        DriverOptions driver;

        // Connection.
        /// Connect throws 28000 for a missing one; UpdateConnectionSettings asks for each missing one.
        std::vector<std::string> requiredSettings;
        /// UpdateConnectionSettings asks for each missing one.
        std::vector<std::string> optionalSettings;
        /// Settings whose values are never shown, besides UID and PWD.
        std::set<std::string> sensitiveSettings;
        bool canPrompt = true;
        /// What the "dialog" answers, and whether the user accepts it.
        std::map<std::string, std::string> promptAnswers;
        bool promptAccepts = true;
        /// Empty: every catalog is valid.
        std::set<std::string> validCatalogs;
        bool supportsTransactions = false;
        /// Text ToNativeSQL answers for a statement text; others pass unchanged.
        std::map<std::string, std::string> nativeSql;
        /// Set after the defaults, in key order.
        std::map<Kadro::DAZ::DAZConnPropertyKey, PropertyMaker> connectionProperties;
        /// Diagnostics Connect posts to the connection's listener, in order, before anything else.
        std::vector<FakePost> connectPosts;

        // Statements and catalog calls.
        std::map<std::string, FakeQuery> queries;
        /// For a text that queries does not name.
        FakeQuery defaultQuery;
        std::map<Kadro::DAZ::DAZMetadataTableID, FakeResult> catalog;

        /// The next call named in_call throws a copy of in_error (as an ErrorException); with in_occurrence n, the n-th
        /// call from now does. Each failure fires once.
        void FailAt(std::string const& in_call, Kadro::Support::ErrorException const& in_error, int in_occurrence = 1);

        /// Every call named in_call waits that long first; calls that can be cancelled stop waiting
        /// and throw HY008 when they are.
        void DelayAt(std::string const& in_call, std::chrono::milliseconds in_delay);

        /// Every call named in_call waits after its delay until ReleaseHeld(in_call), at most 60 s;
        /// calls that can be cancelled stop waiting and throw HY008 when they are.
        void HoldAt(std::string const& in_call);
        /// Lets the calls named in_call go, those waiting and those to come.
        void ReleaseHeld(std::string const& in_call);
        /// Waits, at most in_bound, until in_count calls named in_call have been held.
        bool WaitUntilHeld(std::string const& in_call, size_t in_count, std::chrono::milliseconds in_bound);

        /// Records the call, then waits and throws as scripted. A wait ends with
        /// OperationCanceledException (HY008) as soon as in_isCanceled, when given, answers true.
        void Enter(std::string const& in_call, std::function<bool()> const& in_isCanceled = nullptr);

        /// Records a call without waits or failures (for calls that must not throw).
        void Record(std::string const& in_call);

        std::vector<std::string> Calls() const;
        size_t CountOf(std::string const& in_call) const;
        void ClearCalls();

        /// The restrictions of the last catalog call, as UTF-8 texts ("<null>" for a null value).
        std::vector<std::string> lastCatalogRestrictions;

    private:
        struct Failure
        {
            int remaining;
            Kadro::Support::ErrorException error;
        };

        mutable std::mutex m_lock;
        std::vector<std::string> m_calls;
        std::multimap<std::string, Failure> m_failures;
        std::map<std::string, std::chrono::milliseconds> m_delays;
        /// Per call name held: whether it is still held, and how many calls it has held.
        std::map<std::string, std::pair<bool, size_t>> m_holds;
        std::condition_variable m_holdChanged;
    };

    /// The process's script.
    FakeScript& Script();

    /// A fresh script for the scope; the previous one comes back at its end.
    class ScopedFakeScript
    {
    public:
        ScopedFakeScript();
        ~ScopedFakeScript();
        ScopedFakeScript(ScopedFakeScript const&) = delete;
        ScopedFakeScript& operator=(ScopedFakeScript const&) = delete;

    private:
        std::unique_ptr<FakeScript> m_saved;
    };

    /// How many drivers the factory has made, and how many of them still exist.
    int FactoryCalls();
    int LiveDrivers();
}

#endif
