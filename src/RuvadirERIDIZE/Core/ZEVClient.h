#ifndef KADRO_RUVADIRERIDIZE_CORE_ZEVCLIENT_H
#define KADRO_RUVADIRERIDIZE_CORE_ZEVCLIENT_H

#include "Core/ZEVSettings.h"
#include "DataEngine/ZEVDateStyle.h"
#include "ProtocolClient/PQClient.h"
#include "Support/kadro_wstring.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Kadro
{
    namespace Support
    {
        class ErrorException;
        class ILogger;
        class IWarningListener;
    }

    namespace DAZ
    {
        class DAZColumnMetadata;
    }

    namespace RuvadirERIDIZE
    {
        class ZEVConnection;
        class ZEVError;
        class ZEVResultSet;
        struct ZEVColumnSet;

        /// The server session of one connection: it owns the protocol connection, opened from the
        /// connection's settings record (which outlives it) with client encoding UTF-8.
        class ZEVClient
        {
        public:
            /// Opens the protocol connection. Empty required values raise "ZEVEmptyKeyError"; a
            /// connection that fails raises "ZEVConnectionError" with the server's SQLSTATE.
            /// in_loginTimeout (seconds, 0 for none) bounds the whole connect.
            ZEVClient(ZEVSettings const& in_settings, Support::ILogger* in_logger, ZEVConnection* in_parent,
                      uint32_t in_loginTimeout = 0);
            ~ZEVClient();

            /// Raises "ZEVConnectionDead" unless the protocol connection is open. Several calls per
            /// execution: the test is inline.
            void CheckConnectionStatus() const
            {
                if (CONNECTION_OK != PQstatus(m_conn))
                {
                    RaiseConnectionDead();
                }
            }

            /// True when the connection is bad or its peer has closed (a peek at the socket; nothing
            /// is sent).
            bool IsConnectionDead() const;

            /// The claim number of the connection's own commands (ExecuteTransaction's COMMIT and
            /// ROLLBACK, ExecuteSessionStatement, LearnSessionDefaults, a setting that goes at once):
            /// no statement draws it.
            static constexpr int32_t CONNECTION_NUMBER = INT32_MIN + 1;

            /// The one answer to whether the application's transaction is open: its BEGIN is due
            /// (ExecuteTransaction), or the server's last report (ReadyForQuery) has a transaction
            /// open that is not the driver's own (m_ownTransactionOf), whichever text opened it.
            /// Nothing of it is remembered from what was sent. Any thread.
            bool IsTransactionOpen() const
            {
                if (m_beginDue.load(std::memory_order_acquire) || m_beginOwed.load(std::memory_order_acquire) ||
                    (0 != PQbeginAhead(m_conn)))
                {
                    return true;
                }
                TransactionStatusType const reported = PQreportedTransactionStatus(m_conn);
                return ((TRANS_INTRANS == reported) || (TRANS_INERROR == reported)) &&
                       (-1 == m_ownTransactionOf.load(std::memory_order_acquire));
            }

            /// The transaction status the session's next command meets: the server's
            /// (PQtransactionStatus), but TRANS_INTRANS while the owner's BEGIN is owed or on its way
            /// in the command's flight. For a decision made before a send (whether a refusal left a
            /// transaction to abort); the owner's.
            TransactionStatusType StatusForNextCommand() const
            {
                TransactionStatusType const status = PQtransactionStatus(m_conn);
                return ((TRANS_IDLE == status) &&
                        (m_beginOwed.load(std::memory_order_relaxed) || (0 != PQbeginAhead(m_conn))))
                           ? TRANS_INTRANS
                           : status;
            }

            /// A transaction statement of the application ("BEGIN;", "COMMIT;", "ROLLBACK;"). The
            /// BEGIN is due: it goes at the next claim of a free session by a statement, before that
            /// statement's first command (SendDue). A COMMIT or ROLLBACK is admitted as a command of
            /// the connection (ConnectionAdmission) and sends nothing when the server reports no
            /// transaction open (none began, or the application's own text ended it). A server error
            /// raises "ZEVExecuteError", never passes as success.
            void ExecuteTransaction(std::string const& in_sql);

            /// Runs statements of the driver's own (closing its cursor, ending its transaction) and
            /// reads every answer: a server error raises "ZEVExecuteError". With in_commits the text
            /// ends the driver's transaction with a COMMIT, and a commit that did not commit (the
            /// tag ROLLBACK, an error) raises a class 40 state, as ExecuteTransaction does; no
            /// transaction of the driver's stays open behind it.
            void RunOwnStatements(std::string const& in_sql, bool in_commits, int32_t in_number);

            /// Opens the transaction of in_number's server cursor in autocommit ("begin;"): the
            /// driver's own, marked as in_number's (m_ownTransactionOf), which the cursor's close
            /// commits or a failure rolls back, and which the session never goes back to no statement
            /// with (GiveBack ends one still open).
            void BeginOwnTransaction(int32_t in_number);

            /// Rolls back the transaction the driver opened for in_number's server cursor (the
            /// application runs in autocommit, so nothing else would ever end it); false when a
            /// transaction is still open afterwards (a lost connection, every try cancelled). A
            /// cancel of the statement that met the rollback would fail it and leave the transaction
            /// aborted, every later statement refused with 25P02: so the cancel requests on their way
            /// are answered first, none is sent while it runs, and a rollback failed all the same (by
            /// the query time-out's request, or one whose answer the driver stopped waiting for that
            /// reached the server late) goes again.
            bool RollBackOwnTransaction(int32_t in_number);

            /// Runs a session statement, admitted as a command of the connection (ConnectionAdmission:
            /// it waits for another owner, or is refused with HY014 on the owner's thread); false
            /// (with the text logged at Debug) when the server refuses it.
            bool ExecuteSessionStatement(char const* in_function, std::string const& in_sql);

            /// The settings the driver itself puts on the session.
            enum SessionSetting
            {
                SETTING_APPLICATION_NAME,
                SETTING_READ_ONLY,
                SETTING_ISOLATION,
                SETTING_COUNT
            };

            /// Puts a setting of the driver's own on the session (in_sql sets it; in_function names
            /// it in the log): at once when the session is free, else at the next claim of a free
            /// session, before that statement's first command, so never inside another statement's
            /// transaction. Sent inside a transaction, it is sent again once that has ended (a
            /// rollback undoes it); a reset that undid it makes it due again (NoteReset). A refusal
            /// with in_refusedKey raises that key (ErrorException, HY000, the server's text its
            /// parameter): at once, the setting left as it was, or at the later claim, the setting
            /// still due; without a key the refusal is only logged.
            void PutSetting(SessionSetting in_setting, char const* in_function, std::string const& in_sql,
                            char const* in_refusedKey);

            /// The driver's setting goes: in_sql (the session's own default back) is sent as
            /// PutSetting sends, only when the setting may have reached the session, and a reset
            /// puts nothing back afterwards. Nothing when the driver never put it, unless
            /// in_asked: the application asked for the default, which its own statements may have
            /// moved the session from.
            void DropSetting(SessionSetting in_setting, char const* in_function, std::string const& in_sql,
                             bool in_asked = false);

            // ---- the claim: one statement at a time owns the session ----
            //
            // Its rules are numbered at the head of ZEVClientClaim.cpp, where the code lives.

            /// Returns when in_number owns the session, claiming it (and waiting while another number
            /// owns it) when needed: HY014 ("ZEVConcurrentStatementError"), HY008 or HYT00
            /// ("ZEVSessionWaitTimeout") when the claim may not go on.
            void Claim(int32_t in_number);

            /// The admission of every command and read of a statement: Claim, then the connection
            /// found open ("ZEVConnectionDead").
            void Admit(int32_t in_number);

            /// SQLCancelHandle on the connection: the wait of its command for the session ends with
            /// HY008, as a statement's at its SQLCancel, until ForgetConnectionCancel.
            void CancelConnectionCommand() { CancelClaims(CONNECTION_NUMBER); }
            void ForgetConnectionCancel() { ForgetCancel(CONNECTION_NUMBER); }

            /// in_number's call runs on this thread, which has just claimed the session for it: its
            /// own claims until EndOwnerCall (or the give-back) come from this thread, already
            /// noted as the owner's, and look nothing up. Nothing when in_number does not own the
            /// session.
            void BeginOwnerCall(int32_t in_number);
            void EndOwnerCall(int32_t in_number);

            /// SQLCancel came while in_number's function runs: its claims fail with HY008 (one that
            /// waits ends at once) until ForgetCancel.
            void CancelClaims(int32_t in_number);
            /// in_number's next function begins: its claims go on as usual. Called under the
            /// statement's cancel lock, as CancelClaims is, so no lock is taken when no cancel is
            /// pending for any number.
            void ForgetCancel(int32_t in_number);

            /// What a give-back does with what the server still sends for the execution.
            enum Unread
            {
                /// Everything was read (or the caller has drained it).
                NOTHING_UNREAD,
                /// Read away first (DiscardPendingResults, a failure absorbed), even of a free session.
                DROP_UNREAD
            };

            /// Gives the session back when in_number owns it, whichever thread calls; else nothing.
            /// What the owner set on the session for its execution goes back first, and a transaction
            /// of the driver's own still open is rolled back (EndOwnTransaction).
            void GiveBack(int32_t in_number, Unread in_unread = NOTHING_UNREAD);

            /// -1 when no statement owns the session. No lock: only the owner's own finish moves it
            /// away from the owner's number.
            int32_t GetCurrentExecutionNumber() const
            {
                return static_cast<int32_t>(
                    static_cast<uint32_t>(m_claim.load(std::memory_order_acquire) & CLAIM_NUMBER_MASK));
            }

            /// While in_number owns the session, the server's notices become warnings of
            /// in_listener (null: dropped); the session's owner only, nothing otherwise. When the
            /// session is given back they go to the connection's listener again.
            void ReportNoticesTo(int32_t in_number, Support::IWarningListener* in_listener);

            // ---- executing and reading results ----

            /// Runs a statement without parameters and reads away every result; false when it failed
            /// (a refused claim too), the failure logged where it was raised and absorbed.
            bool RunQuiet(std::string const& in_sql, int32_t in_number);

            /// Sends one statement without parameters and leaves its results pending; a send the
            /// protocol client refuses raises "ZEVExecuteError".
            void SendQuery(std::string const& in_sql, int32_t in_number);

            // ---- a statement through Parse, Describe, Bind and Execute ----
            //
            // The one road of every prepared or bound send: the catalog's statements, the query
            // executor's, a parameter array's insert. Each claims the session for in_number and
            // finds the connection open first. The server's refusal raises "ZEVExecuteError" with
            // its state; what the protocol client refuses to send raises the caller's key.

            /// Text values of one Bind (format 0 where in_formats is null) and, for a text sent with
            /// them, their server types (null: every type left to the server).
            struct BindValues
            {
                int m_count;
                char const* const* m_values;
                int const* m_formats;
                Oid const* m_types;
            };

            /// Sends a Parse of in_sql under in_name, after reading away what an earlier send left,
            /// and waits for its answer: in_count parameters of the types in_types (null: the server
            /// infers each). A refused send, or no answer, raises in_key.
            void ParseStatement(std::string const& in_sql, std::string const& in_name, int in_count,
                                Oid const* in_types, int32_t in_number, char const* in_key);

            /// ParseStatement with a Describe of the statement in the same round trip: the
            /// description is the current result (freed at the next result unless taken). A refused
            /// send, or an answer that is no description, raises in_key.
            pg_result* ParseAndDescribe(std::string const& in_sql, std::string const& in_name, int in_count,
                                        Oid const* in_types, int32_t in_number, char const* in_key);

            /// Sends Bind and Execute of the statement prepared under in_name, after reading away
            /// what an earlier send left; rows stream one by one when the session streams them. The
            /// results are read with GetNextResult; a refused send raises "ZEVExecuteError".
            void SendPrepared(std::string const& in_name, BindValues const& in_values, int32_t in_number);

            /// ParseStatement and SendPrepared in one send: the Parse of in_sql under in_name (its
            /// parameters of in_types, one per value; null: the server infers each), with a Describe
            /// of the statement when in_describe has PQ_DESCRIBE_STATEMENT, then its Bind and Execute;
            /// nothing waits in between. PQ_DESCRIBE_TEXT_FIRST has the text described first as the
            /// server reads it, every type its own choice. Each description asked is a result
            /// (GetNextServerResult) ahead of the execution's. An error answers for the rest of the
            /// send; ParseTaken tells whether the server took the Parse under in_name.
            void SendParsedPrepared(std::string const& in_sql, std::string const& in_name, Oid const* in_types,
                                    int in_describe, BindValues const& in_values, int32_t in_number);

            /// True once the server took the Parse of the last send (its ParseComplete came): the
            /// statement stands under its name, whatever failed after it.
            bool ParseTaken() const { return 0 != PQparseCompleted(m_conn); }

            /// Whether the owner's last send carried the application's BEGIN in its flight, so the
            /// transaction open now holds nothing but what that send did. The owner's.
            bool LastSendBegan() const { return m_sendBegan; }

            /// After a send that carried the application's BEGIN (LastSendBegan) and that the server
            /// refused before anything of it ran: rolls back the transaction it aborted, which held
            /// nothing else. False when the transaction could not be ended (it stays as it is). The
            /// caller owes the BEGIN again (OweBeginAgain) once what it sends outside the transaction
            /// is done, so the next send runs as the refused one would have run fresh.
            bool RollBackBegunSend(int32_t in_number);

            /// The application's BEGIN that RollBackBegunSend took back: owed to in_number's next send
            /// while in_number holds the session, else due at the next claim.
            void OweBeginAgain(int32_t in_number);

            /// SendPrepared for in_sql as the unnamed statement, parsed in the same send; with
            /// in_mayStream false its rows never stream (a cursor's declaration).
            void SendWithValues(std::string const& in_sql, BindValues const& in_values, bool in_mayStream,
                                int32_t in_number);

            /// Prepares a named statement of in_values.size() parameters, their types left to the
            /// server, and has the server describe it. A text the server refuses raises
            /// "ZEVExecuteError" and leaves nothing pending.
            void Prepare(std::string const& in_sql, std::vector<std::string> const& in_values,
                         std::string const& in_name, int32_t in_number);

            /// Sends the execution of a statement prepared under in_name with the values as text
            /// parameters; its results are read with GetNextResult.
            void ExecutePrepared(std::vector<std::string> const& in_values, std::string const& in_name,
                                 int32_t in_number);

            /// The next pending result as a result set (the caller owns it), or null when there is
            /// none; an error result raises "ZEVExecuteError" with the server's SQLSTATE. A spare of
            /// the same kind (io_spare, when given) serves as the result set.
            ZEVResultSet* GetNextResult(int32_t in_number, std::unique_ptr<ZEVResultSet>* io_spare = nullptr);

            /// The next pending result as the session's current result (freed at the next one), or
            /// null when there is none; an error result raises "ZEVExecuteError". For a caller that
            /// needs the rows only, not a result set around them.
            pg_result* GetNextServerResult(int32_t in_number);

            /// Single-row streaming: true with io_row set to the next row's result; false with null
            /// at the end of the stream, or unchanged when no result is left. Any other answer of
            /// the server raises "ZEVExecuteError".
            bool MoveToNextRow(pg_result*& io_row, int32_t in_number);

            /// Adds the row count of the next result to in_target.
            void AddNextResultRowCount(ZEVResultSet* in_target, int32_t in_number);

            /// Reads and frees every pending result unless another number owns the session; false
            /// when one of them was an error.
            bool DiscardPendingResults(int32_t in_number);

            /// Reads the rest of the command whose result the caller has taken, up to the point
            /// where the next command can be sent; an error among it raises "ZEVExecuteError".
            void EndCommand(int32_t in_number);

            // ---- a fetch sent ahead (a server cursor's next block) ----
            //
            // Its answer belongs to the cursor alone. Any other command of the session (a
            // transaction statement, a send, a read of results, a discard) first reads that answer
            // and keeps it for the cursor, so nothing else can take or drop the cursor's block.

            /// Sends the fetches (in_count statements in one text); their answers are taken one by
            /// one with TakeAhead or dropped with DropAhead.
            void SendAhead(std::string const& in_sql, uint32_t in_count, int32_t in_number);

            /// The next answer of the fetches sent ahead as the session's current result (freed at
            /// the next one), or null; a failed fetch raises "ZEVExecuteError".
            pg_result* TakeAhead(int32_t in_number);

            /// Drops the answers of the fetches sent ahead, waiting for a fetch that still runs;
            /// false when one of them failed.
            bool DropAhead(int32_t in_number);

            /// The current result (the session frees it at the next result).
            pg_result* GetCurrentResult() const { return m_currentResult; }

            /// Hands the current result over to the caller, who frees it with PQclear.
            pg_result* TakeCurrentResult()
            {
                pg_result* const result = m_currentResult;
                m_currentResult = nullptr;
                return result;
            }

            /// Raises "ZEVExecuteError" when the current result is an error.
            void CheckForErrorResult();

            /// Asks the server to cancel the running command, whichever statement's it is; no lock,
            /// any thread. For the owner's own thread (its query time-out).
            void Cancel();

            /// Cancel, only while in_number owns the session: an execution that has given the
            /// session back (its rows read from memory) must not cancel another statement's command.
            /// Until the server has answered the request (it signals the backend first, and a signal
            /// that finds the backend waiting for a command does nothing), the session passes to no
            /// other statement and the connection sends none of its own commands.
            void CancelExecution(int32_t in_number);

            /// Bounds each wait for the server (SQL_ATTR_CONNECTION_TIMEOUT, seconds, 0 none): one
            /// that runs out ends the connection and its command fails with HYT01. A statement's
            /// answer is not such a wait: only its query time-out bounds it, and this limit only once
            /// that has passed. Sends, cancel requests and the connection's own commands
            /// (transactions, session statements) keep the limit.
            void SetWaitLimit(uint32_t in_seconds);

            /// The query time-out of in_number's execution (seconds, 0 none), counted from in_from
            /// (the start of the call it bounds): it bounds the wait for the session, and when it
            /// passes while in_number owns the session the server is asked to cancel the statement
            /// and its error reads HYT00. 0 removes it.
            void SetQueryTimeout(uint64_t in_seconds, int32_t in_number,
                                 std::chrono::steady_clock::time_point in_from = std::chrono::steady_clock::now());

            pg_conn* GetPGConn() { return m_conn; }
            ZEVConnection* GetParentConnection() { return m_parent; }

            bool IsODBC3() const { return m_settings.m_isODBC3; }
            Support::kadro_wstring const& GetApplicationName() const { return m_settings.m_applicationName; }

            int32_t GetDbmsFlavor() const;

            /// The fraction digits of the session's currency (lc_monetary), read once by
            /// LearnSessionDefaults; 2, PostgreSQL's own default, until then or when it cannot be read.
            int16_t GetMoneyFractionDigits() const { return m_moneyFractionDigits; }

            /// Asks the server, in one round trip, how it prints one unit of money (the digits after
            /// the first run of digits are the currency's fraction digits: "$1.00": 2, "BD 1.000":
            /// 3, "$1": 0) and the session's default isolation level (GetServerIsolation).
            void LearnSessionDefaults();
            /// The session's default_transaction_isolation as LearnSessionDefaults read it ("read
            /// committed", "serializable", ...); empty when it could not be read.
            std::string const& GetServerIsolation() const { return m_serverIsolation; }
            Support::kadro_wstring GetDatabase() const;
            Support::kadro_wstring GetHost() const;
            /// "AA.BB.CCCC" (ODBC's form) from the server's numeric version.
            Support::kadro_wstring GetDatabaseVersion() const;

            /// The server's extended protocol version; 0 when it reported none.
            int32_t GetExtendedProtocolVersion() const;

            std::string const& GetCacheSize() const { return m_cacheSize; }
            void SetCacheSize(std::string const& in_size) { m_cacheSize = in_size; }
            /// The server cursor's name: the statement's, or "SQL_CUR" and the execution number
            /// of the preparation when the statement named none (made only when a cursor needs it).
            std::string GetCursorName() const;
            /// Claims the session for in_number, then names its server cursor (an empty name: the
            /// one made up from in_number).
            void SetCursorName(std::string const& in_name, int32_t in_number);
            bool GetDeclareFetch() const { return m_declareFetch; }

            /// The server reads a backslash in '...' as an escape (its standard_conforming_strings is
            /// off), as it last said: every reading of a statement text follows it. Any thread.
            bool BackslashEscapes() const { return m_backslashEscapes.load(std::memory_order_acquire); }
            /// The DateStyle the server last reported, which the dates and timestamps it sends from
            /// then on are written in. Any thread.
            ZEVDateStyle GetDateStyle() const
            {
                return ZEVDateStyle::FromCode(m_dateStyle.load(std::memory_order_acquire));
            }
            /// Claims the session for in_number first (the data engine's first call does so).
            void SetDeclareFetch(bool in_on, int32_t in_number);
            /// SetCursorName and SetDeclareFetch with one claim.
            void SetCursor(std::string const& in_name, bool in_declareFetch, int32_t in_number);
            /// The row limit of the owner's results; none (0) whenever the session is given back.
            uint64_t GetMaxRows() const { return m_maxRows; }
            /// The session's owner only (ZEVExecutionSettings sets it once claimed).
            void SetMaxRows(uint64_t in_maxRows) { m_maxRows = in_maxRows; }
            ZEVSettings const& GetSettings() const { return m_settings; }

            /// While an execution holds every result whole (several parameter sets, a batch with
            /// values): results are neither streamed row by row nor read through a server cursor,
            /// and each result set keeps its server result, as with UseMultipleStatements. The
            /// session's owner only; off again whenever the session is given back.
            void SetHoldResults(bool in_hold) { m_holdResults = in_hold; }
            /// Results stream row by row (SingleRowMode, unless held whole).
            bool StreamsRows() const { return m_settings.m_singleRowMode && !m_holdResults; }
            /// Every result of an execution is read when it runs, and each result set keeps its
            /// server result: every mode but a single-row stream and a server cursor, and any mode
            /// while held whole. Such an execution is done with the server once its last result is
            /// in, so it gives the session back then, while its rows are still being read.
            bool HoldsResults() const
            {
                return m_holdResults || m_settings.m_useMultipleStatements ||
                       (!m_settings.m_singleRowMode && !m_declareFetch);
            }
            Support::ILogger* GetLogger() const { return m_logger; }

            std::set<std::string> GetPreparedStatements() const;
            /// Records that in_name was prepared with the text in_sql (now: ParsedAt()).
            void AddPreparedStatement(std::string const& in_name, std::string const& in_sql);
            /// Closes the statement prepared under in_name, which no other execution uses: the Close
            /// goes ahead of the next command the session sends (StartSend), whoever's, in its round
            /// trip; during a disconnect not at all (the session's end closes it). Never waits for the
            /// session, never raises.
            void CloseStatement(std::string const& in_name);
            /// A disconnect goes ahead: the statements deleted next close nothing one by one.
            void SetEnding() { m_ending.store(true, std::memory_order_release); }
            /// For a call of this thread about to wait for the ODBC connection's lock: HY014 while a
            /// statement whose result this thread used last owns the session and a claim waits for
            /// it (ZEVClientClaim.cpp, rule 4). The lock's holder may be that claim, which only this
            /// thread's reading or closing ends; the call would be refused so once it got the lock.
            void RefuseWaitBehindOwnResult();
            /// For a call that needs no answer from the server and finds the ODBC connection's lock
            /// held by in_holder: true when in_holder waits for the session (a claim parked in
            /// ClaimSlowly). The call then runs beside it, and every parked claim stays parked, its
            /// wait's end or refusal included, until EndGuestCall (rule 23): the holder changes
            /// nothing the call reads meanwhile. With in_besideAnswer, true also while in_holder sleeps
            /// on the socket for its command's answer (OnAnswerWait): it then reads nothing that has
            /// arrived until EndGuestCall. The caller asks so only of a holder that holds no lock the
            /// call takes.
            bool BeginGuestCall(std::thread::id in_holder, bool in_besideAnswer);
            void EndGuestCall();
            /// Prepares in_sql under in_name (as Prepare does) unless the session already holds it
            /// (one parsed before the application's last reset is closed and prepared again).
            /// A name held with another text is refused ("ZEVPreparedTextMismatch", HY000) rather
            /// than run: a name never stands for two texts.
            void PrepareOnce(std::string const& in_sql, std::vector<std::string> const& in_values,
                             std::string const& in_name, int32_t in_number);

            // ---- statements an execution prepares for itself (a parameter array's insert) ----
            //
            // Kept for the session by their text and parameter types (the key), so that a text the
            // application runs again is parsed once: at most MAX_KEPT_STATEMENTS, the one used
            // longest ago making room.

            static constexpr std::size_t MAX_KEPT_STATEMENTS = 4;

            /// The name of the statement kept under in_key (now the most recently used), or false.
            /// One parsed before the application's last reset is closed and forgotten (false).
            bool FindKeptStatement(std::string const& in_key, std::string& out_name);
            /// Keeps in_name under in_key; the name of the statement that made room (for the caller
            /// to close on the server), or empty.
            std::string KeepStatement(std::string const& in_key, std::string const& in_name);

            // ---- what the session still holds of the statements it keeps ----
            //
            // Every road that keeps a statement prepared (the query executor's own, a parameter
            // array's insert, the catalog's) runs it through RunKeptStatement
            // (Core/ZEVKeptStatement.h), which decides with these what a refusal means.

            /// True when in_refusal, the error the execution of a kept statement just raised, is the
            /// server's refusal of its Bind saying it no longer holds it as it was parsed: gone
            /// (26000: deallocated, the session reset) or stale (0A000: DDL changed the result type
            /// its plan has). The same codes raised after the BindComplete come from the statement's
            /// own work (a procedure's RAISE, a feature the server lacks), which may have run: never.
            bool RefusesAsNoLongerHeld(Support::ErrorException const& in_refusal) const;

            /// Raises a kept statement's refusal met inside a transaction (RefusesAsNoLongerHeld)
            /// with its SQLSTATE and the server's text, and what the application must do: roll the
            /// transaction back, after which the statement is parsed again and runs.
            [[noreturn]] static void RaiseRefusedInTransaction(Support::ErrorException const& in_refusal);

            /// Forgets the statement prepared under in_name, whichever road kept it: the server
            /// refused it (in_refusal) as gone or stale. It is closed (nothing when it is gone; a
            /// stale one still stands), so the name may be parsed again at once. A statement gone
            /// behind the driver's back (26000: a reset the driver did not run, as a connection
            /// pooler's DISCARD ALL) counts as a reset of every statement the session keeps.
            void ForgetStatement(std::string const& in_name, Support::ErrorException const& in_refusal);

            /// The mark of a statement parsed now: StillHolds tells later whether the application
            /// has reset the session's statements since.
            uint64_t ParsedAt() const { return m_resets.load(std::memory_order_relaxed); }
            /// False when the application ran DEALLOCATE or DISCARD ALL through the driver after the
            /// statement marked in_parsedAt was parsed: it may be gone, and is parsed again (its
            /// name closed first) before it runs.
            bool StillHolds(uint64_t in_parsedAt) const
            {
                return in_parsedAt == m_resets.load(std::memory_order_relaxed);
            }

            /// Copies cached attributes of a table's column into io_column (nothing fills the cache).
            void UpdateColumnMetadata(uint32_t in_tableOid, int in_columnNumber, DAZ::DAZColumnMetadata& io_column);

            static Support::kadro_wstring ConnStatusTypeToString(ConnStatusType in_status);

            /// The column set kept from the last result set, when no result set uses it any more,
            /// or when a description of execution in_number (a statement described before it runs)
            /// holds it, else null. It is then the caller's to share; in_describing: the caller is
            /// such a description.
            std::shared_ptr<ZEVColumnSet> ReusableColumnSet(int32_t in_number, bool in_describing);
            /// Keeps in_set for the next result set of the same row description; in_describing:
            /// made for a description of execution in_number.
            void KeepColumnSet(std::shared_ptr<ZEVColumnSet> const& in_set, int32_t in_number, bool in_describing);
            /// Stops keeping in_set (its holder is about to change it).
            void ForgetColumnSet(ZEVColumnSet const* in_set);

        private:
            ZEVClient(ZEVClient const&) = delete;
            ZEVClient& operator=(ZEVClient const&) = delete;

            /// A setting of the driver's own: its text, when it was last put, and what is due of it.
            struct Setting
            {
                /// Empty while the driver keeps nothing of it on the session.
                std::string m_sql;
                char const* m_function = nullptr;
                char const* m_refusedKey = nullptr;
                uint64_t m_version = 0;
                /// To be sent at the next claim of a free session.
                bool m_pending = false;
                /// Sent inside a transaction that may not have ended: sent again once outside.
                bool m_inTransaction = false;
                /// A reset undoes it, so one puts it back; false for a drop, which only undoes.
                bool m_restores = false;
                /// May have reached the session, so a drop must undo it there.
                bool m_sent = false;
            };
            /// ResetTargets' bits besides the settings' own (1 << SessionSetting).
            static constexpr uint32_t RESET_SEEN = 1u << 30;
            static constexpr uint32_t RESET_ALL = 1u << 31;
            /// ResetTargets' settings the text itself sets after a reset that undid them, shifted by
            /// this: the application's own, which its SET's answer leaves in place.
            static constexpr int OWN_AFTER_RESET_SHIFT = 8;

            /// CheckConnectionStatus's failure: raises "ZEVConnectionDead" with the connection's state.
            [[noreturn]] void RaiseConnectionDead() const;

            void Connect(uint32_t in_loginTimeout);

            /// The query time-out's hook: runs on the waiting thread, lets nothing out.
            static void OnQueryDeadline(void* in_client);
            /// The protocol client's report of a parameter: keeps standard_conforming_strings, and
            /// a driver's setting the report shows back at the session's default is due again.
            static void OnParameterStatus(void* in_client, char const* in_name, char const* in_value);
            /// The protocol client's word that the reading thread sleeps for an answer (in_waiting 1)
            /// or woke (0): woken, it waits for the calls beside it to end (rule 23).
            static void OnAnswerWait(void* in_client, int in_waiting);
            /// The defaults of the reported parameters of the driver's settings, as the start-up
            /// reported them (before the driver put its own).
            void KeepReportedDefaults();
            typedef std::chrono::steady_clock::time_point Deadline;
            /// Sets the protocol connection's deadline (null: none); the session's owner only.
            void ArmQueryDeadline(Deadline const* in_deadline);
            /// Waits until no cancel request is on its way: a command of the connection's own, which
            /// claims nothing, must not meet a cancel meant for a statement.
            void AwaitCancels();
            /// Raises the error that ends a claim of in_number that may not go on (the execution
            /// mutex held): cancelled, or past its query time-out.
            [[noreturn]] void RaiseEndedClaim(int32_t in_number) const;
            /// A claim that takes the execution mutex: the session is taken, or something asks for
            /// the slow road (CLAIM_SLOW).
            void ClaimSlowly(int32_t in_number);
            /// After in_number's claim without the mutex: its query time-out's deadline armed, the
            /// claim logged.
            void OnClaimed(int32_t in_number);
            /// Arms in_number's query time-out's deadline, if it has one (the execution mutex held).
            void ArmClaimedDeadline(int32_t in_number);
            void LogClaim(int32_t in_number) const;
            /// Holds a free session for in_number without arming anything (a drain); false when
            /// another number holds it.
            bool HoldFree(int32_t in_number);
            /// The number a drain holds a free session with when its caller names none.
            static constexpr int32_t DRAIN_NUMBER = INT32_MIN;
            /// The one end of a transaction of the driver's own (m_ownTransactionOf): in_number takes
            /// it over and rolls it back (RollBackOwnTransaction) when it is still open (every
            /// rollback try met a cancel, a cursor's result went without its close); one that stays
            /// open stays marked as in_number's, tried again at the next give-back or fresh claim.
            void EndOwnTransaction(int32_t in_number);

            /// What the claim of a free session sends before anything else (rules 20 to 22): a
            /// leftover transaction of the driver's own ended (or the claim refused), then the
            /// settings due, then the application's BEGIN. A failure gives the session back and
            /// raises. Nothing to do is a few tests.
            void StartClaim(int32_t in_number)
            {
                if (m_due.load(std::memory_order_acquire) || (-1 != m_ownTransactionOf.load(std::memory_order_acquire)))
                {
                    SendDue(in_number);
                }
            }
            void SendDue(int32_t in_number);
            /// The settings due (m_sessionSettings), when the session is outside a transaction or in the
            /// application's, sent as in_number's; a refusal with a key raises it.
            void SendSettings(int32_t in_number);
            /// The application's BEGIN, when it is due and in_number is a statement's, owed to the
            /// owner's first command (m_beginOwed); a command of the connection's own begins nothing.
            void SendBegin(int32_t in_number);
            /// Sends the BEGIN owed: ahead of the extended send that follows, in its flight
            /// (in_ahead, PQputBegin), else alone as a command of its own. A refusal leaves it due
            /// and raises "ZEVExecuteError".
            void PayOwedBegin(int32_t in_number, bool in_ahead);
            /// Recomputes m_due (m_dueLock held).
            void UpdateDue();
            /// Puts in_next (a setting or its drop) in place of in_setting's and sends it as
            /// PutSetting says.
            void ReplaceSetting(SessionSetting in_setting, Setting const& in_next);
            /// The settings of in_which (bits 1 << SessionSetting) that a reset undid: each the driver
            /// keeps on the session is due again.
            void NoteReset(uint32_t in_which);
            /// The settings of in_which whose parameter the application set to a value of its own
            /// after a reset: none of them is put back.
            void NoteOwnValue(uint32_t in_which);
            /// What the RESET statements a text the session sends runs reset (RESET_*; ZEVResetNames
            /// reads them with the statement lexer), for the command tag "RESET" or "DO" its answer
            /// brings; 0 for a text without one. A RESET only inside a constant or a comment is none.
            static uint32_t ResetTargets(std::string const& in_sql, bool in_backslashEscapes);
            /// ResetTargets of the text of the prepared statement in_name, executed by its name: 0
            /// (every setting, for a "RESET") when the session holds none of that name, and at once
            /// when no prepared text held a RESET.
            uint32_t NamedResetTargets(std::string const& in_name) const;
            /// Claims a free session for in_number without waiting (and sends what is due); false
            /// when another number holds it or a claim waits.
            bool ClaimIfFree(int32_t in_number);
            /// Runs a session statement on the session in_number holds (RunOwnCommand); false (logged at
            /// Debug) when it failed.
            bool RunSessionText(int32_t in_number, char const* in_function, std::string const& in_sql);

            /// The admission of a command of the connection's own (rule 19): it claims the session
            /// under CONNECTION_NUMBER, waiting or refused as a statement's claim, and gives it back
            /// when it goes; an application's COMMIT or ROLLBACK from the thread that last used the
            /// owner, in the application's transaction, runs within the owner's claim instead.
            class ConnectionAdmission
            {
            public:
                ConnectionAdmission(ZEVClient& io_client, bool in_endsApplicationTransaction);
                ~ConnectionAdmission();
                ConnectionAdmission(ConnectionAdmission const&) = delete;
                ConnectionAdmission& operator=(ConnectionAdmission const&) = delete;
                /// The number the command runs under: CONNECTION_NUMBER, or the owner's.
                int32_t Number() const { return m_number; }

            private:
                ZEVClient& m_client;
                int32_t m_number;
                bool m_claimed;
            };
            /// Gives back, when it goes, the session HoldFree held (m_held).
            struct FreeHold
            {
                ZEVClient& m_client;
                int32_t m_number;
                bool m_held;
                ~FreeHold()
                {
                    if (m_held)
                    {
                        m_client.Release(m_number);
                    }
                }
            };
            /// Writes a Close of each statement CloseStatement left for later ahead of the command the
            /// caller sends next (the session the caller's).
            void PutLaterCloses();

            /// What a send does before its messages (StartSend) with what the server still sends.
            enum SendKind
            {
                /// A statement's simple query: the fetches sent ahead are parked for their cursor
                /// and the current result freed; a result still unread refuses the send (the
                /// protocol client's "another command is already in progress").
                SEND_QUERY,
                /// A statement's Parse, Bind or both: whatever an earlier send left is read away.
                SEND_EXTENDED,
                /// A command of the connection's own or of the claim's start (RunOwnCommand): the
                /// fetches sent ahead are parked, the current result is left as it is (within an
                /// owner's claim it may be the row the owner reads), and cancel requests on their way
                /// are answered first (rule 15).
                SEND_OWN
            };
            /// The one start of every send (ZEVClientClaim.cpp, rules 2, 13 and 15): Admit, what
            /// the server still sends dealt with as in_kind says, the closes left for later written
            /// ahead of the send's messages, and what the RESET statements of in_text reset noted
            /// (m_resetTargets; null: a statement run by name, which may reset anything).
            void StartSend(int32_t in_number, SendKind in_kind, std::string const* in_text);
            /// After a statement's send: in_sent 0 (refused by the protocol client) raises in_key;
            /// with in_mayStream its rows stream one by one when the session streams them.
            void EndSend(int in_sent, char const* in_key, bool in_mayStream);
            /// Runs in_sql as a command of the connection's own or of the claim's start (SEND_OWN), its
            /// answer bounded by the connection time-out (ZEVConnectionCommand); the caller frees
            /// the result.
            pg_result* RunOwnCommand(int32_t in_number, std::string const& in_sql);
            /// StartSend, then Parse (and Describe when in_describe) and Sync; a refused send raises
            /// in_key.
            void SendParse(std::string const& in_sql, std::string const& in_name, int in_count, Oid const* in_types,
                           bool in_describe, int32_t in_number, char const* in_key);
            /// Gives the session in_number holds back: the owner's settings first, then the claim.
            void Release(int32_t in_number);
            /// Sets or clears CLAIM_SLOW from what is pending (the execution mutex held).
            void UpdateSlow();

            /// Makes in_result the current result, freeing the previous one.
            void SetCurrentResult(pg_result* in_result);
            /// Admit, the fetches sent ahead parked, then the next pending result as the current one.
            pg_result* ReadNext(int32_t in_number);
            /// Bind and Execute: of in_sql (parsed as the unnamed statement) when it is not null, else
            /// of the statement prepared under in_name.
            void SendBound(std::string const* in_sql, std::string const& in_name, BindValues const& in_values,
                           bool in_mayStream, int32_t in_number);
            ZEVResultSet* WrapCurrentResult(int32_t in_number, std::unique_ptr<ZEVResultSet>* io_spare = nullptr);
            void LogServerError(char const* in_function, Support::kadro_wstring const& in_detail);

            /// in_result's command tag tells that the application reset the session's prepared
            /// statements: "DEALLOCATE ALL" and "DISCARD ALL" leave none, "DEALLOCATE" (a name the
            /// tag does not give) may have taken any; or its settings: after "DISCARD ALL" the
            /// driver's own are due again, after "RESET" those the text reset (m_resetTargets).
            /// Several calls per result read: the test whether the result is a command's is inline.
            void NoteCommand(pg_result const* in_result)
            {
                if ((nullptr != in_result) && (RESULT_COMMAND_DONE == PQresultStatus(in_result)))
                {
                    NoteCommandTag(PQcmdStatus(in_result));
                }
            }
            void NoteCommandTag(char const* in_tag);

            /// Reads the answers of the fetches sent ahead and keeps them for the cursor.
            void ParkAhead();
            void ClearParked();

            std::string m_cursorName;
            /// Names the cursor while m_cursorName is empty.
            int32_t m_cursorNumber = -1;
            std::string m_cacheSize;
            ZEVSettings const& m_settings;
            Support::ILogger* m_logger;
            ZEVConnection* m_parent;
            pg_conn* m_conn;
            pg_result* m_currentResult;
            uint64_t m_maxRows;
            int32_t m_dbmsFlavor;
            int16_t m_moneyFractionDigits = 2;
            bool m_declareFetch;
            bool m_holdResults;
            /// Answers of the fetches sent ahead still on the wire.
            uint32_t m_aheadOnWire;
            /// Answers read by another command first, kept for the cursor; a failure ends them.
            std::deque<pg_result*> m_parked;
            std::unique_ptr<ZEVError> m_parkedError;
            std::map<uint32_t, std::map<int, DAZ::DAZColumnMetadata*>> m_tableColumns;
            /// A statement the session holds prepared: its text and when it was parsed (ParsedAt).
            struct Prepared
            {
                std::string m_text;
                uint64_t m_parsedAt;
                /// What a RESET in the text puts back (ResetTargets), read once when it is added.
                uint32_t m_resetTargets;
            };
            /// The session's prepared statements by name.
            std::map<std::string, Prepared> m_preparedStatements;
            /// Statements to close ahead of the next command (CloseStatement).
            std::vector<std::string> m_closeLater;
            std::atomic<bool> m_closesPending{false};
            /// Set once a disconnect goes ahead: the session's end closes every prepared statement.
            std::atomic<bool> m_ending{false};
            /// Kept statements, the most recently used first: key, name and when it was parsed.
            struct Kept
            {
                std::string m_key;
                std::string m_name;
                uint64_t m_parsedAt;
            };
            std::list<Kept> m_keptStatements;
            /// The resets of the session's statements the application ran through the driver.
            std::atomic<uint64_t> m_resets{0};
            mutable std::mutex m_preparedLock;
            /// The column set of the last result set made: the next result of the same row
            /// description takes it instead of building its own.
            std::shared_ptr<ZEVColumnSet> m_keptColumns;
            /// The execution whose description made or last took m_keptColumns (-1: none): while
            /// the set is in use, its users are all of that execution.
            int32_t m_describedColumnsNumber = -1;
            std::mutex m_keptColumnsLock;

            // The claim word: the owner's number in the low 32 bits (all ones when the session is
            // free) and CLAIM_SLOW (ZEVClientClaim.cpp, rules 3 and 16). The claim acquires what the
            // previous owner's give-back released.
            static constexpr uint64_t CLAIM_NUMBER_MASK = 0xFFFFFFFFull;
            static constexpr uint64_t CLAIM_SLOW = 1ull << 32;
            static constexpr uint64_t CLAIM_FREE = CLAIM_NUMBER_MASK;
            std::atomic<uint64_t> m_claim;
            /// The number (never reused) of the thread that last used the owner on the session (0
            /// while it is free): a claim from it would wait for itself.
            std::atomic<uint64_t> m_ownerThread;
            /// The owner whose call (BeginOwnerCall) runs on the thread m_ownerThread numbers; -1
            /// when none. Cleared before the session is given back.
            std::atomic<int32_t> m_ownerInCall{-1};
            std::mutex m_executionMutex;
            std::condition_variable m_executionFree;
            /// Under the execution mutex: the claims waiting, the numbers whose function a cancel came
            /// to (their claims fail), the cancel requests on their way to the server.
            uint32_t m_waiters = 0;
            /// Under m_executionMutex: the threads whose claims wait (ClaimSlowly), and the calls
            /// running beside them (BeginGuestCall), which keep them parked.
            std::multiset<std::thread::id> m_waitingThreads;
            uint32_t m_guests = 0;
            /// Taken alone: the thread sleeping for its command's answer, and the calls running beside
            /// it (BeginGuestCall), which it waits for once woken.
            std::mutex m_answerWaitLock;
            std::condition_variable m_answerGuestsGone;
            std::thread::id m_answerWaiter;
            std::multiset<std::thread::id> m_answerGuests;
            std::set<int32_t> m_cancelledClaims;
            uint32_t m_cancelsUnderWay = 0;
            /// The driver's rollback of its own transaction runs: a cancel would fail it, so none goes.
            bool m_ownRollback = false;
            /// The number whose transaction of the driver's own may still be open, -1 for none:
            /// marked by BeginOwnTransaction, cleared by EndOwnTransaction alone (rule 18).
            std::atomic<int32_t> m_ownTransactionOf{-1};
            /// Under m_dueLock (taken alone): the settings, and the application's BEGIN due (changed
            /// under the lock, read without it by IsTransactionOpen).
            std::mutex m_dueLock;
            Setting m_sessionSettings[SETTING_COUNT];
            std::atomic<bool> m_beginDue{false};
            /// The owner's claim took the BEGIN due (SendBegin) and its first command has yet to send
            /// it (PayOwedBegin); given back unsent, it is due again. The owner's; read by any thread.
            std::atomic<bool> m_beginOwed{false};
            /// The owner's last send carried the application's BEGIN in its flight (LastSendBegan).
            bool m_sendBegan = false;
            /// The reported parameter of each setting at the session's default (KeepReportedDefaults);
            /// written before the report hook is set, read only afterwards.
            std::string m_reportedDefaults[SETTING_COUNT];
            /// What the RESET statements of the last text sent reset (ResetTargets); the owner's.
            uint32_t m_resetTargets = 0;
            /// A text the session holds prepared held a RESET (AddPreparedStatement), so an execution
            /// by name looks its text up (NamedResetTargets).
            std::atomic<bool> m_namedResets{false};
            /// The session's default isolation level as the connect read it (LearnSessionDefaults).
            std::string m_serverIsolation;
            /// Something is due at the next claim of a free session (a setting, the BEGIN).
            std::atomic<bool> m_due{false};
            /// The query time-outs' deadlines of the executions, under the execution mutex; their
            /// count is read without it, so a claim takes no lock while no execution is timed.
            std::map<int32_t, Deadline> m_queryTimeouts;
            std::atomic<std::size_t> m_timedExecutions{0};
            /// The owner's: its deadline is the protocol client's, its notices go to its listener.
            bool m_deadlineArmed = false;
            bool m_noticesRedirected = false;
            /// The server's standard_conforming_strings is off; written on the thread that reads.
            std::atomic<bool> m_backslashEscapes{false};
            /// ZEVDateStyle::Code of the server's DateStyle; written on the thread that reads.
            std::atomic<uint8_t> m_dateStyle{0};
        };
    }
}

#endif
