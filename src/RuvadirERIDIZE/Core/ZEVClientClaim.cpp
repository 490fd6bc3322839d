// The claim of the session: one statement at a time owns the connection's server session, and every command the
// driver sends starts through it, the connection's own included. The rules, one a line (ZEVClient.h,
// src/RuvadirERIDIZE/README.md and ARCHITECTURE.md point here):
//
//  1. The owner is an execution number (a statement's data engine, or CONNECTION_NUMBER for a command of the
//     connection's own), never a thread; -1 claims nothing.
//  2. Every send, whoever's, starts in StartSend, and every read of a statement in Admit (Claim, then the connection
//     found open); a drain holds (13). StartSend admits, deals with what the server still sends by the send's kind,
//     writes the held closes (13) and notes what the text's RESETs reset (21). The kinds: a statement's simple query
//     (SEND_QUERY) parks the fetches sent ahead (anything else unread refuses it); a statement's Parse or Bind
//     (SEND_EXTENDED) reads away what an earlier send left; a command of the connection's own (19) or of the claim's
//     start (20), RunOwnCommand (SEND_OWN), parks the fetches, awaits the cancels (15) and leaves the current result.
//  3. The owner's own Claim takes no lock; a claim of a free session nobody waits for is one compare-and-swap.
//  4. A Claim that finds another owner waits, unless it comes from the thread that last used the owner: HY014.
//     That thread's call waiting for the ODBC connection's lock while a claim waits is refused so too
//     (RefuseWaitBehindOwnResult): the lock's holder may be the claim waiting for this thread.
//  5. With EnforceSingleStatement every Claim while another number owns the session is refused: HY014.
//  6. The wait is the waiting statement's: its SQLCancel ends it (HY008), its query time-out too (HYT00); the
//     connection's command's wait ends at SQLCancelHandle on the connection (HY008).
//  7. A Claim of a number whose function was cancelled (CancelClaims) fails with HY008 until ForgetCancel.
//  8. A disconnect never ends a wait: SQLDisconnect answers HY010 while the waiting call is under way.
//  9. The claim is no scoped lock: it lasts from the first send until the results are read or closed.
// 10. GiveBack releases the session only when the number owns it, from whichever thread calls.
// 11. Every road that gives the session back reads first what the server still sends (GiveBack DROP_UNREAD).
// 12. The owner's settings (row limit, results held, deadline, notices) are set once admitted, reset at GiveBack.
// 13. A drain of a free session holds it under its own number (HoldFree), so no claim sends meanwhile. A Close
//     claims nothing: it waits in the session, and StartSend writes it ahead of the next send of every kind, of any
//     owner; only while no command is under way (PQputClose), so while an owner's rows are unread (a COMMIT within
//     its claim) it waits for the send after.
// 14. A cancel request goes only while its number owns the session (CancelExecution), and never while the driver
//     rolls back its own transaction (RollBackOwnTransaction).
// 15. Until a cancel request is answered the session passes to nobody, and no command of the connection's own goes
//     (SEND_OWN: the claim's start and a command within an owner's claim await it too).
// 16. CLAIM_SLOW is set while a claim waits or a cancel is under way or pending; then every change takes the mutex.
// 17. Lock order: a statement's or connection's cancel lock, then m_executionMutex; the other ZEVClient locks
//     (m_preparedLock, m_keptColumnsLock, m_dueLock) are taken alone, never with another lock (the protocol
//     client's report of a parameter takes m_dueLock on the thread that reads, holding no ZEVClient lock).
// 18. The driver's own transaction (a server cursor's in autocommit) has one mark, m_ownTransactionOf: the number
//     whose BeginOwnTransaction opened it; EndOwnTransaction, whose rollback is RollBackOwnTransaction, is its
//     one end. The session goes back to no statement with it open: GiveBack ends it.
// 19. A command of the connection's own (the application's COMMIT and ROLLBACK, a session statement, the money
//     look-up) claims the session under CONNECTION_NUMBER by rules 2 to 8 and gives it back when done
//     (ConnectionAdmission), so it never runs inside another statement's transaction. Only the application's
//     COMMIT or ROLLBACK from the thread that last used the owner, while the application's transaction is open,
//     runs within the owner's claim: it ends the transaction the owner's result lives in, and what it leaves of
//     that result is what SQL_CURSOR_COMMIT_BEHAVIOR and SQL_CURSOR_ROLLBACK_BEHAVIOR answer.
// 20. The claim of a free session (StartClaim) first ends a transaction of the driver's own left open (or fails,
//     the session given back), then sends what is due (SEND_OWN), before the owner's first command: the driver's
//     settings (PutSetting), then the application's BEGIN, owed to the owner's first command (m_beginOwed): an
//     extended send carries it in its flight (PQputBegin), anything else sends it alone first, and a give-back
//     without a send leaves it due. So the BEGIN goes in the name of the statement it is for, waiting, cancelled and
//     timed out as that statement's claim is; a claim under CONNECTION_NUMBER sends no BEGIN.
// 21. A setting of the driver's own (application name, read-only mode, isolation level) goes at once when the
//     session is free, else at the next claim of a free session, never later and never lost: one sent inside a
//     transaction is sent again once outside (a rollback undoes a SET), and a reset makes due again what it undid
//     (ZEVClientSettings.cpp: DISCARD ALL and RESET ALL all of them, RESET x only x, a server's report of a
//     parameter back at its default that parameter's setting).
// 22. Whether the application's transaction is open is what the server reported at the end of the last command
//     (PQreportedTransactionStatus), never what the driver sent, read by IsTransactionOpen alone: the ODBC layer
//     asks it before its begin (so after the application's own COMMIT, ROLLBACK or END the next statement's BEGIN
//     is due again), and the connection's COMMIT or ROLLBACK sends nothing while the server reports none.
// 23. A connection function that needs no answer from the server (SQLGetInfo, SQLGetConnectAttr, SQLNativeSql,
//     SQLGetFunctions) never waits behind a claim that waits for the session holding the ODBC connection's lock:
//     it runs beside it (BeginGuestCall), and every parked claim stays parked until it ends, so the holder moves
//     nothing the call reads. A guest never waits for the session, so the claims' wait for it is short. So too
//     beside a statement's call sleeping on the socket for its command's answer (OnAnswerWait, told by the
//     protocol client around the sleep alone): woken, the holder reads nothing that arrived until the guests end.

#include "Core/ZEVAutoNotificationProcessor.h"
#include "Core/ZEVClient.h"
#include "Core/ZEVConnection.h"
#include "Core/ZEVError.h"
#include "DAZ/DAZException.h"
#include "DAZ/DAZStmtPropertyKey.h"
#include "Product/ZEVProductUtils.h"
#include "Support/ErrorException.h"
#include "Support/ILogger.h"
#include "Support/KadroThrow.h"
#include "Tools/KadroTrace.h"

#include <algorithm>
#include <pthread.h>

namespace Kadro
{
    namespace RuvadirERIDIZE
    {
        using namespace Kadro::Support;

        namespace
        {
            char const NAMESPACE_NAME[] = "Kadro::RuvadirERIDIZE";
            char const CLASS_NAME[] = "ZEVClient";
        }

        namespace
        {
            /// The calling thread's number, never given to another thread of the process (a thread
            /// id is: a thread started after one ended may get the ended one's). Kept in a thread
            /// key rather than a thread_local: the driver is loaded at run time, so its thread_local
            /// storage is allocated at a thread's first use, and LeakSanitizer's scan at exit
            /// crashed reading that of a thread which claimed the session meanwhile.
            uint64_t ThisThreadNumber()
            {
                static std::atomic<uint64_t> s_next{1};
                static pthread_key_t const s_key = []
                {
                    pthread_key_t key{};
                    return (0 == pthread_key_create(&key, nullptr)) ? key : pthread_key_t(~pthread_key_t(0));
                }();
                if (pthread_key_t(~pthread_key_t(0)) == s_key)
                {
                    thread_local uint64_t const number = s_next.fetch_add(1, std::memory_order_relaxed);
                    return number;
                }
                uintptr_t number = reinterpret_cast<uintptr_t>(pthread_getspecific(s_key));
                if (0 == number)
                {
                    number = static_cast<uintptr_t>(s_next.fetch_add(1, std::memory_order_relaxed));
                    pthread_setspecific(s_key, reinterpret_cast<void*>(number));
                }
                return number;
            }
        }

        void ZEVClient::Claim(int32_t in_number)
        {
            if (-1 == in_number)
            {
                return;
            }
            uint64_t word = m_claim.load(std::memory_order_acquire);
            if ((word & CLAIM_NUMBER_MASK) == static_cast<uint32_t>(in_number))
            {
                if (m_ownerInCall.load(std::memory_order_relaxed) == in_number)
                {
                    // From the thread that claimed for the owner's call under way.
                    return;
                }
                // The owner's own call, maybe from another thread than its claim: a statement
                // handed to another thread takes the judgement of later claims with it.
                uint64_t const self = ThisThreadNumber();
                if (m_ownerThread.load(std::memory_order_relaxed) != self)
                {
                    m_ownerThread.store(self, std::memory_order_relaxed);
                }
                return;
            }
            if ((CLAIM_FREE == word) &&
                m_claim.compare_exchange_strong(word, static_cast<uint32_t>(in_number), std::memory_order_acquire,
                                                std::memory_order_relaxed))
            {
                m_ownerThread.store(ThisThreadNumber(), std::memory_order_relaxed);
                OnClaimed(in_number);
                StartClaim(in_number);
                return;
            }
            ClaimSlowly(in_number);
        }

        bool ZEVClient::ClaimIfFree(int32_t in_number)
        {
            uint64_t word = CLAIM_FREE;
            if (!m_claim.compare_exchange_strong(word, static_cast<uint32_t>(in_number), std::memory_order_acquire,
                                                 std::memory_order_relaxed))
            {
                return false;
            }
            m_ownerThread.store(ThisThreadNumber(), std::memory_order_relaxed);
            OnClaimed(in_number);
            StartClaim(in_number);
            return true;
        }

        void ZEVClient::BeginOwnerCall(int32_t in_number)
        {
            if ((-1 != in_number) && (GetCurrentExecutionNumber() == in_number))
            {
                m_ownerInCall.store(in_number, std::memory_order_relaxed);
            }
        }

        void ZEVClient::EndOwnerCall(int32_t in_number)
        {
            // Another owner's mark stays; a mark lost to a race only costs a look-up.
            if (m_ownerInCall.load(std::memory_order_relaxed) == in_number)
            {
                m_ownerInCall.store(-1, std::memory_order_relaxed);
            }
        }

        void ZEVClient::ClaimSlowly(int32_t in_number)
        {
            uint64_t const self = ThisThreadNumber();
            std::unique_lock<std::mutex> lock(m_executionMutex);
            if (0 != m_cancelledClaims.count(in_number))
            {
                RaiseEndedClaim(in_number);
            }
            int32_t const current = GetCurrentExecutionNumber();
            if (current == in_number)
            {
                return;
            }
            if (-1 != current)
            {
                // A free session is claimed as usual; only another owner is refused at once. The
                // statement this thread used last owns the session: only this thread would give it
                // back, so the wait would never end.
                if (m_settings.m_enforceSingleStatement || (m_ownerThread.load(std::memory_order_relaxed) == self))
                {
                    KDTHROW(ErrorException(DIAG_HY014, ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                                           kadro_wstring("ZEVConcurrentStatementError")));
                }
                KD_TRACE(3,
                         "Current execution number: %i. New execution number %i will wait for current execution to "
                         "finish.",
                         current, in_number);
                if ((nullptr != m_logger) && (m_logger->GetLogLevel() >= LOG_DEBUG))
                {
                    m_logger->LogDebug(NAMESPACE_NAME, CLASS_NAME, "Claim",
                                       "Current execution number: %i. New execution number %i will wait for current "
                                       "execution to finish.",
                                       current, in_number);
                }
            }
            Deadline deadline = Deadline::max();
            auto const timeout = m_queryTimeouts.find(in_number);
            if (m_queryTimeouts.end() != timeout)
            {
                deadline = timeout->second;
            }
            // Counted as a waiter until the claim ends, however: the slow road stays taken meanwhile,
            // so every give-back comes through the mutex and wakes it.
            struct Waiting
            {
                ZEVClient& m_client;
                explicit Waiting(ZEVClient& io_client) : m_client(io_client)
                {
                    ++m_client.m_waiters;
                    m_client.UpdateSlow();
                }
                ~Waiting()
                {
                    --m_client.m_waiters;
                    m_client.UpdateSlow();
                }
                Waiting(Waiting const&) = delete;
                Waiting& operator=(Waiting const&) = delete;
            };
            {
                Waiting const waiting(*this);
                m_waitingThreads.insert(std::this_thread::get_id());
                auto const free = [this] { return (-1 == GetCurrentExecutionNumber()) && (0 == m_cancelsUnderWay); };
                // The wait ends when the session is free, or at a cancel or the query time-out,
                // whichever comes first.
                auto const done = [&] { return free() || (0 != m_cancelledClaims.count(in_number)); };
                for (;;)
                {
                    if (Deadline::max() == deadline)
                    {
                        m_executionFree.wait(lock, done);
                    }
                    else
                    {
                        m_executionFree.wait_until(lock, deadline, done);
                    }
                    // However the wait ended, nothing moves while a call runs beside it (rule 23);
                    // another claim may have taken the session meanwhile.
                    m_executionFree.wait(lock, [this] { return 0 == m_guests; });
                    if (done() || ((Deadline::max() != deadline) && (std::chrono::steady_clock::now() >= deadline)))
                    {
                        break;
                    }
                }
                m_waitingThreads.erase(m_waitingThreads.find(std::this_thread::get_id()));
                if (!free() || (0 != m_cancelledClaims.count(in_number)))
                {
                    RaiseEndedClaim(in_number);
                }
                // The slow road is taken, so nothing changes the word outside the mutex.
                m_claim.store(static_cast<uint32_t>(in_number) | CLAIM_SLOW, std::memory_order_relaxed);
            }
            m_ownerThread.store(self, std::memory_order_relaxed);
            ArmClaimedDeadline(in_number);
            lock.unlock();
            LogClaim(in_number);
            StartClaim(in_number);
        }

        void ZEVClient::RefuseWaitBehindOwnResult()
        {
            // Nobody waits unless the slow road is taken: one load answers the common case.
            if (0 == (m_claim.load(std::memory_order_acquire) & CLAIM_SLOW))
            {
                return;
            }
            std::lock_guard<std::mutex> lock(m_executionMutex);
            int32_t const owner = GetCurrentExecutionNumber();
            if ((-1 == owner) || (CONNECTION_NUMBER == owner) || (0 == m_waiters) ||
                (m_ownerThread.load(std::memory_order_relaxed) != ThisThreadNumber()))
            {
                return;
            }
            KDTHROW(ErrorException(DIAG_HY014, ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                                   kadro_wstring("ZEVConcurrentStatementError")));
        }

        bool ZEVClient::BeginGuestCall(std::thread::id in_holder, bool in_besideAnswer)
        {
            // No claim waits unless the slow road is taken: one load answers the common case.
            if (0 != (m_claim.load(std::memory_order_acquire) & CLAIM_SLOW))
            {
                std::lock_guard<std::mutex> lock(m_executionMutex);
                if (0 != m_waitingThreads.count(in_holder))
                {
                    ++m_guests;
                    return true;
                }
            }
            if (!in_besideAnswer)
            {
                return false;
            }
            std::lock_guard<std::mutex> lock(m_answerWaitLock);
            if (m_answerWaiter != in_holder)
            {
                return false;
            }
            m_answerGuests.insert(std::this_thread::get_id());
            return true;
        }

        void ZEVClient::OnAnswerWait(void* in_client, int in_waiting)
        {
            ZEVClient& client = *static_cast<ZEVClient*>(in_client);
            std::unique_lock<std::mutex> lock(client.m_answerWaitLock);
            if (0 != in_waiting)
            {
                client.m_answerWaiter = std::this_thread::get_id();
                return;
            }
            // Nothing that arrived is read, so nothing the guests read moves, until they end.
            client.m_answerWaiter = std::thread::id();
            client.m_answerGuestsGone.wait(lock, [&client] { return client.m_answerGuests.empty(); });
        }

        void ZEVClient::EndGuestCall()
        {
            {
                std::lock_guard<std::mutex> lock(m_answerWaitLock);
                auto const guest = m_answerGuests.find(std::this_thread::get_id());
                if (m_answerGuests.end() != guest)
                {
                    m_answerGuests.erase(guest);
                    if (m_answerGuests.empty())
                    {
                        m_answerGuestsGone.notify_all();
                    }
                    return;
                }
            }
            {
                std::lock_guard<std::mutex> lock(m_executionMutex);
                --m_guests;
            }
            m_executionFree.notify_all();
        }

        void ZEVClient::ArmClaimedDeadline(int32_t in_number)
        {
            auto const timeout = m_queryTimeouts.find(in_number);
            if (m_queryTimeouts.end() != timeout)
            {
                ArmQueryDeadline(&timeout->second);
            }
        }

        void ZEVClient::OnClaimed(int32_t in_number)
        {
            if (0 != m_timedExecutions.load(std::memory_order_acquire))
            {
                std::lock_guard<std::mutex> lock(m_executionMutex);
                ArmClaimedDeadline(in_number);
            }
            LogClaim(in_number);
        }

        void ZEVClient::LogClaim(int32_t in_number) const
        {
            KD_TRACE(3, "Updated current execution number to: %i", in_number);
            if ((nullptr != m_logger) && (m_logger->GetLogLevel() >= LOG_DEBUG))
            {
                m_logger->LogDebug(NAMESPACE_NAME, CLASS_NAME, "Claim", "Updated current execution number to: %i",
                                   in_number);
            }
        }

        void ZEVClient::UpdateSlow()
        {
            bool const slow = (0 != m_waiters) || (0 != m_cancelsUnderWay) || !m_cancelledClaims.empty();
            if (slow)
            {
                m_claim.fetch_or(CLAIM_SLOW, std::memory_order_acq_rel);
            }
            else
            {
                m_claim.fetch_and(~CLAIM_SLOW, std::memory_order_acq_rel);
            }
        }

        bool ZEVClient::HoldFree(int32_t in_number)
        {
            uint64_t word = CLAIM_FREE;
            if (m_claim.compare_exchange_strong(word, static_cast<uint32_t>(in_number), std::memory_order_acquire,
                                                std::memory_order_acquire))
            {
                return true;
            }
            if ((0 == (word & CLAIM_SLOW)) || ((word & CLAIM_NUMBER_MASK) != CLAIM_NUMBER_MASK))
            {
                return false;
            }
            std::lock_guard<std::mutex> lock(m_executionMutex);
            word = m_claim.load(std::memory_order_acquire);
            if ((word & CLAIM_NUMBER_MASK) != CLAIM_NUMBER_MASK)
            {
                return false;
            }
            // Waiters see the session taken and wait on; the give-back wakes them.
            m_claim.store(static_cast<uint32_t>(in_number) | (word & CLAIM_SLOW), std::memory_order_relaxed);
            return true;
        }

        void ZEVClient::Release(int32_t in_number)
        {
            // The next owner starts from the session's defaults, set before it can claim.
            if (m_deadlineArmed)
            {
                ArmQueryDeadline(nullptr);
            }
            if (m_noticesRedirected)
            {
                m_noticesRedirected = false;
                PQsetNoticeProcessor(m_conn, &AutoNotificationProcessor::PostLibPQWarning,
                                     (nullptr == m_parent) ? nullptr : m_parent->GetConnectionIWarningListener());
            }
            m_maxRows = 0;
            m_holdResults = false;
            m_ownerInCall.store(-1, std::memory_order_relaxed);
            m_ownerThread.store(0, std::memory_order_relaxed);
            uint64_t held = static_cast<uint32_t>(in_number);
            if (m_claim.compare_exchange_strong(held, CLAIM_FREE, std::memory_order_release, std::memory_order_relaxed))
            {
                return;
            }
            // Someone waits, or a cancel is on its way: the change goes through the mutex, so the
            // waiter cannot miss the wake-up between its test and its wait.
            {
                std::lock_guard<std::mutex> lock(m_executionMutex);
                m_claim.store(CLAIM_FREE | (m_claim.load(std::memory_order_relaxed) & CLAIM_SLOW),
                              std::memory_order_release);
            }
            m_executionFree.notify_all();
        }

        void ZEVClient::RaiseEndedClaim(int32_t in_number) const
        {
            KD_TRACE(2, "Execution number %i does not get the session: cancelled or timed out", in_number);
            if (0 != m_cancelledClaims.count(in_number))
            {
                KDTHROW(DAZ::OperationCanceledException(ODBC_ERROR, kadro_wstring("OperationCanceled")));
            }
            KDTHROW(ErrorException(DIAG_HYT00, ZEVProductUtils::DRIVER_MESSAGES_COMPONENT,
                                   kadro_wstring("ZEVSessionWaitTimeout")));
        }

        void ZEVClient::CancelClaims(int32_t in_number)
        {
            {
                std::lock_guard<std::mutex> lock(m_executionMutex);
                m_cancelledClaims.insert(in_number);
                UpdateSlow();
            }
            m_executionFree.notify_all();
        }

        void ZEVClient::ForgetCancel(int32_t in_number)
        {
            // A cancelled claim keeps the slow road taken; without it there is nothing to forget.
            if (0 == (m_claim.load(std::memory_order_acquire) & CLAIM_SLOW))
            {
                return;
            }
            std::lock_guard<std::mutex> lock(m_executionMutex);
            m_cancelledClaims.erase(in_number);
            UpdateSlow();
        }

        void ZEVClient::AwaitCancels()
        {
            // A cancel request on its way keeps the slow road taken.
            if (0 == (m_claim.load(std::memory_order_acquire) & CLAIM_SLOW))
            {
                return;
            }
            std::unique_lock<std::mutex> lock(m_executionMutex);
            m_executionFree.wait(lock, [this] { return 0 == m_cancelsUnderWay; });
        }

        bool ZEVClient::RollBackOwnTransaction(int32_t in_number)
        {
            {
                std::lock_guard<std::mutex> lock(m_executionMutex);
                m_ownRollback = true;
            }
            struct Done
            {
                ZEVClient& m_client;
                ~Done()
                {
                    std::lock_guard<std::mutex> lock(m_client.m_executionMutex);
                    m_client.m_ownRollback = false;
                }
            } const done{*this};
            // Each failed try had its cancel: the requests on their way, the query time-out's one
            // request, and one answered before that reached the server late.
            for (int attempt = 0; attempt < 3; ++attempt)
            {
                AwaitCancels();
                RunQuiet("rollback;", in_number);
                if ((CONNECTION_OK != PQstatus(m_conn)) || (TRANS_IDLE == PQtransactionStatus(m_conn)))
                {
                    break;
                }
            }
            return (CONNECTION_OK == PQstatus(m_conn)) && (TRANS_IDLE == PQtransactionStatus(m_conn));
        }

        void ZEVClient::EndOwnTransaction(int32_t in_number)
        {
            // in_number takes the transaction over: a leftover of an earlier statement is its to end,
            // and its rollback's own commands see no leftover.
            m_ownTransactionOf.store(in_number, std::memory_order_release);
            auto const open = [this]
            { return (CONNECTION_OK == PQstatus(m_conn)) && (TRANS_IDLE != PQtransactionStatus(m_conn)); };
            try
            {
                if (open())
                {
                    RollBackOwnTransaction(in_number);
                }
            }
            catch (...)
            {
                // Called on every road that ends a statement, destructors among them; the next
                // give-back or fresh claim tries again.
            }
            m_ownTransactionOf.store(open() ? in_number : -1, std::memory_order_release);
        }

        void ZEVClient::SendDue(int32_t in_number)
        {
            try
            {
                if (-1 != m_ownTransactionOf.load(std::memory_order_acquire))
                {
                    // Left open by an earlier statement: never the new owner's, nor the application's.
                    EndOwnTransaction(in_number);
                    if (-1 != m_ownTransactionOf.load(std::memory_order_acquire))
                    {
                        CheckConnectionStatus();
                        ZEVError(m_conn, false).Raise("ZEVExecuteError");
                    }
                }
                if (m_due.load(std::memory_order_acquire))
                {
                    SendSettings(in_number);
                    SendBegin(in_number);
                }
            }
            catch (...)
            {
                // The claim did not start: the statement fails as if refused, and the session is free.
                GiveBack(in_number);
                throw;
            }
        }

        ZEVClient::ConnectionAdmission::ConnectionAdmission(ZEVClient& io_client, bool in_endsApplicationTransaction) :
            m_client(io_client), m_number(CONNECTION_NUMBER), m_claimed(false)
        {
            // The application's COMMIT or ROLLBACK from the owner's own thread ends the transaction
            // the owner's result lives in: it runs within the owner's claim, and what it leaves of that
            // result is what SQL_CURSOR_COMMIT_BEHAVIOR and SQL_CURSOR_ROLLBACK_BEHAVIOR answer.
            int32_t const owner = m_client.GetCurrentExecutionNumber();
            if (in_endsApplicationTransaction && (-1 != owner) && (CONNECTION_NUMBER != owner) &&
                m_client.IsTransactionOpen() &&
                (m_client.m_ownerThread.load(std::memory_order_relaxed) == ThisThreadNumber()))
            {
                m_client.Admit(owner);
                m_number = owner;
                return;
            }
            m_client.Claim(CONNECTION_NUMBER);
            try
            {
                m_client.CheckConnectionStatus();
            }
            catch (...)
            {
                m_client.GiveBack(CONNECTION_NUMBER);
                throw;
            }
            m_claimed = true;
        }

        ZEVClient::ConnectionAdmission::~ConnectionAdmission()
        {
            if (!m_claimed)
            {
                return;
            }
            try
            {
                m_client.GiveBack(CONNECTION_NUMBER);
            }
            catch (...)
            {
                // The give-back itself absorbs what fails; nothing may leave a destructor.
            }
        }

        void ZEVClient::Admit(int32_t in_number)
        {
            Claim(in_number);
            CheckConnectionStatus();
            if (m_beginOwed.load(std::memory_order_acquire))
            {
                // What comes next may read the session's state first (a cursor's own transaction,
                // a savepoint): the BEGIN goes now.
                PayOwedBegin(in_number, false);
            }
        }

        void ZEVClient::GiveBack(int32_t in_number, Unread in_unread)
        {
            if (DROP_UNREAD == in_unread)
            {
                try
                {
                    DiscardPendingResults(in_number);
                }
                catch (...)
                {
                    // A broken connection has nothing left to read; the session is given back anyway.
                }
            }
            // Only in_number's own calls move the session away from in_number.
            if ((-1 == in_number) || (GetCurrentExecutionNumber() != in_number))
            {
                return;
            }
            if (m_beginOwed.load(std::memory_order_acquire))
            {
                // Nothing was sent: the BEGIN is due at the next statement's claim again.
                m_beginOwed.store(false, std::memory_order_release);
                std::lock_guard<std::mutex> lock(m_dueLock);
                m_beginDue.store(true, std::memory_order_release);
                UpdateDue();
            }
            if (-1 != m_ownTransactionOf.load(std::memory_order_acquire))
            {
                EndOwnTransaction(in_number);
            }
            Release(in_number);
            KD_TRACE(3, "Execution number: %i has left the execution lock.", in_number);
            if ((nullptr != m_logger) && (m_logger->GetLogLevel() >= LOG_DEBUG))
            {
                m_logger->LogDebug(NAMESPACE_NAME, CLASS_NAME, "GiveBack",
                                   "Execution number: %i has left the execution lock.", in_number);
            }
        }

        void ZEVClient::ReportNoticesTo(int32_t in_number, IWarningListener* in_listener)
        {
            if ((-1 == in_number) || (GetCurrentExecutionNumber() != in_number))
            {
                return;
            }
            PQsetNoticeProcessor(m_conn, &AutoNotificationProcessor::PostLibPQWarning, in_listener);
            m_noticesRedirected = true;
        }

        void ZEVClient::CancelExecution(int32_t in_number)
        {
            // Not the owner's road: a cancel may be meant to cut short a drain of results. The
            // slow road is taken in the same step as in_number is found the owner, so the owner's
            // give-back comes through the mutex, and no new owner claims until the request is
            // answered; for a number that no longer owns the session none is sent.
            {
                std::lock_guard<std::mutex> lock(m_executionMutex);
                if (m_ownRollback)
                {
                    // The statement is already ending: only its rollback runs.
                    return;
                }
                uint64_t word = m_claim.load(std::memory_order_acquire);
                do
                {
                    if ((-1 == in_number) || ((word & CLAIM_NUMBER_MASK) != static_cast<uint32_t>(in_number)))
                    {
                        return;
                    }
                } while (!m_claim.compare_exchange_weak(word, word | CLAIM_SLOW, std::memory_order_acq_rel,
                                                        std::memory_order_acquire));
                ++m_cancelsUnderWay;
            }
            struct Answered
            {
                ZEVClient& m_client;
                ~Answered()
                {
                    {
                        std::lock_guard<std::mutex> lock(m_client.m_executionMutex);
                        --m_client.m_cancelsUnderWay;
                        m_client.UpdateSlow();
                    }
                    m_client.m_executionFree.notify_all();
                }
            } const answered{*this};
            Cancel();
        }

        void ZEVClient::SetQueryTimeout(uint64_t in_seconds, int32_t in_number,
                                        std::chrono::steady_clock::time_point in_from)
        {
            // Nothing to remove while no execution is timed.
            if ((0 == in_seconds) && (0 == m_timedExecutions.load(std::memory_order_acquire)))
            {
                return;
            }
            std::lock_guard<std::mutex> lock(m_executionMutex);
            Deadline const* deadline = nullptr;
            if (0 == in_seconds)
            {
                m_queryTimeouts.erase(in_number);
            }
            else
            {
                std::chrono::seconds const seconds(std::min<uint64_t>(in_seconds, DAZ::DAZ_QUERY_TIMEOUT_CAP_SECONDS));
                deadline = &(m_queryTimeouts[in_number] = in_from + seconds);
            }
            m_timedExecutions.store(m_queryTimeouts.size(), std::memory_order_release);
            if (GetCurrentExecutionNumber() == in_number)
            {
                ArmQueryDeadline(deadline);
            }
        }

        void ZEVClient::ArmQueryDeadline(Deadline const* in_deadline)
        {
            m_deadlineArmed = (nullptr != in_deadline);
            if (nullptr == in_deadline)
            {
                PQsetCommandDeadline(m_conn, -1, nullptr, nullptr);
                return;
            }
            // What the wait for the session left of the time-out; a deadline already passed cancels
            // the first command at once.
            auto const left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*in_deadline - std::chrono::steady_clock::now());
            PQsetCommandDeadline(m_conn, std::max<int64_t>(0, left.count()), &ZEVClient::OnQueryDeadline, this);
        }

        void ZEVClient::OnQueryDeadline(void* in_client)
        {
            ZEVClient* const client = static_cast<ZEVClient*>(in_client);
            KD_TRACE(2, "Query timeout reached; asking the server to cancel the statement");
            if ((nullptr != client->m_logger) && (client->m_logger->GetLogLevel() >= LOG_INFO))
            {
                client->m_logger->LogInfo(NAMESPACE_NAME, CLASS_NAME, "OnQueryDeadline",
                                          "Query timeout reached; asking the server to cancel the statement");
            }
            try
            {
                client->Cancel();
            }
            catch (...)
            {
                // The wait goes on; the connection time-out, if any, still bounds it.
            }
        }

    }
}
