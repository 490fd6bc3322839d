#ifndef KADRO_ODBC_DIAGNOSTICS_DIAGRECORD_H
#define KADRO_ODBC_DIAGNOSTICS_DIAGRECORD_H

#include "Support/DiagState.h"
#include "Support/SQLState.h"
#include "Support/kadro_wstring.h"

#include <cstdint>
#include <thread>

namespace Kadro
{
    namespace ODBC
    {
        /// One status record of a handle's diagnostics. Records are recycled by their manager, so
        /// InitializeRecord sets every field that a reader sees.
        class DiagRecord
        {
        public:
            DiagRecord();

            DiagRecord(DiagRecord const&) = delete;
            DiagRecord& operator=(DiagRecord const&) = delete;

            /// With in_copy the text is copied into the record; without, the record borrows it and
            /// shows whatever it holds later (the manager's cached truncation text, which lives as
            /// long as the manager and so as long as the record).
            void InitializeRecord(int64_t in_rowNumber, int32_t in_columnNumber, Support::DiagState in_diagState,
                                  Support::SQLState const& in_sqlState, int32_t in_nativeError,
                                  Support::kadro_wstring const* in_text, bool in_copy);

            /// Stores the record's rank for the ordering of records (DiagManager::GetSqlStateRank).
            void UpdateRank();

            Support::kadro_wstring const& GetMessage() const { return *m_message; }
            int64_t GetRowNumber() const { return m_rowNumber; }
            int32_t GetColumnNumber() const { return m_columnNumber; }
            Support::DiagState GetDiagState() const { return m_diagState; }
            Support::SQLState const& GetSQLState() const { return m_sqlState; }
            int32_t GetRank() const { return m_rank; }
            int32_t GetNativeError() const { return m_nativeError; }

            /// The thread that posted the record (set by the manager with each posting).
            void SetPoster(std::thread::id in_poster) { m_poster = in_poster; }
            std::thread::id GetPoster() const { return m_poster; }

        private:
            Support::kadro_wstring m_ownedText;
            Support::kadro_wstring const* m_message;
            /// -1: no row; -2: a row that cannot be told.
            int64_t m_rowNumber;
            /// -1: no column.
            int32_t m_columnNumber;
            Support::DiagState m_diagState;
            /// Already in the form that is returned (ODBC 3.x or 2.x).
            Support::SQLState m_sqlState;
            int32_t m_rank;
            int32_t m_nativeError;
            std::thread::id m_poster;
        };
    }
}

#endif
