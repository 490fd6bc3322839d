#ifndef KADRO_ODBC_DIAGNOSTICS_DIAGMANAGER_H
#define KADRO_ODBC_DIAGNOSTICS_DIAGMANAGER_H

#include "CInterface/ODBCExports.h"
#include "Diagnostics/DiagHeader.h"
#include "Diagnostics/DiagRecord.h"
#include "Support/CriticalSection.h"
#include "Support/ForwardingWarningListener.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        class IMessageSource;
    }

    namespace ODBC
    {
        class DataWarningOrError;
        class IParameterSetMapper;

        /// The diagnostics of one ODBC handle: the header and status records that SQLGetDiagField
        /// and SQLGetDiagRec read, and the listener through which every layer posts to the handle.
        ///
        /// A record's SQLSTATE is fixed when it is posted: the ODBC 3.x SQLSTATE of its diagnostic
        /// state, or its ODBC 2.x pair while the handle's ODBC version is 2; a SQLSTATE given
        /// explicitly is never converted, nor is that of a truncation warning. Records are read in
        /// row order, the most severe first within a row; they are sorted when a record field is
        /// read after a posting.
        ///
        /// Every posting, read and clear runs under one recursive lock, taken inside any handle
        /// lock. The error and warning flags and the ODBC version are read without it, and the
        /// parameter-set mapper is registered without it.
        class DiagManager : public Support::ForwardingWarningListener
        {
        public:
            /// One truncated cell of a bulk fetch.
            struct CellCoordinate
            {
                int64_t m_row;
                uint16_t m_column;
            };

            /// Records not in use; each record lives until the manager is destroyed.
            class DiagRecordPool
            {
            public:
                typedef std::vector<std::unique_ptr<DiagRecord>> RecordVector;

                /// Hands out a record, appended to io_inUse; allocates only when the pool is empty.
                void Acquire(RecordVector& io_inUse);

                /// Takes a record back.
                void Release(std::unique_ptr<DiagRecord> in_record);

                /// Takes back every record of io_records and empties it.
                void ReleaseAll(RecordVector& io_records);

                size_t Size() const { return m_records.size(); }

            private:
                RecordVector m_records;
            };

            /// Starts in the driver locale, with the ODBC version 3.80, nothing posted.
            DiagManager(Support::IMessageSource& in_messageSource, Support::kadro_wstring const& in_serverName,
                        Support::kadro_wstring const& in_connectionName);
            ~DiagManager() override;

            DiagManager(DiagManager const&) = delete;
            DiagManager& operator=(DiagManager const&) = delete;

            // Settings.

            /// 2, 3 or 380 (SQL_OV_ODBC2, SQL_OV_ODBC3, SQL_OV_ODBC3_80); anything else is refused
            /// with HY024 and changes nothing. Later postings use it; earlier records keep theirs.
            void SetODBCVersion(uint32_t in_version);
            bool IsAtLeastODBCVersion(uint32_t in_version) const;
            /// The version set last (2, 3 or 380), for handles that copy it.
            uint32_t GetODBCVersion() const { return m_odbcVersion; }

            std::string const& GetLocale() const override { return m_locale; }
            /// A new locale makes the cached truncation text reload at the next truncation warning.
            void SetLocale(std::string const& in_locale) override;
            Support::IMessageSource& GetMessageSource() const { return m_messageSource; }

            /// While registered, row numbers of postings are mapped to the application's rows. One
            /// mapper at a time. Neither takes the lock, unless a posting on another thread is
            /// using the mapper as it is unregistered: that one is waited for.
            void RegisterParameterSetMapper(IParameterSetMapper const& in_mapper);
            void UnregisterParameterSetMapper(IParameterSetMapper const& in_mapper);

            // Postings: the thirteen calls of IWarningListener arrive at Forward.

            /// An error record for an error, else a warning record.
            void PostDataWarningOrError(DataWarningOrError& in_exception);

            /// One 01004 record per cell, all sharing the cached truncation text.
            void PostTruncationWarnings(CellCoordinate const* in_truncatedCells, size_t in_count);

            // State read by the handle functions.

            bool HasWarning() const { return m_warningPosted; }
            bool HasError() const { return m_errorPosted; }

            /// Whether a record has the SQLSTATE that the given ODBC 3.x one reports under the
            /// current ODBC version.
            bool HasRecordWithODBC3xState(Support::SQLState const& in_odbc3xState);

            /// The truncation text, loaded first when it is not cached. Callers hold the lock.
            Support::kadro_wstring const& GetCachedTruncationWarning();

            // Header.

            /// What OnNewResult takes from a data store result: the kind of statement executed,
            /// its row count when known, and whether it gave a row count (0) or a result set (1).
            void OnNewResultInfo(int16_t in_functionCode, Support::kadro_wstring const& in_function,
                                 bool in_isRowCountKnown, uint64_t in_rowCount, int in_resultType);

            /// The execution produced no result: the header goes back to its start values.
            void OnNoResult();

            /// At the start of every handle function: after a call that posted anything, the
            /// records return to the pool and the header resets; after one that posted nothing,
            /// nothing changes (no lock, no call: a posting that races this is taken as posted after it).
            void Clear()
            {
                if (m_errorPosted.load(std::memory_order_acquire) || m_warningPosted.load(std::memory_order_acquire))
                {
                    ClearPosted();
                }
            }

            /// Gives back the records that threads other than in_kept posted (calls that ran beside
            /// in_kept's function, which ends last), the posted flags read again from the rest.
            void DropRecordsOfOtherThreads(std::thread::id in_kept);

            // Reading.

            /// Header fields ignore the record number; any other identifier answers SQL_ERROR for
            /// a record number of 0 or less and SQL_NO_DATA beyond the records. String lengths in
            /// bytes. Failures answer SQL_ERROR and are never posted.
            SQLRETURN SQLGetDiagFieldW(SQLSMALLINT in_recNumber, SQLSMALLINT in_diagIdentifier, SQLPOINTER out_value,
                                       SQLSMALLINT in_bufferLength, SQLSMALLINT* out_stringLength);

            /// Message length in characters of the driver manager's wide encoding; the SQLSTATE
            /// buffer holds 6 of them.
            SQLRETURN SQLGetDiagRecW(SQLSMALLINT in_recNumber, void* out_sqlState, SQLINTEGER* out_nativeError,
                                     void* out_messageText, SQLSMALLINT in_bufferLength, SQLSMALLINT* out_textLength);

            /// One field; numbers as the C types of ODBC, strings through GetStringField. The
            /// record number of a record field must address a record (an internal check).
            void GetField(SQLSMALLINT in_recNumber, SQLSMALLINT in_diagIdentifier, SQLSMALLINT in_bufferLength,
                          bool in_lengthsInBytes, SQLPOINTER out_value, bool& out_truncated,
                          SQLSMALLINT* out_stringLength);

            /// Under unixODBC with lengths in characters the text is cut at 511 characters; when
            /// the buffer had room for 512 or more, that cut is reported as a whole text of 512.
            void GetStringField(Support::kadro_wstring const& in_text, SQLSMALLINT in_bufferLength,
                                bool in_lengthsInBytes, SQLPOINTER out_value, bool& out_truncated,
                                SQLSMALLINT* out_stringLength) const;

            // Record order.

            /// Warnings of ISO classes 1, class 02 100, other records 200 or 250 (transaction
            /// states), plus 1 unless ODBC defines the state.
            static int32_t GetSqlStateRank(DiagRecord const& in_record);

            /// Lower rows first (unknown -2, then none -1, then 1, 2 ...), higher ranks first.
            static bool RecordCompare(DiagRecord const* in_left, DiagRecord const* in_right);

        protected:
            /// A SQLSTATE given is used as it stands, a diagnostic state is mapped (MapState); an
            /// error is posted as its ErrorException, whose text is loaded now. The ODBC layer's
            /// truncation warning (a diagnostic state, parameters) ignores the parameters and
            /// shares one cached text.
            void Forward(Support::WarningPost const& in_post) override;

        private:
            /// Clear's work once something was posted: under the lock, records back to the pool.
            void ClearPosted();
            /// An error record from the exception, its text loaded in the manager's locale.
            void PostErrorRecord(Support::ErrorException& in_error);
            void PostPreformatted(Support::WarningPost const& in_post);
            void PostKeyedWarning(Support::WarningPost const& in_post);
            /// A warning made from an exception posts as the preformatted or keyed warning it holds.
            void PostExceptionWarning(Support::WarningPost const& in_post);
            Support::SQLState SQLStateOf(Support::WarningPost const& in_post) const;

            /// The common posting step; the caller holds the lock and sets the posted flag.
            void PostDiagnostic(int64_t in_row, int32_t in_column, Support::DiagState in_diagState,
                                Support::SQLState const& in_sqlState, int32_t in_nativeError,
                                Support::kadro_wstring const* in_text, bool in_copy);

            /// The ODBC 3.x SQLSTATE of the state, or its 2.x pair under ODBC 2.
            Support::SQLState MapState(Support::DiagState in_state) const;

            void LoadWarning(Support::DiagState in_diagState, Support::SQLState const& in_sqlState, int in_componentId,
                             Support::kadro_wstring const& in_key,
                             std::vector<Support::kadro_wstring> const* in_parameters, int64_t in_row,
                             int32_t in_column);

            void SortRecords();

            DiagHeader m_header;
            Support::kadro_wstring const m_serverName;
            Support::kadro_wstring const m_connectionName;
            Support::SQLState const m_truncationState;
            std::string m_locale;
            Support::CriticalSection m_criticalSection;
            DiagRecordPool m_recordPool;
            DiagRecordPool::RecordVector m_records;
            Support::IMessageSource& m_messageSource;
            /// Registered and unregistered without the lock; read by postings under it.
            std::atomic<IParameterSetMapper const*> m_parameterSetMapper;
            /// Postings between counting themselves and being done with the mapper they read.
            std::atomic<uint32_t> m_mapperUsers{0};
            Support::kadro_wstring m_cachedTruncationText;
            int32_t m_cachedTruncationNativeError;
            bool m_isTruncationTextCached;
            std::atomic<bool> m_errorPosted;
            std::atomic<bool> m_warningPosted;
            bool m_areRecordsSorted;
            std::atomic<uint32_t> m_odbcVersion;
        };
    }
}

#endif
