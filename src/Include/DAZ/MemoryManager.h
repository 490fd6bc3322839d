#ifndef KADRO_DAZ_MEMORYMANAGER_H
#define KADRO_DAZ_MEMORYMANAGER_H

// The process-wide keeper of the memory used for blocks of result data: requesters (reserve
// tokens) reserve and allocate on behalf of queries, all within one configured limit.

#include "Support/ConditionVariable.h"
#include "Support/ThreadSafeLazy.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>

namespace Kadro
{
    namespace DAZ
    {
        class IMemoryContext;

        /// A zero-filled buffer of a fixed size that the manager hands out and takes back; it
        /// counts as its size plus MemoryManager::MEMORY_FILE_BLOCK_OVERHEAD.
        class MemoryFileBlock
        {
        public:
            /// 0 < in_blockSize (internal check). Throws std::bad_alloc when the memory cannot be had.
            explicit MemoryFileBlock(uint64_t in_blockSize);
            ~MemoryFileBlock();

            MemoryFileBlock(MemoryFileBlock const&) = delete;
            MemoryFileBlock& operator=(MemoryFileBlock const&) = delete;

            unsigned char* GetBuffer() const { return m_buffer.get(); }
            uint64_t GetBlockSize() const { return m_blockSize; }

        private:
            std::unique_ptr<unsigned char[]> m_buffer;
            uint64_t m_blockSize;
        };

        /// Bytes move between three places: free; reserved by a token (counted in the allocated
        /// total, the token's reservation and its query's usage); used by a token (the allocated
        /// total, the token's use and its query's usage). Memory file blocks count only in the
        /// allocated total. One lock, which is also the condition reservations wait on, guards
        /// every count; failures leave the counts as they were.
        class MemoryManager
        {
        public:
            /// What a memory file block counts beyond its size.
            static constexpr uint64_t MEMORY_FILE_BLOCK_OVERHEAD = 32;

            /// in_lowMemoryThreshold <= in_maximumMemorySize.
            MemoryManager(uint64_t in_maximumMemorySize, uint64_t in_lowMemoryThreshold);
            virtual ~MemoryManager();

            MemoryManager(MemoryManager const&) = delete;
            MemoryManager& operator=(MemoryManager const&) = delete;

            /// Allocates without reserving or waiting, only while allocated memory is below the low
            /// threshold and in_size is free; false changes nothing.
            virtual bool AllocateUnreservedBlock(IMemoryContext const& in_context, void const* in_reserveToken,
                                                 uint64_t in_size);

            /// A new block when allocated memory is below the low threshold and the block fits;
            /// otherwise null. No query is charged. A size of 0 throws InvalidArgumentException.
            virtual MemoryFileBlock* AllocateMemoryFileBlock(size_t in_blockSize);

            /// Takes the blocks from the token's reservation when it covers them; otherwise gives
            /// the reservation back and grants as many whole blocks as are free. Never waits.
            /// Returns the blocks granted.
            virtual uint32_t AllocateBlocks(IMemoryContext const& in_context, void const* in_reserveToken,
                                            uint32_t in_blockCount, uint64_t in_blockSize, bool in_useReservation);

            /// Gives back memory the token uses; wakes every waiter.
            virtual void ReleaseBlock(void const* in_reserveToken, uint64_t in_size);

            /// Deletes the block and gives its memory back; wakes every waiter. Always true; a block
            /// larger than all that is allocated is no block of this manager and is refused.
            virtual bool ReleaseBlock(MemoryFileBlock* in_block);

            /// Reserves in_blockCount x in_blockSize bytes for the token, waiting (as long as the
            /// query may) until they are free. Fails at once when the query would count more than
            /// the limit; throws OperationCanceledException when the query is cancelled.
            virtual void ReserveBlocks(IMemoryContext const& in_context, void const* in_reserveToken,
                                       uint32_t in_blockCount, uint64_t in_blockSize);

            /// Adds a third of the free memory to the token's reservation; returns the bytes added.
            virtual uint64_t ReserveMax(void const* in_reserveToken);

            /// Whether allocated memory is below the low threshold and in_size is free.
            virtual bool IsMemoryAvailable(uint64_t in_size);

            virtual uint16_t GetMemoryStrategy();
            virtual uint64_t ChooseBlockCount(uint64_t in_count);
            virtual bool CanSwap();

            /// Wakes every waiter so that it sees its cancel flag.
            virtual void NotifyCancellation();

            /// 1, 2 and 3.
            static bool IsValidMemoryStrategy(uint16_t in_strategy);

            /// The process-wide strategy: 2 until a manager is created.
            static uint16_t GetProcessMemoryStrategy();
            /// Sets it when valid; creation does this once.
            static void SetProcessMemoryStrategy(uint16_t in_strategy);

            uint64_t GetMaximumMemorySize() const { return m_maximumMemorySize; }
            uint64_t GetLowMemoryThreshold() const { return m_lowMemoryThreshold; }
            /// Reserved or allocated through the manager now.
            uint64_t GetAllocatedMemorySize() const;

        private:
            struct MemoryUsage
            {
                void const* queryID;
                uint64_t usedMemory;
                uint64_t reservedMemory;
            };

            struct Status
            {
                uint64_t m_memoryUsage;
                uint32_t m_waitTime; ///< what is left of the query's wait; 0 without limit
                std::set<void const*> m_users;
            };

            MemoryUsage& FindOrCreateUsage(IMemoryContext const& in_context, void const* in_reserveToken);
            Status& FindOrCreateStatus(void const* in_queryID, uint32_t in_waitTime);
            void WaitForFreeMemory(IMemoryContext const& in_context, Status& io_status, uint64_t in_total);
            uint64_t GetFreeMemory() const { return m_maximumMemorySize - m_allocatedMemorySize; }

            uint64_t const m_maximumMemorySize;
            uint64_t const m_lowMemoryThreshold;
            uint64_t m_allocatedMemorySize;
            std::map<void const*, MemoryUsage> m_memoryUsageMap;
            std::map<void const*, Status> m_statusMap;
            Support::ConditionVariable m_condition;
        };

        /// The process's one memory manager, created on the first request from the driver's
        /// memory properties and deleted at process exit.
        class MemoryManagerSingleton : public Support::ThreadSafeLazy<MemoryManager, MemoryManagerSingleton>
        {
        public:
            /// The process's holder.
            static MemoryManagerSingleton& GetHolder();

            /// The limit, strategy, threshold and swap limit as the driver's properties give them.
            struct Settings
            {
                uint16_t strategy;
                uint64_t maximumMemorySize;
                uint64_t lowMemoryThreshold;
                uint64_t swapFileLimit;
            };

            /// Reads the four properties of the installed driver; a missing property or driver
            /// gives the defaults.
            static Settings ReadSettings();

        protected:
            MemoryManager* DoCreateInstance() override;
        };
    }
}

#endif
