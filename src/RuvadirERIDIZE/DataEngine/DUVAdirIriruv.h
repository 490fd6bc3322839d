#ifndef KADRO_RUVADIRERIDIZE_DATAENGINE_DUVADIRIRIRUV_H
#define KADRO_RUVADIRERIDIZE_DATAENGINE_DUVADIRIRIRUV_H

#include "DAZ/DAZDataEngine.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace Kadro
{
    namespace DAZ
    {
        class IStatement;
    }

    namespace RuvadirERIDIZE
    {
        class ZEVClient;
        class ZEVStatement;

        /// The most parameters one statement can carry: the protocol's Bind counts them in a
        /// signed 16-bit number.
        constexpr uint64_t MAX_BOUND_PARAMETERS = 32767;

        /// Refuses (54000, "ZEVTooManyParameters") a statement of more parameters than the protocol
        /// carries, before anything is sent.
        void CheckParameterCount(uint64_t in_count);

        /// The length in UTF-8 of a statement text, counted from its UTF-16 code units without
        /// converting it.
        uint64_t Utf8LengthOf(Support::kadro_wstring const& in_text);

        /// Refuses (54000, "ZEVStatementTooLong") a statement text of in_utf8Length bytes whose
        /// message would be longer than the server takes, before it is rewritten or sent: the
        /// simple query's message (its length word, the text and its terminating zero) is the
        /// shortest any road sends it in.
        void CheckStatementTextLength(uint64_t in_utf8Length);

        /// The driver's data engine for one use of a statement: it draws the statement's execution
        /// number and holds the session for it from construction to destruction. It prepares
        /// statement texts into query executors and answers the catalog functions: a query on the
        /// warehouse's system views where one answers (prepared once per session and shape, its
        /// arguments bound as parameters), else the catalog framework with the driver's rows (type
        /// information) or none.
        class DUVAdirIriruv : public DAZ::DAZDataEngine
        {
        public:
            /// Claims the session: waits while another statement holds it (a wait that the
            /// statement's cancel and query time-out end), and raises "ZEVConcurrentStatementError"
            /// when the statement that holds it was last used on this thread. An engine serves one
            /// call (a preparation, a direct execution, a catalog call): its query time-out counts
            /// from the engine's making.
            explicit DUVAdirIriruv(ZEVStatement* in_statement);
            /// Discards what is still pending and releases the session.
            ~DUVAdirIriruv() override;

            /// An engine's storage is its statement's: kept when the engine goes, for the
            /// statement's next one (the statement outlives its engines).
            static void* operator new(std::size_t in_size, ZEVStatement& io_statement);
            static void operator delete(void* in_engine, ZEVStatement& io_statement) noexcept;
            static void operator delete(void* in_engine) noexcept;

            /// The session's row limit is the statement's maximum rows during the call and 0 after
            /// it, whichever way it ends; a call that fails gives the session back.
            DAZ::IResult* MakeNewMetadataResult(DAZ::DAZMetadataTableID in_tableID,
                                                std::vector<Support::Variant> const& in_restrictions,
                                                Support::kadro_wstring const& in_escapeChar,
                                                Support::kadro_wstring const& in_identifierQuoteChar,
                                                bool in_filterAsIdentifier) override;
            Support::AutoPtr<DAZ::IQueryExecutor> Prepare(Support::kadro_wstring const& in_sql) override;
            void SetDirectExecute() override;
            using DAZ::DAZDataEngine::MakeNewMetadataTable;
            /// Type information: the driver's type rows; anything else: no rows.
            DAZ::DAZMetadataSource* MakeNewMetadataTable(DAZ::DAZMetadataTableID in_tableID,
                                                         DAZ::DAZMetadataRestrictionMap& in_restrictions,
                                                         Support::kadro_wstring const& in_escapeChar,
                                                         Support::kadro_wstring const& in_identifierQuoteChar,
                                                         bool in_filterAsIdentifier) override;

            ZEVClient& GetClient() const { return *m_client; }
            int32_t GetExecutionNumber() const { return m_executionNumber; }
            bool IsDirectExecute() const { return m_directExecute; }

        private:
            /// The catalog call's work: the query on the system views, or the framework's answer.
            DAZ::IResult* QueryCatalog(DAZ::DAZMetadataTableID in_tableID,
                                       std::vector<Support::Variant> const& in_restrictions,
                                       Support::kadro_wstring const& in_escapeChar,
                                       Support::kadro_wstring const& in_identifierQuoteChar,
                                       bool in_filterAsIdentifier);
            /// Whether an external schema matches the schema pattern (SQLTables and SQLColumns);
            /// a failing probe answers false.
            bool ProbeExternalSchema(Support::kadro_wstring const& in_schema);

            ZEVStatement* m_statement;
            ZEVClient* m_client;
            int32_t m_executionNumber;
            bool m_directExecute;
            /// The session may hold something of this execution that no query executor drained.
            bool m_drainAtEnd = false;
            /// When the call that made the engine began.
            std::chrono::steady_clock::time_point m_callStart;
        };
    }
}

#endif
