/*
 * Keeps the books for a memory limit that queries share: it counts the bytes callers reserve, use
 * and give back, and obtains real memory only for MemoryFileBlock objects. The bytes of a token,
 * the sum of its query and the overall total are guarded by the lock of m_condition. A token can
 * go from ReserveBlocks, which may wait, to AllocateBlocks, which turns reserved bytes into used
 * ones, and on to ReleaseBlock, which wakes the waiters. File blocks count in the total alone. The
 * strategy stands apart, as one atomic number for the process.
 */
#include "DAZ/MemoryManager.h"

#include "DAZ/DAZException.h"
#include "DAZ/IMemoryContext.h"
#include "Support/KadroThrow.h"
#include "Tools/KadroTrace.h"

#include <atomic>
#include <chrono>
#include <new>

namespace Kadro
{
    namespace DAZ
    {
        using namespace Kadro::Support;

        namespace
        {
            /// Written when a manager is created and read without the lock.
            std::atomic<uint16_t> s_memoryStrategy(2);

            [[noreturn]] void ThrowAllocError()
            {
                KDTHROW(DAZException(kadro_wstring("DAZMemAllocErr")));
            }

            /// False when the product does not fit 64 bits.
            bool Multiply(uint64_t in_a, uint64_t in_b, uint64_t& out_product)
            {
                return !__builtin_mul_overflow(in_a, in_b, &out_product);
            }

            // The trace formats use %llu, while uint64_t is unsigned long on some platforms; the
            // cast makes argument and format agree on each of them.
            unsigned long long U(uint64_t in_value)
            {
                return static_cast<unsigned long long>(in_value);
            }
        }

        // The trailing parentheses in the new expression zero the buffer, so a fresh block never
        // shows old memory contents.
        MemoryFileBlock::MemoryFileBlock(uint64_t in_blockSize) : m_blockSize(in_blockSize)
        {
            KD_ASSERT(0 < in_blockSize);
            m_buffer.reset(new unsigned char[static_cast<size_t>(in_blockSize)]());
        }

        MemoryFileBlock::~MemoryFileBlock() {}

        // The threshold may equal the limit but not pass it. Below the limit, it stops unreserved
        // blocks and file blocks early and leaves the rest to reservations.
        MemoryManager::MemoryManager(uint64_t in_maximumMemorySize, uint64_t in_lowMemoryThreshold) :
            m_maximumMemorySize(in_maximumMemorySize), m_lowMemoryThreshold(in_lowMemoryThreshold),
            m_allocatedMemorySize(0)
        {
            KD_ASSERT(in_lowMemoryThreshold <= in_maximumMemorySize);
        }

        MemoryManager::~MemoryManager() {}

        uint64_t MemoryManager::GetAllocatedMemorySize() const
        {
            CriticalSectionGuard guard(m_condition);
            return m_allocatedMemorySize;
        }

        // The caller must hold the lock. A token belongs to the query that first used it, and
        // using it for another query is an error. The returned reference stays good while other
        // tokens are added, because std::map does not move its entries.
        MemoryManager::MemoryUsage& MemoryManager::FindOrCreateUsage(IMemoryContext const& in_context,
                                                                     void const* in_reserveToken)
        {
            if (nullptr == in_reserveToken)
            {
                KD_TRACE(1, "A null reserve token asked for memory.");
                ThrowAllocError();
            }
            void const* const queryID = in_context.GetQueryID();
            std::map<void const*, MemoryUsage>::iterator found = m_memoryUsageMap.find(in_reserveToken);
            if (m_memoryUsageMap.end() == found)
            {
                return m_memoryUsageMap.emplace(in_reserveToken, MemoryUsage{queryID, 0, 0}).first->second;
            }
            if (found->second.queryID != queryID)
            {
                KD_TRACE(1, "Reserve token %p works for query %p, not %p.", in_reserveToken, found->second.queryID,
                         queryID);
                ThrowAllocError();
            }
            return found->second;
        }

        // The caller must hold the lock. in_waitTime counts only when the entry is created; a
        // query already known keeps its entry with whatever wait time is left in it.
        MemoryManager::Status& MemoryManager::FindOrCreateStatus(void const* in_queryID, uint32_t in_waitTime)
        {
            std::map<void const*, Status>::iterator found = m_statusMap.find(in_queryID);
            if (m_statusMap.end() != found)
            {
                return found->second;
            }
            return m_statusMap.emplace(in_queryID, Status{0, in_waitTime, {}}).first->second;
        }

        // Called with the lock held; the wait gives it up so that other threads can release
        // memory. Returns once in_total bytes are free, and throws when the query is cancelled or
        // the wait times out. It books nothing in the total: the caller must do that before it
        // lets go of the lock, or another thread could take the same bytes.
        void MemoryManager::WaitForFreeMemory(IMemoryContext const& in_context, Status& io_status, uint64_t in_total)
        {
            typedef std::chrono::steady_clock Clock;
            Clock::time_point previous = Clock::now();
            while (GetFreeMemory() < in_total)
            {
                // Also before the first wait: a cancellation announced before this request would
                // otherwise never wake it.
                if (in_context.GetCancelFlag())
                {
                    KD_TRACE(1, "Query %p was cancelled while it waited for %llu bytes.", in_context.GetQueryID(),
                             U(in_total));
                    KDTHROW(OperationCanceledException(ODBC_ERROR, kadro_wstring("OperationCanceled")));
                }
                // Counts the wait time down over repeated wake-ups: with 500 ms set and 200 ms
                // gone, 300 ms remain. Time that has run out becomes 1 and not 0, because 0 is the
                // separate case that is passed to Wait without any countdown.
                if (0 != io_status.m_waitTime)
                {
                    Clock::time_point const now = Clock::now();
                    uint64_t const elapsed = static_cast<uint64_t>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(now - previous).count());
                    previous = now;
                    io_status.m_waitTime =
                        (elapsed >= io_status.m_waitTime) ? 1 : static_cast<uint32_t>(io_status.m_waitTime - elapsed);
                }
                KD_TRACE(2, "Query %p waits %u ms for %llu bytes (%llu free).", in_context.GetQueryID(),
                         io_status.m_waitTime, U(in_total), U(GetFreeMemory()));
                if (!m_condition.Wait(io_status.m_waitTime))
                {
                    KD_TRACE(1, "Query %p gave up waiting for %llu bytes.", in_context.GetQueryID(), U(in_total));
                    ThrowAllocError();
                }
                // Asked again right after waking, since the loop condition alone would let a
                // cancelled query go on if enough memory had become free in the meantime.
                if (in_context.GetCancelFlag())
                {
                    KD_TRACE(1, "Query %p was cancelled while it waited for %llu bytes.", in_context.GetQueryID(),
                             U(in_total));
                    KDTHROW(OperationCanceledException(ODBC_ERROR, kadro_wstring("OperationCanceled")));
                }
            }
        }

        // Sets bytes aside for a token, waiting if need be, so that AllocateBlocks can later hand
        // them out without a new search for free memory. A request that could never fit is refused
        // at once, before any wait.
        void MemoryManager::ReserveBlocks(IMemoryContext const& in_context, void const* in_reserveToken,
                                          uint32_t in_blockCount, uint64_t in_blockSize)
        {
            if (nullptr == in_reserveToken)
            {
                KD_TRACE(1, "A null reserve token asked to reserve memory.");
                ThrowAllocError();
            }
            CriticalSectionGuard guard(m_condition);
            void const* const queryID = in_context.GetQueryID();
            uint64_t total = 0;
            // A product that wrapped round would look like a small request and pass the limit test
            // below.
            if (!Multiply(in_blockCount, in_blockSize, total))
            {
                KD_TRACE(1, "Token %p of query %p asked for %u blocks of %llu bytes.", in_reserveToken, queryID,
                         in_blockCount, U(in_blockSize));
                ThrowAllocError();
            }
            Status& status = FindOrCreateStatus(queryID, in_context.GetWaitTime());
            // The query as a whole may never count more than the limit.
            if ((status.m_memoryUsage > m_maximumMemorySize) || (total > m_maximumMemorySize - status.m_memoryUsage))
            {
                KD_TRACE(1, "Query %p uses %llu bytes and asks for %llu more; the limit is %llu.", queryID,
                         U(status.m_memoryUsage), U(total), U(m_maximumMemorySize));
                ThrowAllocError();
            }
            // Claimed before the wait, because the lock is given up there: another token of the
            // same query must already see these bytes when its own request is tested against the
            // limit. The handler below takes the claim back if the wait or the lookup throws.
            status.m_memoryUsage += total;
            try
            {
                WaitForFreeMemory(in_context, status, total);
                // The steps that can throw come before the two counters, so the handler has only
                // the query's claim to undo.
                MemoryUsage& usage = FindOrCreateUsage(in_context, in_reserveToken);
                status.m_users.insert(in_reserveToken);
                m_allocatedMemorySize += total;
                usage.reservedMemory += total;
            }
            catch (...)
            {
                status.m_memoryUsage -= total;
                throw;
            }
        }

        // Returns how many blocks were granted, which may be fewer than asked for and even 0; it
        // never waits. A reservation that covers the request gives all of it. Otherwise the blocks
        // come from free memory, as they do when in_useReservation is false.
        uint32_t MemoryManager::AllocateBlocks(IMemoryContext const& in_context, void const* in_reserveToken,
                                               uint32_t in_blockCount, uint64_t in_blockSize, bool in_useReservation)
        {
            if (0 == in_blockCount)
            {
                KDTHROWARG();
            }
            CriticalSectionGuard guard(m_condition);
            MemoryUsage& usage = FindOrCreateUsage(in_context, in_reserveToken);
            if (in_useReservation && (0 < in_blockSize) && (0 == usage.reservedMemory))
            {
                KD_TRACE(1, "Token %p has no reservation left for %u blocks of %llu bytes.", in_reserveToken,
                         in_blockCount, U(in_blockSize));
                ThrowAllocError();
            }
            uint64_t request = 0;
            bool const fits = Multiply(in_blockCount, in_blockSize, request);
            // Only moves bytes from reserved to used. The query's sum and the total stay as they
            // are, since ReserveBlocks counted these bytes already. With 1000 reserved, 4 blocks
            // of 200 leave 200 reserved and 800 used.
            if (in_useReservation && fits && (usage.reservedMemory >= request))
            {
                usage.reservedMemory -= request;
                usage.usedMemory += request;
                return in_blockCount;
            }
            // The division below needs a size above zero. With a reservation, size 0 has already
            // returned above, as a request for 0 bytes is always covered.
            if (0 == in_blockSize)
            {
                KDTHROWARG();
            }

            Status& status = FindOrCreateStatus(usage.queryID, 0);
            status.m_users.insert(in_reserveToken);
            if (in_useReservation)
            {
                // Too small a reservation goes back whole before allocating afresh.
                KD_ASSERT(status.m_memoryUsage >= usage.reservedMemory);
                KD_ASSERT(m_allocatedMemorySize >= usage.reservedMemory);
                m_allocatedMemorySize -= usage.reservedMemory;
                status.m_memoryUsage -= usage.reservedMemory;
                usage.reservedMemory = 0;
            }
            // Rounds down to whole blocks: with 700 bytes free and blocks of 200, a request for 4
            // is granted 3, which books 600. Since the grant is bounded by free memory, its
            // product cannot overflow even when the full request did.
            uint64_t const freeBlocks = GetFreeMemory() / in_blockSize;
            uint32_t const granted = (freeBlocks < in_blockCount) ? static_cast<uint32_t>(freeBlocks) : in_blockCount;
            request = granted * in_blockSize;
            m_allocatedMemorySize += request;
            status.m_memoryUsage += request;
            usage.usedMemory += request;
            if (granted < in_blockCount)
            {
                KD_TRACE(2, "Token %p of query %p got %u of %u blocks of %llu bytes.", in_reserveToken, usage.queryID,
                         granted, in_blockCount, U(in_blockSize));
            }
            return granted;
        }

        // Takes bytes without a reservation and answers false instead of waiting or throwing when
        // memory is short. That test comes before the lookups, so a refused request leaves no new
        // entries behind.
        bool MemoryManager::AllocateUnreservedBlock(IMemoryContext const& in_context, void const* in_reserveToken,
                                                    uint64_t in_size)
        {
            CriticalSectionGuard guard(m_condition);
            // The threshold is compared with what is allocated before the request, so one block
            // may cross it: with a threshold of 80, 79 allocated and 21 free, a block of 20 is
            // granted.
            if ((m_allocatedMemorySize >= m_lowMemoryThreshold) || (GetFreeMemory() < in_size))
            {
                KD_TRACE(2, "No unreserved %llu bytes for token %p (%llu allocated).", U(in_size), in_reserveToken,
                         U(m_allocatedMemorySize));
                return false;
            }
            MemoryUsage& usage = FindOrCreateUsage(in_context, in_reserveToken);
            Status& status = FindOrCreateStatus(usage.queryID, 0);
            status.m_users.insert(in_reserveToken);
            m_allocatedMemorySize += in_size;
            usage.usedMemory += in_size;
            status.m_memoryUsage += in_size;
            return true;
        }

        // Adds a third of the free memory to the token's reservation and returns the amount, which
        // may be 0. With 900 bytes free, a first call gets 300 and the next gets 200 of the
        // remaining 600. No context is passed, so the token must already be known: its entry is
        // what names the query.
        uint64_t MemoryManager::ReserveMax(void const* in_reserveToken)
        {
            if (nullptr == in_reserveToken)
            {
                KD_TRACE(1, "A null reserve token asked to reserve the most memory.");
                ThrowAllocError();
            }
            CriticalSectionGuard guard(m_condition);
            std::map<void const*, MemoryUsage>::iterator found = m_memoryUsageMap.find(in_reserveToken);
            if (m_memoryUsageMap.end() == found)
            {
                KD_TRACE(1, "Token %p has not reserved before.", in_reserveToken);
                ThrowAllocError();
            }
            std::map<void const*, Status>::iterator status = m_statusMap.find(found->second.queryID);
            KD_ASSERT((m_statusMap.end() != status) && (0 != status->second.m_users.count(in_reserveToken)));
            uint64_t const extra = GetFreeMemory() / 3;
            m_allocatedMemorySize += extra;
            found->second.reservedMemory += extra;
            status->second.m_memoryUsage += extra;
            return extra;
        }

        // Gives back used bytes only; what the token still has reserved is not touched. The size
        // need not match one earlier allocation, but it may not exceed all the token uses.
        void MemoryManager::ReleaseBlock(void const* in_reserveToken, uint64_t in_size)
        {
            CriticalSectionGuard guard(m_condition);
            std::map<void const*, MemoryUsage>::iterator found = m_memoryUsageMap.find(in_reserveToken);
            if (m_memoryUsageMap.end() == found)
            {
                KD_TRACE(1, "Token %p released %llu bytes it never had.", in_reserveToken, U(in_size));
                ThrowAllocError();
            }
            if (found->second.usedMemory < in_size)
            {
                KD_TRACE(1, "Token %p released %llu bytes but uses %llu.", in_reserveToken, U(in_size),
                         U(found->second.usedMemory));
                KDTHROWARG();
            }
            // Every test comes before the first subtraction. The counters are unsigned, so going
            // below zero would turn them into huge numbers.
            std::map<void const*, Status>::iterator status = m_statusMap.find(found->second.queryID);
            KD_ASSERT(m_statusMap.end() != status);
            KD_ASSERT(status->second.m_memoryUsage >= in_size);
            KD_ASSERT(m_allocatedMemorySize >= in_size);
            found->second.usedMemory -= in_size;
            status->second.m_memoryUsage -= in_size;
            m_allocatedMemorySize -= in_size;
            // Wakes all waiters, because they want different amounts and only each one can tell
            // whether there is now enough for it.
            m_condition.NotifyAll();
        }

        // Returns a block that the caller holds until it passes it to ReleaseBlock, or null when
        // memory is short. Only a size of 0 throws an argument error.
        MemoryFileBlock* MemoryManager::AllocateMemoryFileBlock(size_t in_blockSize)
        {
            if (0 == in_blockSize)
            {
                KDTHROWARG();
            }
            CriticalSectionGuard guard(m_condition);
            uint64_t request = 0;
            // The overflow test must stand first: when it is true, the later comparison with the
            // wrapped sum is skipped.
            if (__builtin_add_overflow(static_cast<uint64_t>(in_blockSize), MEMORY_FILE_BLOCK_OVERHEAD, &request) ||
                (m_allocatedMemorySize >= m_lowMemoryThreshold) || (GetFreeMemory() < request))
            {
                KD_TRACE(2, "No memory file block of %llu bytes (%llu allocated).", U(in_blockSize),
                         U(m_allocatedMemorySize));
                return nullptr;
            }
            MemoryFileBlock* block = nullptr;
            try
            {
                block = new MemoryFileBlock(in_blockSize);
            }
            catch (std::bad_alloc const&)
            {
                KD_TRACE(1, "The memory of a file block of %llu bytes could not be had.", U(in_blockSize));
                return nullptr;
            }
            // Counted only after the block exists, so a failed allocation leaves the total
            // unchanged.
            m_allocatedMemorySize += request;
            return block;
        }

        // Takes back a block from AllocateMemoryFileBlock and deletes it; null is accepted and
        // does nothing. When this throws, the block has not been deleted.
        bool MemoryManager::ReleaseBlock(MemoryFileBlock* in_block)
        {
            CriticalSectionGuard guard(m_condition);
            if (nullptr == in_block)
            {
                return true;
            }
            // The same overhead must be taken off as was added on allocation, or the total would
            // drift with each block. The size is read now because the block is gone after the
            // delete.
            uint64_t const size = in_block->GetBlockSize() + MEMORY_FILE_BLOCK_OVERHEAD;
            if (m_allocatedMemorySize < size)
            {
                // Not a block of this manager: it stays the caller's.
                KD_TRACE(1, "A memory file block of %llu bytes was released but only %llu are allocated.",
                         U(in_block->GetBlockSize()), U(m_allocatedMemorySize));
                KDTHROWARG();
            }
            m_allocatedMemorySize -= size;
            delete in_block;
            m_condition.NotifyAll();
            return true;
        }

        // Applies the test of AllocateUnreservedBlock without booking anything. The answer may be
        // out of date once the lock is released, so it is a hint and no promise.
        bool MemoryManager::IsMemoryAvailable(uint64_t in_size)
        {
            if (0 == in_size)
            {
                KDTHROWARG();
            }
            CriticalSectionGuard guard(m_condition);
            return (m_allocatedMemorySize < m_lowMemoryThreshold) && (GetFreeMemory() >= in_size);
        }

        // Wakes the waiters so that they look at their cancel flag again; the flag must therefore
        // be set before this call. Taking the lock keeps the notice from falling between a
        // waiter's look at the flag and its wait, where it would be lost.
        void MemoryManager::NotifyCancellation()
        {
            CriticalSectionGuard guard(m_condition);
            m_condition.NotifyAll();
        }

        uint16_t MemoryManager::GetMemoryStrategy()
        {
            return GetProcessMemoryStrategy();
        }

        // Only strategy 2 lets the count through; with 1 or 3 the result is 0 whatever was asked.
        uint64_t MemoryManager::ChooseBlockCount(uint64_t in_count)
        {
            return (2 == GetProcessMemoryStrategy()) ? in_count : 0;
        }

        bool MemoryManager::CanSwap()
        {
            return 1 != GetProcessMemoryStrategy();
        }

        bool MemoryManager::IsValidMemoryStrategy(uint16_t in_strategy)
        {
            return (1 <= in_strategy) && (in_strategy <= 3);
        }

        uint16_t MemoryManager::GetProcessMemoryStrategy()
        {
            return s_memoryStrategy.load(std::memory_order_relaxed);
        }

        // A value outside 1 to 3 is ignored and the old strategy stays, so readers never meet a
        // number that IsValidMemoryStrategy would refuse.
        void MemoryManager::SetProcessMemoryStrategy(uint16_t in_strategy)
        {
            if (IsValidMemoryStrategy(in_strategy))
            {
                s_memoryStrategy.store(in_strategy, std::memory_order_relaxed);
            }
        }
    }
}
