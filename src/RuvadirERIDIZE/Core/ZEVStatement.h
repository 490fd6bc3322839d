#ifndef KADRO_RUVADIRERIDIZE_CORE_ZEVSTATEMENT_H
#define KADRO_RUVADIRERIDIZE_CORE_ZEVSTATEMENT_H

#include "DAZ/DAZStatement.h"
#include "DAZ/IParameterSetStatusSet.h"
#include "DataEngine/ZEVParameterValue.h"
#include "Support/kadro_wstring.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Kadro
{
    namespace DAZ
    {
        class IParameterSource;
    }

    namespace RuvadirERIDIZE
    {
        class ZEVClient;

        /// A query executor's working vectors for one execution: the values of each set, the
        /// sources of the set being read, the set numbers and the statuses. Only their storage
        /// outlives an execution.
        struct ZEVExecuteScratch
        {
            std::vector<ZEVParameterSet> m_sets;
            std::vector<DAZ::IParameterSource*> m_sources;
            std::vector<uint64_t> m_setNumbers;
            std::vector<DAZ::DAZParamSetStatus> m_setStatuses;
            ZEVBoundLists m_boundLists;
        };

        /// The escape rewrite of the last text a statement prepared: it depends on the text alone,
        /// so a statement that runs the same text again (a loop of SQLExecDirect) reuses it.
        struct ZEVTextRewrite
        {
            bool m_valid = false;
            Support::kadro_wstring m_text;
            std::string m_serverText;
            uint16_t m_numParams = 0;
            bool m_returnValueForm = false;
            /// Read with backslash escapes in '...' (standard_conforming_strings off).
            bool m_backslashEscapes = false;
        };

        /// The driver's statement: the data store interface's statement and its cursor name.
        class ZEVStatement : public DAZ::DAZStatement
        {
        public:
            explicit ZEVStatement(DAZ::IConnection* in_connection);
            ~ZEVStatement() override;

            /// A new data engine, which claims the connection's session for this statement.
            Support::AutoPtr<DAZ::IDataEngine> CreateDataEngine() override;

            void NotifyCursorNameChange(Support::kadro_wstring const& in_cursorName) override;
            Support::kadro_wstring const& GetCursorName() const { return m_cursorName; }
            /// The cursor name in UTF-8, made when the name changes rather than at every preparation.
            std::string const& GetCursorNameUtf8() const { return m_cursorNameUtf8; }

            /// The storage of the statement's last data engine, for its next one (null when none):
            /// the statement makes an engine for every use, one at a time.
            void* TakeEngineStorage();
            /// Keeps in_block for the next engine, or frees it when one is kept already.
            void KeepEngineStorage(void* in_block);

            /// Kept across the statement's data engines, which live for one execution each.
            ZEVTextRewrite& GetLastRewrite() { return m_lastRewrite; }
            /// The same, for the storage of its query executors' working vectors: a statement runs
            /// one execution at a time, and a loop of SQLExecDirect makes an executor each time.
            ZEVExecuteScratch& GetExecuteScratch() { return m_executeScratch; }
            /// SQLCancel from another thread while a function of this statement runs: the data
            /// engine's claims of the session fail with HY008 (a wait for it ends), and a catalog
            /// call's command on the server is cancelled (a query's executor cancels its own).
            void OnCancel() override;
            /// The next function begins: an earlier cancel no longer counts.
            void ClearCancel() override;

            /// The data engine of the statement's current use claims in_client's session with
            /// in_number: from now until DetachEngine a cancel reaches its claims (one that came
            /// earlier in the running function does too).
            void AttachEngine(ZEVClient& in_client, int32_t in_number);
            void DetachEngine(int32_t in_number);

            /// A catalog call is about to send its commands: from now until EndCatalogCall a cancel
            /// reaches them. A cancel that came first raises HY008 instead.
            void BeginCatalogCall();
            void EndCatalogCall();
            /// Whether a cancel came while the current function runs.
            bool IsCancelRequested();

        private:
            void LogEntrance(char const* in_function);

            Support::kadro_wstring m_cursorName;
            std::string m_cursorNameUtf8;
            ZEVTextRewrite m_lastRewrite;
            ZEVExecuteScratch m_executeScratch;
            /// Leaf lock of the cancel fields: OnCancel comes from another thread.
            std::mutex m_cancelMutex;
            bool m_cancelRequested = false;
            /// The session and the execution number of the attached data engine (null when none).
            ZEVClient* m_client = nullptr;
            int32_t m_executionNumber = -1;
            /// A catalog call is under way.
            bool m_inCatalogCall = false;
            void* m_engineStorage = nullptr;
        };
    }
}

#endif
