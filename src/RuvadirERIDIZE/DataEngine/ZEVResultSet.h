#ifndef KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVRESULTSET_H
#define KADRO_RUVADIRERIDIZE_DATAENGINE_ZEVRESULTSET_H

#include "DAZ/DAZResultSetColumns.h"
#include "DAZ/DAZResults.h"
#include "DAZ/DAZSimpleResultSet.h"
#include "DAZ/DAZSimpleRowCountResult.h"
#include "DataEngine/ZEVDateStyle.h"
#include "ProtocolClient/PQClient.h"
#include "Support/DiagState.h"
#include "Support/ILogger.h"
#include "Support/SQLState.h"
#include "Support/TypedDataWrapper/TDWType.h"
#include "Support/kadro_wstring.h"
#include "Tools/KadroTrace.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        class ErrorException;
        class ILogger;
        class SqlTypeMetadata;
    }

    namespace DAZ
    {
        class DAZColumnMetadata;
    }

    namespace RuvadirERIDIZE
    {
        class ZEVClient;

        /// How a result set gets its rows: one row at a time from a single-row stream, in blocks
        /// from a server cursor, or from the whole result taken over from the session at creation
        /// (the default "in memory" mode and UseMultipleStatements alike, no copy of the rows: the result
        /// stays while the session reads the following results and serves other statements).
        enum ExecType : int32_t
        {
            EXEC_SINGLE_ROW = 0,
            EXEC_SERVER_CURSOR = 1,
            EXEC_HELD_RESULT = 3
        };

        /// What made the values a column was last read into: the dynamic type, and whether it is
        /// char-carried (the text is attached) or not (the text is parsed into it).
        struct ZEVValueKind
        {
            std::type_info const* m_type = nullptr;
            bool m_carried = false;
            /// The value is the driver's date (1) or timestamp (2) that knows its column
            /// (ZEVCharDateTimeType), else 0.
            uint8_t m_dated = 0;
            /// Whether a char-carried value of the column takes the cell's text as it stands: never
            /// (ATTACH_NEVER), always, or unless it is one of the infinity words.
            uint8_t m_attach = 0;
            /// The cell's text as the value reads it when it is not the server's as it stands: a
            /// date or timestamp of another DateStyle in the ISO form, a timestamp with time zone
            /// without its offset when an era follows it. The value points at it until the
            /// column's next cell.
            std::string m_rewritten;
        };

        enum : uint8_t
        {
            ATTACH_NEVER = 0,
            ATTACH_ALWAYS = 1,
            ATTACH_UNLESS_INFINITY = 2
        };

        /// What one column of a row description was read from (the extended fields empty without
        /// the extended protocol).
        struct ZEVColumnSource
        {
            uint32_t m_oid = 0;
            int32_t m_modifier = 0;
            int32_t m_format = 0;
            uint32_t m_table = 0;
            int32_t m_tableColumn = 0;
            int32_t m_nullable = 0;
            int32_t m_incrementable = 0;
            std::string m_name;
            std::string m_schemaName;
            std::string m_tableName;
            std::string m_columnName;
            std::string m_catalogName;
        };

        /// A result set's columns as ODBC sees them, with what they were made from. A set is shared
        /// by the result sets of one session whose row descriptions and ways of reading them are
        /// the same, so nothing changes it once built; a holder that would change it takes a copy.
        struct ZEVColumnSet
        {
            ZEVColumnSet() : m_columns(true), m_identity(NewIdentity()) {}
            ZEVColumnSet(ZEVColumnSet const&) = delete;
            ZEVColumnSet& operator=(ZEVColumnSet const&) = delete;

            /// A copy of its own, metadata included, which nobody else shares.
            std::shared_ptr<ZEVColumnSet> Copy() const;

            DAZ::DAZResultSetColumns m_columns;
            /// IResult::GetColumnsIdentity of its users: one number per set made in the process.
            uint64_t const m_identity;
            std::vector<DAZ::DAZColumnMetadata*> m_columnMetadata;
            std::vector<Support::TDWType> m_types;
            std::vector<int32_t> m_formats;
            std::vector<uint32_t> m_oids;
            /// Each column's ZEVValueKind::m_attach.
            std::vector<uint8_t> m_attach;
            bool m_hasBinaryColumn = false;

            /// What the set was made from: the row description and how it was read.
            std::vector<ZEVColumnSource> m_sources;
            /// The protocol client's number of the description's bytes (0 for none): a result of
            /// the same nonzero number has the same sources.
            uint64_t m_descriptionNumber = 0;
            bool m_odbc3Types = false;
            int32_t m_extendedVersion = 0;
            /// m_extendedVersion as the server reported it.
            std::string m_versionText;
            int16_t m_moneyFractionDigits = 0;

            /// Its names were changed (upper-cased): it no longer matches its description.
            bool m_renamed = false;

            static uint64_t NewIdentity();

            /// The result sets that use it (ZEVColumnSetHold); the session reuses it only at 0.
            std::atomic<uint32_t> m_users{0};
        };

        /// A result set's use of a column set. The count is given back with release and read with
        /// acquire, so a result set that reuses or changes a set does so after every earlier
        /// user's last read of it.
        class ZEVColumnSetHold
        {
        public:
            explicit ZEVColumnSetHold(std::shared_ptr<ZEVColumnSet> in_set) : m_set(std::move(in_set))
            {
                m_set->m_users.fetch_add(1, std::memory_order_relaxed);
            }

            ~ZEVColumnSetHold() { m_set->m_users.fetch_sub(1, std::memory_order_release); }

            ZEVColumnSetHold(ZEVColumnSetHold const&) = delete;
            ZEVColumnSetHold& operator=(ZEVColumnSetHold const&) = delete;

            void Reset(std::shared_ptr<ZEVColumnSet> in_set)
            {
                in_set->m_users.fetch_add(1, std::memory_order_relaxed);
                m_set->m_users.fetch_sub(1, std::memory_order_release);
                m_set = std::move(in_set);
            }

            /// No other result set uses it.
            bool IsOnlyUser() const { return 1 == m_set->m_users.load(std::memory_order_acquire); }

            std::shared_ptr<ZEVColumnSet> const& Shared() const { return m_set; }
            ZEVColumnSet* get() const { return m_set.get(); }
            ZEVColumnSet* operator->() const { return m_set.get(); }
            ZEVColumnSet& operator*() const { return *m_set; }

        private:
            std::shared_ptr<ZEVColumnSet> m_set;
        };

        class ZEVResultSet;

        /// The result list of one execution. Clearing a non-empty list also reads and frees what
        /// the session still holds for the execution, while the session is still the execution's.
        class ZEVResults : public DAZ::DAZResults
        {
        public:
            ZEVResults() : m_session(nullptr), m_executionNumber(-1), m_offered(nullptr) {}
            ~ZEVResults() override;

            void SetSession(ZEVClient* in_session, int32_t in_executionNumber)
            {
                m_session = in_session;
                m_executionNumber = in_executionNumber;
            }

            /// The next Clear keeps in_result, when it is then the list's only result and can serve
            /// again (ZEVResultSet::Recycle), as the spare for the next execution, its rows freed.
            /// in_result must be in the list; Clear forgets it either way.
            void OfferSpare(ZEVResultSet* in_result) { m_offered = in_result; }
            /// The result set a cleared list kept, for CreateZEVResultSet (null: none).
            std::unique_ptr<ZEVResultSet>& Spare() { return m_spare; }

            void Clear();

        private:
            ZEVClient* m_session;
            int32_t m_executionNumber;
            ZEVResultSet* m_offered;
            std::unique_ptr<ZEVResultSet> m_spare;
        };

        /// A server error met while taking a later result of an execution: a row count that raises
        /// the error when the application reaches it.
        class ZEVErrorResult : public DAZ::DAZSimpleRowCountResult
        {
        public:
            ZEVErrorResult(Support::DiagState in_state, Support::SQLState const& in_sqlState, int in_nativeError,
                           Support::kadro_wstring const& in_message);
            ~ZEVErrorResult() override;

            /// The error as it will be raised: its text looked up now, in the logger's locale.
            static ZEVErrorResult* FromException(Support::ErrorException& in_error, Support::ILogger* in_logger);

            DAZ::DAZResultType GetResultType() override;
            bool GetRowCount(uint64_t& out_count) override;
            using DAZSimpleRowCountResult::GetRowCount;
            DAZ::IColumns* GetSelectColumns() override;
            bool RetrieveData(uint16_t in_column, Support::SqlData* io_data, int64_t in_offset,
                              int64_t in_maxSize) override;

        private:
            [[noreturn]] void Raise() const;

            Support::DiagState m_state;
            Support::SQLState m_sqlState;
            int m_nativeError;
            Support::kadro_wstring m_message;
        };

        /// A server result as a result set (rows with ODBC column metadata) or a row count. The
        /// session frees the server result, never this object. Rows are stepped by the derived
        /// ZEVParametricResultT of the retrieval mode.
        class ZEVResultSet : public DAZ::DAZSimpleResultSet
        {
        public:
            /// A new result set of the retrieval mode the settings and the session choose; the
            /// caller owns it. A spare of the same kind (io_spare, when given) serves as that
            /// result set instead of a new one.
            static ZEVResultSet* CreateZEVResultSet(ZEVClient& in_session, pg_result* in_result,
                                                    Support::ILogger* in_logger, bool in_describeOnly,
                                                    bool in_odbc3Types, int32_t in_executionNumber,
                                                    uint64_t in_rowLimit,
                                                    std::unique_ptr<ZEVResultSet>* io_spare = nullptr);

            ZEVResultSet(ZEVClient& in_session, pg_result* in_result, Support::ILogger* in_logger, bool in_describeOnly,
                         bool in_odbc3Types, int32_t in_executionNumber, uint64_t in_rowLimit);
            ~ZEVResultSet() override;

            DAZ::DAZResultType GetResultType() override;
            bool HasRowCount() override;
            bool GetRowCount(uint64_t& out_count) override;
            using DAZSimpleResultSet::GetRowCount;
            DAZ::IColumns* GetSelectColumns() override;
            /// Its column set's: a set is not changed once shared, and a changed copy is a new set.
            uint64_t GetColumnsIdentity() const override;

            /// Lets go of the rows and of everything read from them, keeping the columns, so that
            /// the object can serve the same statement's next result (Reopen); false, and nothing
            /// changed, for a result set that cannot (only a whole result of rows can).
            virtual bool Recycle() { return false; }
            /// Whether the object is of the retrieval mode and forms the factory would make.
            virtual bool IsKind(ExecType in_mode, bool in_boolsAsChar, bool in_hasRowLimit) const = 0;

            /// Adds the count of a following result (a multi-row insert's later parts).
            void AddRowCount(uint64_t& io_count);

            /// Takes the execution's remaining results into the owning list; releases the
            /// execution unless a later result set now owns it.
            void NextResultSet();

            void ConvertColumnNamesToUpperCase();
            void SetStatementHandle(uint64_t in_handle);
            void SetCloseRequiresCommit(bool in_requires) { m_closeRequiresCommit = in_requires; }
            void SetOwningResults(DAZ::DAZResults* in_results) { m_owningResults = in_results; }
            int GetInputParamNum() const;
            Oid GetParamOid(int in_index) const;

            /// A character column's metadata under the length and Unicode settings.
            Support::SqlTypeMetadata* CreateCharacterMetaData(uint32_t in_typeOid, int32_t in_size);

            pg_result* GetServerResult() const { return m_serverResult; }
            bool HasBinaryColumn() const { return m_columnSet->m_hasBinaryColumn; }
            /// The column's server type, all 32 bits of it (the metadata keeps only 16).
            uint32_t GetColumnOid(uint16_t in_column) const { return m_columnSet->m_oids[in_column]; }
            bool IsDescribeOnly() const { return m_describeOnly; }
            bool IsClosed() const { return m_closed; }
            ZEVClient& GetSession() const { return m_session; }
            int32_t GetExecutionNumber() const { return m_executionNumber; }
            /// The DateStyle the server reported when it sent the rows at hand.
            ZEVDateStyle GetDateStyle() const { return m_dateStyle; }
            /// Raises 22007 "ZEVDateStyleUnreadable" when the text of a date (or, in_timestamp, a
            /// timestamp) of column in_column (from 0) that failed to parse is not ISO and is the
            /// result's DateStyle at fault (not ISO, or the text in another style's form); else returns,
            /// and the caller's own error stands.
            void RaiseIfUnreadableDate(uint16_t in_column, char const* in_text, uint32_t in_length,
                                       bool in_timestamp) const;
            uint64_t GetRowLimit() const { return m_rowLimit; }

        private:
            bool Matches(ZEVColumnSet const& in_set, char const* in_versionText) const;
            std::shared_ptr<ZEVColumnSet> BuildColumns(int32_t in_extendedVersion);

        protected:
            /// Serves the next result of the execution after Recycle, as a new result set of the
            /// same kind would.
            virtual void Reopen(pg_result* in_result, uint64_t in_rowLimit) = 0;
            /// The state of a new result set over in_result: its type, count and columns; with
            /// in_recycled, of an object that served before (Recycle).
            void Open(pg_result* in_result, bool in_describeOnly, uint64_t in_rowLimit, bool in_recycled);

            /// Frees the server cursor's block taken from the session, if any.
            void ReleaseOwnedBlock();

            /// The rows at hand are written in in_style: a date or timestamp column of another
            /// style than ISO reads every cell by the general rules, which rewrite its text.
            void ApplyDateStyle(ZEVDateStyle in_style);

            /// Row stepping is the derived classes' own Move.
            bool MoveToNextRow() override;
            /// Takes the session's kept column set when the row description matches it, else builds
            /// one and has the session keep it; with in_ownFirst the object's own set, when it
            /// matches, comes before the session's.
            void InitializeColumns(bool in_ownFirst);
            /// Several calls per execution: the test whether anything is logged is inline.
            void LogEntrance(char const* in_function)
            {
                if ((0 != kadro_trace_mode) ||
                    ((nullptr != m_logger) && (m_logger->GetLogLevel() > Support::LOG_DEBUG)))
                {
                    LogEntranceNow(in_function);
                }
            }
            void LogEntranceNow(char const* in_function);

            /// Never null: an empty set for a row count.
            ZEVColumnSetHold m_columnSet;
            /// in_column counts from 0.
            ZEVValueKind& ValueKind(size_t in_column)
            {
                return (0 == in_column) ? m_firstValueKind : m_moreValueKinds[in_column - 1];
            }
            // The first column's kind in place: a one-column result allocates none.
            ZEVValueKind m_firstValueKind;
            std::vector<ZEVValueKind> m_moreValueKinds;
            Support::ILogger* m_logger;
            pg_result* m_serverResult;
            /// A server cursor's current block once it is taken from the session (the next block's
            /// fetch is then under way); freed here.
            pg_result* m_ownedBlock;
            pg_result_cell** m_rowArray;
            /// The cells of the row the last move reached, in every mode.
            pg_result_cell* m_currentRow;
            DAZ::DAZResults* m_owningResults;
            ZEVClient& m_session;
            uint64_t m_rowCount;
            uint64_t m_position;
            uint64_t m_rowsDelivered;
            uint64_t m_lastBulkBlock;
            /// The next row of a server cursor's current block.
            uint64_t m_blockIndex;
            DAZ::DAZResultType m_resultType;
            uint64_t m_rowLimit;
            uint64_t m_statementHandle;
            bool m_describeOnly;
            bool m_hasRows;
            bool m_started;
            bool m_firstRowConsumed;
            bool m_followingResultsDone;
            bool m_executionHandedOver;
            bool m_closed;
            bool m_closeRequiresCommit;
            /// A server cursor's blocks fetched ahead and not yet taken.
            uint32_t m_blocksAhead;
            bool m_odbc3Types;
            int32_t m_executionNumber;
            ZEVDateStyle m_dateStyle;
        };
    }
}

#endif
