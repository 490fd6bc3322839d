// Result records: block storage, error fields, the row processor and notices. The accessors
// callers read results through are ResultAccess.cpp's.

#include "Results.h"

#include "Encodings.h"

#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include <atomic>
#include <initializer_list>
#include <mutex>
#include <new>

// ---------------------------------------------------------------- making and freeing

struct pg_block_reserve
{
    std::atomic<int> refs;
    std::mutex lock;
    /// False once the connection is gone: nothing more is kept. Written under the lock.
    std::atomic<bool> open{true};
    size_t bytes = 0;
    PGresult_data* blocks[PGRESULT_CONN_RESERVE_SLOTS] = {};
    /// A large row array of a cleared result (mapped), and its entries.
    pg_result_cell** tuples = nullptr;
    int tupArrSize = 0;
    /// A cleared small result (the record, its one first block and its small row array) for
    /// the connection's next result; it holds no reference to the reserve.
    std::atomic<pg_result*> spareResult{nullptr};
};

namespace
{
    /// in_len bytes (a multiple of the huge-page size) mapped from the kernel
    /// on a huge-page boundary, with huge pages asked for, so that filling
    /// them faults once per 2 MB instead of once per page; nullptr when the
    /// kernel refuses.
    void* mapHuge(size_t in_len)
    {
        const size_t huge = PGRESULT_HUGE_BLOCKSIZE;
        void* area = mmap(nullptr, in_len + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (area == MAP_FAILED)
        {
            return nullptr;
        }
        uintptr_t start = (uintptr_t)area;
        uintptr_t aligned = (start + huge - 1) / huge * huge;
        if (aligned > start)
        {
            munmap(area, aligned - start);
        }
        uintptr_t tail = aligned + in_len;
        if (start + in_len + huge > tail)
        {
            munmap((void*)tail, start + in_len + huge - tail);
        }
        (void)madvise((void*)aligned, in_len, MADV_HUGEPAGE); // a hint: without it, ordinary pages
        return (void*)aligned;
    }

    /// Bytes of a row array of in_size entries.
    size_t tuplesBytes(int in_size)
    {
        return (size_t)in_size * sizeof(pg_result_cell*);
    }

    /// Whether a row array of in_size entries is mapped (huge-page sized) or malloc'ed.
    bool tuplesMapped(int in_size)
    {
        return tuplesBytes(in_size) >= PGRESULT_HUGE_BLOCKSIZE;
    }

    /// Bytes of the mapping of a mapped row array of in_size entries.
    size_t tuplesMapBytes(int in_size)
    {
        const size_t huge = PGRESULT_HUGE_BLOCKSIZE;
        return (tuplesBytes(in_size) + huge - 1) / huge * huge;
    }

    /// A row array of in_size entries, not filled: malloc'ed, or mapped in huge
    /// pages from the huge-page size on (a large result's row array then
    /// faults a few times instead of once per 512 rows).
    pg_result_cell** allocTuples(int in_size)
    {
        if (tuplesMapped(in_size))
        {
            return (pg_result_cell**)mapHuge(tuplesMapBytes(in_size));
        }
        return (pg_result_cell**)malloc(tuplesBytes(in_size));
    }

    void freeTuples(pg_result_cell** in_tuples, int in_size)
    {
        if (in_tuples != nullptr && tuplesMapped(in_size))
        {
            munmap(in_tuples, tuplesMapBytes(in_size));
        }
        else
        {
            free(in_tuples);
        }
    }

    /// The first in_count entries of the row array in_old (in_oldSize entries)
    /// moved to the row array in_new of in_newSize, and in_old freed. Two mapped
    /// arrays move by their page tables where the system can: no copy, and the
    /// pages already faulted in stay so.
    void moveTuples(pg_result_cell** in_old, int in_oldSize, int in_count, pg_result_cell** in_new, int in_newSize)
    {
#ifdef MREMAP_FIXED
        if (tuplesMapped(in_oldSize) && tuplesMapped(in_newSize))
        {
            if (mremap(in_old, tuplesMapBytes(in_oldSize), tuplesMapBytes(in_oldSize), MREMAP_MAYMOVE | MREMAP_FIXED,
                       in_new) != MAP_FAILED)
            {
                return;
            }
        }
#endif
        memcpy(in_new, in_old, (size_t)in_count * sizeof(pg_result_cell*));
        freeTuples(in_old, in_oldSize);
    }
}

namespace
{
    /// Whether a cleared result is small enough to serve the connection's next one: its record,
    /// one first block of the first size and a malloc'ed row array, and nothing else.
    bool spareable(const pg_result* in_res)
    {
        return in_res->blockReserve != nullptr && in_res->sharedAttrs == nullptr && in_res->copiedAttrs == nullptr &&
               in_res->inlineBlock == nullptr && in_res->curBlock != nullptr && in_res->curBlock->hdr.next == nullptr &&
               in_res->curBlockSize == PGRESULT_DATA_BLOCKSIZE &&
               in_res->curBlock->hdr.size == PGRESULT_DATA_BLOCKSIZE && in_res->tuples != in_res->inlineTuple &&
               !tuplesMapped(in_res->tupArrSize);
    }

    /// A spare result's own storage freed.
    void freeSpare(pg_result* in_res)
    {
        if (in_res != nullptr)
        {
            free(in_res->curBlock);
            free(in_res->tuples);
            free(in_res);
        }
    }

    /// The connection's spare result as an empty one: its block and row array reused.
    pg_result* takeSpare(pg_block_reserve* in_reserve)
    {
        pg_result* spare = in_reserve->spareResult.exchange(nullptr, std::memory_order_acquire);
        if (spare == nullptr)
        {
            return nullptr;
        }
        PGresult_data* const block = spare->curBlock;
        pg_result_cell** const tuples = spare->tuples;
        int const tupArrSize = spare->tupArrSize;
        memset(spare, 0, sizeof(*spare));
        block->hdr.next = nullptr;
        spare->curBlock = block;
        spare->curBlockSize = PGRESULT_DATA_BLOCKSIZE;
        spare->curOffset = PGRESULT_BLOCK_OVERHEAD;
        spare->spaceLeft = PGRESULT_DATA_BLOCKSIZE - PGRESULT_BLOCK_OVERHEAD;
        spare->tuples = tuples;
        spare->tupArrSize = tupArrSize;
        return spare;
    }
}

pg_result* PQmakeEmptyPGresult(pg_conn* conn, ResultStatusType status)
{
    pg_result* result = (conn != nullptr && conn->blockReserve != nullptr) ? takeSpare(conn->blockReserve) : nullptr;
    if (result == nullptr)
    {
        result = (pg_result*)malloc(sizeof(pg_result));
        if (result == nullptr)
        {
            return nullptr;
        }
        memset(result, 0, sizeof(*result));
    }
    result->resultStatus = status;
    result->cmdStatus[0] = '\0';
    result->null_field[0] = '\0';
    result->client_encoding = PG_SQL_ASCII;
    if (conn != nullptr)
    {
        if (conn->blockReserve != nullptr)
        {
            conn->blockReserve->refs.fetch_add(1, std::memory_order_relaxed);
            result->blockReserve = conn->blockReserve;
        }
        result->noticeHooks = conn->noticeHooks;
        result->client_encoding = conn->client_encoding;
        switch (status)
        {
        case RESULT_EMPTY_QUERY:
        case RESULT_COMMAND_DONE:
        case RESULT_ROWS:
        case RESULT_COPY_OUT:
        case RESULT_COPY_IN:
        case RESULT_COPY_BOTH:
        case RESULT_SINGLE_ROW:
            break;
        default:
            pqSetResultError(result, conn->errorMessage.data);
            break;
        }
    }
    return result;
}

namespace
{
    /// Freed mapped blocks kept for the next results of the process, whatever
    /// connection or thread makes or clears them: a kept block is already
    /// faulted in, where a fresh mapping costs a page fault and the kernel's
    /// zeroing per 2 MB. At most PGRESULT_BLOCK_CACHE_SLOTS blocks and
    /// PGRESULT_BLOCK_CACHE_BYTES bytes are kept; more is unmapped. Blocks are
    /// kept only while a connection exists: the last one to go unmaps them, so
    /// an application that is done with its connections holds nothing. Never
    /// destroyed: a result may be cleared while the process exits.
    struct BlockCache
    {
        std::mutex lock;
        PGresult_data* blocks[PGRESULT_BLOCK_CACHE_SLOTS] = {};
        size_t bytes = 0;
        long connections = 0;
    };

    BlockCache& blockCache()
    {
        static BlockCache* const cache = new BlockCache();
        return *cache;
    }

    /// A kept block of exactly in_len bytes, or nullptr.
    PGresult_data* takeCachedBlock(size_t in_len)
    {
        BlockCache& cache = blockCache();
        std::lock_guard<std::mutex> guard(cache.lock);
        for (PGresult_data*& slot : cache.blocks)
        {
            if (slot != nullptr && slot->hdr.size == in_len)
            {
                PGresult_data* block = slot;
                slot = nullptr;
                cache.bytes -= in_len;
                return block;
            }
        }
        return nullptr;
    }

    /// Keeps a freed mapped block when there is room; false when the caller
    /// must unmap it.
    bool keepCachedBlock(PGresult_data* in_block)
    {
        BlockCache& cache = blockCache();
        std::lock_guard<std::mutex> guard(cache.lock);
        if (cache.connections <= 0 || cache.bytes + in_block->hdr.size > PGRESULT_BLOCK_CACHE_BYTES)
        {
            return false;
        }
        for (PGresult_data*& slot : cache.blocks)
        {
            if (slot == nullptr)
            {
                slot = in_block;
                cache.bytes += in_block->hdr.size;
                return true;
            }
        }
        return false;
    }

    /// A block of exactly in_len bytes the reserve keeps, or nullptr.
    PGresult_data* takeReservedBlock(pg_block_reserve* in_reserve, size_t in_len)
    {
        if (in_reserve == nullptr)
        {
            return nullptr;
        }
        std::lock_guard<std::mutex> guard(in_reserve->lock);
        for (PGresult_data*& slot : in_reserve->blocks)
        {
            if (slot != nullptr && slot->hdr.size == in_len)
            {
                PGresult_data* block = slot;
                slot = nullptr;
                in_reserve->bytes -= in_len;
                return block;
            }
        }
        return nullptr;
    }

    /// Keeps a freed mapped block for the reserve's connection when it is open
    /// and has room; false when the caller must dispose of it.
    bool keepReservedBlock(pg_block_reserve* in_reserve, PGresult_data* in_block)
    {
        if (in_reserve == nullptr)
        {
            return false;
        }
        std::lock_guard<std::mutex> guard(in_reserve->lock);
        if (!in_reserve->open || in_reserve->bytes + in_block->hdr.size > PGRESULT_CONN_RESERVE_BYTES)
        {
            return false;
        }
        for (PGresult_data*& slot : in_reserve->blocks)
        {
            if (slot == nullptr)
            {
                slot = in_block;
                in_reserve->bytes += in_block->hdr.size;
                return true;
            }
        }
        return false;
    }

    void releaseReserve(pg_block_reserve* in_reserve)
    {
        if (in_reserve != nullptr && in_reserve->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            freeSpare(in_reserve->spareResult.exchange(nullptr));
            freeTuples(in_reserve->tuples, in_reserve->tupArrSize);
            delete in_reserve;
        }
    }

    /// Keeps a cleared result's row array for the connection's next large
    /// result (the larger one when one is kept already); false when the caller
    /// must free it.
    bool keepReservedTuples(pg_block_reserve* in_reserve, pg_result_cell** in_tuples, int in_size)
    {
        if (in_reserve == nullptr || (size_t)in_size * sizeof(pg_result_cell*) < PGRESULT_HUGE_BLOCKSIZE)
        {
            return false;
        }
        pg_result_cell** drop = in_tuples;
        int dropSize = in_size;
        {
            std::lock_guard<std::mutex> guard(in_reserve->lock);
            if (in_reserve->open && in_size > in_reserve->tupArrSize)
            {
                drop = in_reserve->tuples;
                dropSize = in_reserve->tupArrSize;
                in_reserve->tuples = in_tuples;
                in_reserve->tupArrSize = in_size;
            }
        }
        freeTuples(drop, dropSize);
        return true;
    }

    /// The kept row array when it has more than in_size entries, else nullptr.
    pg_result_cell** takeReservedTuples(pg_block_reserve* in_reserve, int in_size, int* out_size)
    {
        if (in_reserve == nullptr)
        {
            return nullptr;
        }
        std::lock_guard<std::mutex> guard(in_reserve->lock);
        if (in_reserve->tuples == nullptr || in_reserve->tupArrSize <= in_size)
        {
            return nullptr;
        }
        pg_result_cell** tuples = in_reserve->tuples;
        *out_size = in_reserve->tupArrSize;
        in_reserve->tuples = nullptr;
        in_reserve->tupArrSize = 0;
        return tuples;
    }

    /// A block of in_size bytes (header included): from malloc, or, when it is
    /// huge-page sized, a block kept by the connection's reserve or the
    /// process's cache, or one mapped from the kernel on a huge-page boundary
    /// with huge pages asked for, so that filling it faults once per 2 MB
    /// instead of once per page.
    PGresult_data* allocBlock(size_t in_size, pg_block_reserve* in_reserve)
    {
        if (in_size < PGRESULT_HUGE_BLOCKSIZE)
        {
            PGresult_data* block = (PGresult_data*)malloc(in_size);
            if (block)
            {
                block->hdr.size = in_size;
            }
            return block;
        }
        const size_t huge = PGRESULT_HUGE_BLOCKSIZE;
        size_t len = (in_size + huge - 1) / huge * huge;
        if (PGresult_data* reserved = takeReservedBlock(in_reserve, len))
        {
            return reserved;
        }
        if (PGresult_data* kept = takeCachedBlock(len))
        {
            return kept;
        }
        PGresult_data* block = (PGresult_data*)mapHuge(len);
        if (block == nullptr)
        {
            return nullptr;
        }
        block->hdr.size = len;
        return block;
    }

    void freeBlock(PGresult_data* in_block, pg_block_reserve* in_reserve)
    {
        if (in_block->hdr.size >= PGRESULT_HUGE_BLOCKSIZE)
        {
            if (!keepReservedBlock(in_reserve, in_block) && !keepCachedBlock(in_block))
            {
                munmap(in_block, in_block->hdr.size);
            }
        }
        else
        {
            free(in_block);
        }
    }
}

size_t pqResultBlockCacheBytes()
{
    BlockCache& cache = blockCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    return cache.bytes;
}

namespace
{
    void releaseCachedBlocks(BlockCache& io_cache)
    {
        for (PGresult_data*& slot : io_cache.blocks)
        {
            if (slot != nullptr)
            {
                munmap(slot, slot->hdr.size);
                slot = nullptr;
            }
        }
        io_cache.bytes = 0;
    }
}

void pqResultBlockCacheRelease()
{
    BlockCache& cache = blockCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    releaseCachedBlocks(cache);
}

pg_block_reserve* pqBlockReserveOpen()
{
    pg_block_reserve* reserve = new (std::nothrow) pg_block_reserve;
    if (reserve != nullptr)
    {
        reserve->refs.store(1);
    }
    return reserve;
}

void pqBlockReserveClose(pg_block_reserve* in_reserve)
{
    if (in_reserve == nullptr)
    {
        return;
    }
    PGresult_data* kept[PGRESULT_CONN_RESERVE_SLOTS] = {};
    pg_result_cell** tuples = nullptr;
    int tupArrSize = 0;
    {
        std::lock_guard<std::mutex> guard(in_reserve->lock);
        in_reserve->open = false;
        for (int i = 0; i < PGRESULT_CONN_RESERVE_SLOTS; i++)
        {
            kept[i] = in_reserve->blocks[i];
            in_reserve->blocks[i] = nullptr;
        }
        in_reserve->bytes = 0;
        tuples = in_reserve->tuples;
        tupArrSize = in_reserve->tupArrSize;
        in_reserve->tuples = nullptr;
        in_reserve->tupArrSize = 0;
    }
    // A result cleared on another thread at this moment may still leave a spare: the reserve's
    // last reference frees it.
    freeSpare(in_reserve->spareResult.exchange(nullptr, std::memory_order_acquire));
    freeTuples(tuples, tupArrSize);
    for (PGresult_data* block : kept)
    {
        if (block != nullptr)
        {
            freeBlock(block, nullptr);
        }
    }
    releaseReserve(in_reserve);
}

size_t pqBlockReserveBytes(pg_block_reserve* in_reserve)
{
    if (in_reserve == nullptr)
    {
        return 0;
    }
    std::lock_guard<std::mutex> guard(in_reserve->lock);
    return in_reserve->bytes;
}

bool pqBlockReserveHasSpare(pg_block_reserve* in_reserve)
{
    return in_reserve != nullptr && in_reserve->spareResult.load(std::memory_order_acquire) != nullptr;
}

void pqResultBlockCacheConnectionOpened()
{
    BlockCache& cache = blockCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    cache.connections++;
}

void pqResultBlockCacheConnectionClosed()
{
    BlockCache& cache = blockCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    if (--cache.connections <= 0)
    {
        cache.connections = 0;
        releaseCachedBlocks(cache);
    }
}

struct pg_shared_attrs
{
    std::atomic<int> refs;
    int count;
    int binary;
    pg_result_column* cols; ///< in the same allocation
    /// A cleared one-row result kept for the command's next row, or nullptr:
    /// streaming reuses one allocation instead of a malloc and free per row.
    std::atomic<pg_result*> spare;
};

namespace
{
    /// Descriptions for the one-row copies of in_src: absent names become
    /// empty texts (unless in_keepAbsent); one reference, held by in_src.
    pg_shared_attrs* makeSharedAttrs(const pg_result* in_src, bool in_keepAbsent = false)
    {
        const int count = in_src->numAttributes;
        size_t textBytes = 0;
        for (int i = 0; i < count; i++)
        {
            const pg_result_column& col = in_src->attDescs[i];
            for (const char* text : {col.name, col.schemaname, col.tablename, col.columnname, col.catalogname})
            {
                textBytes += (text ? strlen(text) : 0) + 1;
            }
        }
        size_t head = (sizeof(pg_shared_attrs) + 7) / 8 * 8;
        size_t colBytes = (size_t)count * sizeof(pg_result_column);
        char* mem = (char*)malloc(head + colBytes + textBytes);
        if (mem == nullptr)
        {
            return nullptr;
        }
        pg_shared_attrs* attrs = new (mem) pg_shared_attrs;
        attrs->refs.store(1);
        attrs->spare.store(nullptr);
        attrs->count = count;
        attrs->binary = 1;
        attrs->cols = (pg_result_column*)(mem + head);
        memcpy(attrs->cols, in_src->attDescs, colBytes);
        char* text = mem + head + colBytes;
        auto copyText = [&text, in_keepAbsent](const char* in_text) -> char*
        {
            if (in_text == nullptr && in_keepAbsent)
            {
                return nullptr;
            }
            size_t len = in_text ? strlen(in_text) : 0;
            memcpy(text, in_text ? in_text : "", len);
            text[len] = '\0';
            char* out = text;
            text += len + 1;
            return out;
        };
        for (int i = 0; i < count; i++)
        {
            pg_result_column& col = attrs->cols[i];
            col.name = copyText(col.name);
            col.schemaname = copyText(col.schemaname);
            col.tablename = copyText(col.tablename);
            col.columnname = copyText(col.columnname);
            col.catalogname = copyText(col.catalogname);
            if (col.format == 0)
            {
                attrs->binary = 0;
            }
        }
        return attrs;
    }

    void releaseSharedAttrs(pg_shared_attrs* in_attrs)
    {
        if (in_attrs != nullptr && in_attrs->refs.fetch_sub(1) == 1)
        {
            free(in_attrs->spare.exchange(nullptr));
            in_attrs->~pg_shared_attrs();
            free(in_attrs);
        }
    }
}

pg_shared_attrs* pqKeepRowDescription(const pg_result* res)
{
    pg_shared_attrs* const attrs = makeSharedAttrs(res, true);
    if (attrs != nullptr)
    {
        attrs->binary = res->binary;
    }
    return attrs;
}

void pqUseRowDescription(pg_result* res, pg_shared_attrs* in_attrs)
{
    in_attrs->refs.fetch_add(1, std::memory_order_relaxed);
    res->keptAttrs = in_attrs;
    res->attDescs = in_attrs->cols;
    res->numAttributes = in_attrs->count;
    res->binary = in_attrs->binary;
}

void pqReleaseRowDescription(pg_shared_attrs* in_attrs)
{
    releaseSharedAttrs(in_attrs);
}

void PQclear(pg_result* res)
{
    if (res == nullptr)
    {
        return;
    }
    // Never needed by a kept spare (emptied when taken), and freed with its last user.
    releaseSharedAttrs(res->keptAttrs);
    res->keptAttrs = nullptr;
    pg_shared_attrs* const attrs = res->sharedAttrs;
    if (attrs != nullptr && res->curBlock == res->inlineBlock && res->inlineBlock->hdr.next == nullptr &&
        res->tuples == res->inlineTuple && res->copiedAttrs == nullptr)
    {
        // A one-row result with no storage beyond its own allocation: kept for
        // the next row of its command when no other is kept already. The
        // reference is dropped only after, so the descriptions (and with them
        // the kept result) outlive the hand-over.
        pg_result* expected = nullptr;
        if (attrs->spare.compare_exchange_strong(expected, res))
        {
            releaseSharedAttrs(attrs);
            return;
        }
    }
    if (spareable(res) && res->blockReserve->open.load(std::memory_order_relaxed))
    {
        // Kept whole for the connection's next result, which then allocates nothing; a spare
        // kept already goes. Rows of a cleared result are nobody's to read, as after free().
        pg_block_reserve* const reserve = res->blockReserve;
        freeSpare(reserve->spareResult.exchange(res, std::memory_order_acq_rel));
        releaseReserve(reserve);
        return;
    }
    releaseSharedAttrs(res->sharedAttrs);
    releaseSharedAttrs(res->copiedAttrs);
    // Oldest block first: freeing from the top of the heap down would shrink the
    // heap (and flush TLBs) once per block.
    PGresult_data* oldestFirst = nullptr;
    while (res->curBlock != nullptr)
    {
        PGresult_data* block = res->curBlock;
        res->curBlock = block->hdr.next;
        block->hdr.next = oldestFirst;
        oldestFirst = block;
    }
    while (oldestFirst != nullptr)
    {
        PGresult_data* block = oldestFirst;
        oldestFirst = block->hdr.next;
        if (block != res->inlineBlock)
        {
            freeBlock(block, res->blockReserve);
        }
    }
    if (res->tuples != res->inlineTuple && !keepReservedTuples(res->blockReserve, res->tuples, res->tupArrSize))
    {
        freeTuples(res->tuples, res->tupArrSize);
    }
    releaseReserve(res->blockReserve);
    free(res);
}

// ---------------------------------------------------------------- storage

void* pqResultAlloc(pg_result* res, size_t nBytes, bool isBinary)
{
    if (nBytes == 0)
    {
        return res->null_field;
    }
    if (isBinary)
    {
        int offset = res->curOffset % PGRESULT_ALIGN_BOUNDARY;
        if (offset)
        {
            int pad = PGRESULT_ALIGN_BOUNDARY - offset;
            res->curOffset += pad;
            res->spaceLeft = res->spaceLeft > pad ? res->spaceLeft - pad : 0;
        }
    }
    if (nBytes > (size_t)INT_MAX)
    {
        return nullptr;
    }
    size_t threshold =
        res->curBlockSize / 2 > PGRESULT_SEP_ALLOC_THRESHOLD ? res->curBlockSize / 2 : PGRESULT_SEP_ALLOC_THRESHOLD;
    if (nBytes >= threshold)
    {
        PGresult_data* block = allocBlock(nBytes + PGRESULT_BLOCK_OVERHEAD, res->blockReserve);
        if (block == nullptr)
        {
            return nullptr;
        }
        char* space = block->space + PGRESULT_BLOCK_OVERHEAD;
        if (res->curBlock)
        {
            block->hdr.next = res->curBlock->hdr.next;
            res->curBlock->hdr.next = block;
        }
        else
        {
            block->hdr.next = nullptr;
            res->curBlock = block;
            res->spaceLeft = 0;
        }
        return space;
    }
    if (res->spaceLeft > 0 && nBytes <= (size_t)res->spaceLeft)
    {
        char* space = res->curBlock->space + res->curOffset;
        res->curOffset += (int)nBytes;
        res->spaceLeft -= (int)nBytes;
        return space;
    }
    size_t size = res->curBlockSize == 0 ? PGRESULT_DATA_BLOCKSIZE : res->curBlockSize * 2;
    if (size > PGRESULT_MAX_BLOCKSIZE)
    {
        size = PGRESULT_MAX_BLOCKSIZE;
    }
    PGresult_data* block = allocBlock(size, res->blockReserve);
    if (block == nullptr)
    {
        return nullptr;
    }
    block->hdr.next = res->curBlock;
    res->curBlock = block;
    res->curBlockSize = size;
    res->curOffset = PGRESULT_BLOCK_OVERHEAD;
    res->spaceLeft = (int)(size - PGRESULT_BLOCK_OVERHEAD);
    char* space = block->space + res->curOffset;
    res->curOffset += (int)nBytes;
    res->spaceLeft -= (int)nBytes;
    return space;
}

void* PQresultAlloc(pg_result* res, size_t nBytes)
{
    return pqResultAlloc(res, nBytes, false);
}

char* pqResultStrdup(pg_result* res, const char* str)
{
    char* space = (char*)pqResultAlloc(res, strlen(str) + 1, false);
    if (space)
    {
        strcpy(space, str);
    }
    return space;
}

char* pqResultCopyText(pg_result* res, const char* in_text, size_t in_len)
{
    char* space = (char*)pqResultAlloc(res, in_len + 1, false);
    if (space)
    {
        memcpy(space, in_text, in_len);
        space[in_len] = '\0';
    }
    return space;
}

void pqSetCommandStatus(pg_result* res, const char* in_tag, size_t in_len)
{
    size_t const n = in_len < CMDSTATUS_LEN - 1 ? in_len : CMDSTATUS_LEN - 1;
    memcpy(res->cmdStatus, in_tag, n);
    res->cmdStatus[n] = '\0';
}

void pqSetResultError(pg_result* res, const char* msg)
{
    if (res == nullptr)
    {
        return;
    }
    if (msg != nullptr && *msg != '\0')
    {
        res->errMsg = pqResultStrdup(res, msg);
    }
    else
    {
        res->errMsg = nullptr;
    }
}

void pqCatenateResultError(pg_result* res, const char* msg)
{
    if (res == nullptr || msg == nullptr)
    {
        return;
    }
    PQExpBufferData errorBuf;
    initPQExpBuffer(&errorBuf);
    if (res->errMsg)
    {
        appendPQExpBufferStr(&errorBuf, res->errMsg);
    }
    appendPQExpBufferStr(&errorBuf, msg);
    pqSetResultError(res, errorBuf.data);
    termPQExpBuffer(&errorBuf);
}

void pqSaveMessageField(pg_result* res, char code, const char* value)
{
    size_t len = strlen(value);
    pgMessageField* pfield = (pgMessageField*)pqResultAlloc(res, offsetof(pgMessageField, contents) + len + 1, true);
    if (pfield == nullptr)
    {
        return;
    }
    pfield->code = code;
    memcpy(pfield->contents, value, len + 1);
    pfield->next = res->errFields;
    res->errFields = pfield;
}

// ---------------------------------------------------------------- current result of a connection

void pqClearAsyncResult(pg_conn* conn)
{
    if (conn->result)
    {
        PQclear(conn->result);
    }
    conn->result = nullptr;
    if (conn->next_result)
    {
        PQclear(conn->next_result);
    }
    conn->next_result = nullptr;
}

void pqSaveErrorResult(pg_conn* conn)
{
    if (conn->result && conn->result->resultStatus == RESULT_FATAL && conn->result->errMsg)
    {
        pqCatenateResultError(conn->result, conn->errorMessage.data);
    }
    else
    {
        pqClearAsyncResult(conn);
        conn->result = PQmakeEmptyPGresult(conn, RESULT_FATAL);
    }
}

pg_result* pqPrepareAsyncResult(pg_conn* conn)
{
    pg_result* res = conn->result;
    if (res)
    {
        // PQerrorMessage agrees with the result handed out. A stream of rows
        // leaves the text empty: nothing to reset then.
        if (conn->errorMessage.len != 0 || PQExpBufferBroken(&conn->errorMessage))
        {
            resetPQExpBuffer(&conn->errorMessage);
        }
        if (res->errMsg)
        {
            appendPQExpBufferStr(&conn->errorMessage, res->errMsg);
        }
    }
    else
    {
        res = PQmakeEmptyPGresult(conn, RESULT_FATAL);
    }
    conn->result = conn->next_result;
    conn->next_result = nullptr;
    return res;
}

// ---------------------------------------------------------------- notices

void pqInternalNotice(const PGNoticeHooks* hooks, const char* fmt, ...)
{
    if (hooks->noticeRec == nullptr)
    {
        return;
    }
    char msgBuf[1024];
    va_list args;
    va_start(args, fmt);
    vsnprintf(msgBuf, sizeof(msgBuf), fmt, args);
    va_end(args);
    pg_result* res = PQmakeEmptyPGresult(nullptr, RESULT_NONFATAL);
    if (res == nullptr)
    {
        return;
    }
    res->noticeHooks = *hooks;
    pqSaveMessageField(res, 'M', msgBuf);
    pqSaveMessageField(res, 'S', "NOTICE");
    pqSaveMessageField(res, 'V', "NOTICE");
    res->errMsg = (char*)pqResultAlloc(res, strlen(msgBuf) + 2, false);
    if (res->errMsg)
    {
        sprintf(res->errMsg, "%s\n", msgBuf);
        res->noticeHooks.noticeRec(res->noticeHooks.noticeRecArg, res);
    }
    PQclear(res);
}

void defaultNoticeProcessor(void*, const char* message)
{
    fprintf(stderr, "%s", message);
}

// ---------------------------------------------------------------- rows

static bool addTuple(pg_result* res, pg_result_cell* tup, const char** errmsgp)
{
    if (res->ntups >= res->tupArrSize)
    {
        int newSize;
        if (res->tupArrSize <= 0)
        {
            newSize = 128;
        }
        else if (res->tupArrSize <= INT_MAX / 2)
        {
            newSize = res->tupArrSize * 2;
        }
        else if (res->tupArrSize < INT_MAX)
        {
            newSize = INT_MAX;
        }
        else
        {
            *errmsgp = "PGresult cannot support more than INT_MAX tuples";
            return false;
        }
        pg_result_cell** newTuples;
        int keptSize = 0;
        pg_result_cell** kept = nullptr;
        if ((size_t)newSize * sizeof(pg_result_cell*) >= PGRESULT_HUGE_BLOCKSIZE)
        {
            kept = takeReservedTuples(res->blockReserve, res->tupArrSize, &keptSize);
        }
        if (kept != nullptr)
        {
            // An earlier result's row array, already faulted in: only the entries so far are copied.
            memcpy(kept, res->tuples, (size_t)res->ntups * sizeof(pg_result_cell*));
            if (res->tuples != res->inlineTuple)
            {
                freeTuples(res->tuples, res->tupArrSize);
            }
            newTuples = kept;
            newSize = keptSize;
        }
        else if (res->tuples != res->inlineTuple && !tuplesMapped(newSize))
        {
            newTuples = (pg_result_cell**)realloc(res->tuples, tuplesBytes(newSize));
        }
        else
        {
            newTuples = allocTuples(newSize);
            if (newTuples != nullptr && res->tuples == res->inlineTuple)
            {
                memcpy(newTuples, res->inlineTuple, (size_t)res->ntups * sizeof(pg_result_cell*));
            }
            else if (newTuples != nullptr)
            {
                moveTuples(res->tuples, res->tupArrSize, res->ntups, newTuples, newSize);
            }
        }
        if (newTuples == nullptr)
        {
            return false;
        }
        res->tupArrSize = newSize;
        res->tuples = newTuples;
    }
    res->tuples[res->ntups] = tup;
    res->ntups++;
    return true;
}

bool pqAddTuple(pg_result* res, pg_result_cell* tup, const char** errmsgp)
{
    return addTuple(res, tup, errmsgp);
}

void pqResultGiveBack(pg_result* res, char* in_space, size_t in_allocated, size_t in_used)
{
    // Only the newest piece of the current block can shrink.
    if (in_allocated > in_used && res->curBlock != nullptr &&
        in_space + in_allocated == res->curBlock->space + res->curOffset)
    {
        res->curOffset -= (int)(in_allocated - in_used);
        res->spaceLeft += (int)(in_allocated - in_used);
    }
}

int pqRowProcessor(pg_conn* conn, const char** errmsgp)
{
    const int nfields = conn->result->numAttributes;
    const PGdataValue* columns = conn->rowBuf;
    size_t valueBytes = 0;
    for (int i = 0; i < nfields; i++)
    {
        if (columns[i].len >= 0)
        {
            valueBytes += (size_t)columns[i].len + 1;
        }
    }
    return pqStoreRow(conn, valueBytes, errmsgp);
}

int pqStoreRow(pg_conn* conn, size_t in_valueBytes, const char** errmsgp)
{
    pg_result* res = conn->result;
    const int nfields = res->numAttributes;
    const PGdataValue* columns = conn->rowBuf;
    // The row's cells and then its values, in one allocation.
    const size_t rowBytes = (size_t)nfields * sizeof(pg_result_cell) + in_valueBytes;
    char* space;
    if (conn->singleRowMode)
    {
        res = pqMakeRowResult(res, rowBytes, &space);
        if (res == nullptr)
        {
            return 0;
        }
    }
    else
    {
        space = (char*)pqResultAlloc(res, rowBytes, true);
        if (space == nullptr)
        {
            return 0;
        }
    }
    pg_result_cell* tup = (pg_result_cell*)space;
    char* values = space + (size_t)nfields * sizeof(pg_result_cell);
    for (int i = 0; i < nfields; i++)
    {
        const int clen = columns[i].len;
        if (clen < 0)
        {
            tup[i].len = -1;
            tup[i].value = res->null_field;
            continue;
        }
        memcpy(values, columns[i].value, (size_t)clen);
        values[clen] = '\0';
        tup[i].len = clen;
        tup[i].value = values;
        values += clen + 1;
    }
    if (conn->singleRowMode)
    {
        pqReadyRowResult(conn, res, tup);
        return 1;
    }
    return addTuple(res, tup, errmsgp) ? 1 : 0;
}

void pqReadyRowResult(pg_conn* conn, pg_result* in_row, pg_result_cell* in_cells)
{
    in_row->tuples[0] = in_cells;
    in_row->ntups = 1;
    in_row->resultStatus = RESULT_SINGLE_ROW;
    conn->next_result = conn->result;
    conn->result = in_row;
    conn->asyncStatus = COMMAND_READY;
}

namespace
{
    /// Bytes of a one-row result's allocation: the record, then its block.
    constexpr size_t kRowRecordBytes = (sizeof(pg_result) + 15) / 16 * 16;
}

pg_result* pqMakeRowResult(pg_result* src, size_t in_rowBytes, char** out_row)
{
    if (in_rowBytes > (size_t)INT_MAX)
    {
        return nullptr;
    }
    if (src->copiedAttrs == nullptr && src->numAttributes > 0 && src->attDescs != nullptr)
    {
        src->copiedAttrs = makeSharedAttrs(src);
        if (src->copiedAttrs == nullptr)
        {
            return nullptr;
        }
    }
    pg_shared_attrs* attrs = src->copiedAttrs;
    // The record, then one block that holds the row (the previous row's
    // allocation when it was cleared and is large enough).
    const size_t needBytes = PGRESULT_BLOCK_OVERHEAD + PGRESULT_ALIGN_BOUNDARY + in_rowBytes;
    size_t blockBytes = needBytes;
    pg_result* res = nullptr;
    if (attrs != nullptr)
    {
        pg_result* spare = attrs->spare.exchange(nullptr);
        if (spare != nullptr)
        {
            const size_t spareBytes = spare->inlineBlock->hdr.size;
            if (spareBytes >= needBytes)
            {
                res = spare;
                blockBytes = spareBytes;
            }
            else
            {
                free(spare);
                // Rows grow: room for twice the last size, so rows that vary keep one allocation.
                blockBytes = needBytes > spareBytes * 2 ? needBytes : spareBytes * 2;
            }
        }
        else
        {
            // Some room to spare, so the next rows (of varying length) fit when reused.
            blockBytes = needBytes < 512 ? 512 : (needBytes + 63) / 64 * 64;
        }
    }
    if (res == nullptr)
    {
        res = (pg_result*)malloc(kRowRecordBytes + blockBytes);
        if (res == nullptr)
        {
            return nullptr;
        }
    }
    memset(res, 0, sizeof(pg_result));
    res->resultStatus = RESULT_ROWS;
    res->client_encoding = src->client_encoding;
    res->descriptionNumber = src->descriptionNumber;
    memcpy(res->cmdStatus, src->cmdStatus, sizeof(res->cmdStatus));
    res->noticeHooks = src->noticeHooks;
    PGresult_data* block = (PGresult_data*)((char*)res + kRowRecordBytes);
    block->hdr.next = nullptr;
    block->hdr.size = blockBytes;
    res->inlineBlock = block;
    res->curBlock = block;
    res->tuples = res->inlineTuple;
    res->tupArrSize = 1;
    // The row first, on the alignment boundary (the block's space starts on one).
    res->curOffset = PGRESULT_BLOCK_OVERHEAD;
    res->spaceLeft = (int)(blockBytes - PGRESULT_BLOCK_OVERHEAD);
    if (out_row != nullptr)
    {
        *out_row = in_rowBytes == 0 ? res->null_field : block->space + res->curOffset;
        res->curOffset += (int)in_rowBytes;
        res->spaceLeft -= (int)in_rowBytes;
    }
    if (attrs != nullptr)
    {
        attrs->refs.fetch_add(1);
        res->sharedAttrs = attrs;
        res->attDescs = attrs->cols;
        res->numAttributes = attrs->count;
        res->binary = attrs->binary;
    }
    return res;
}

pg_result* PQcopyResult(const pg_result* src, int flags)
{
    if (src == nullptr)
    {
        return nullptr;
    }
    pg_result* dest = PQmakeEmptyPGresult(nullptr, RESULT_ROWS);
    if (dest == nullptr)
    {
        return nullptr;
    }
    dest->client_encoding = src->client_encoding;
    strcpy(dest->cmdStatus, src->cmdStatus);
    if (flags & PG_COPYRES_ATTRS)
    {
        if (!PQsetResultAttrs(dest, src->numAttributes, src->attDescs))
        {
            PQclear(dest);
            return nullptr;
        }
    }
    if (flags & PG_COPYRES_NOTICEHOOKS)
    {
        dest->noticeHooks = src->noticeHooks;
    }
    return dest;
}

static char* dupOrEmpty(pg_result* res, const char* in_text)
{
    return pqResultStrdup(res, in_text ? in_text : "");
}

int PQsetResultAttrs(pg_result* res, int numAttributes, pg_result_column* attDescs)
{
    if (res == nullptr || res->numAttributes > 0)
    {
        return 0;
    }
    if (numAttributes <= 0 || attDescs == nullptr)
    {
        return 1;
    }
    // Columns of the caller's, read from no description.
    res->descriptionNumber = 0;
    res->attDescs = (pg_result_column*)pqResultAlloc(res, (size_t)numAttributes * sizeof(pg_result_column), true);
    if (res->attDescs == nullptr)
    {
        return 0;
    }
    res->numAttributes = numAttributes;
    memcpy(res->attDescs, attDescs, (size_t)numAttributes * sizeof(pg_result_column));
    res->binary = 1;
    for (int i = 0; i < numAttributes; i++)
    {
        pg_result_column& col = res->attDescs[i];
        col.name = dupOrEmpty(res, attDescs[i].name);
        col.schemaname = dupOrEmpty(res, attDescs[i].schemaname);
        col.tablename = dupOrEmpty(res, attDescs[i].tablename);
        col.columnname = dupOrEmpty(res, attDescs[i].columnname);
        col.catalogname = dupOrEmpty(res, attDescs[i].catalogname);
        if (col.name == nullptr || col.schemaname == nullptr || col.tablename == nullptr || col.columnname == nullptr ||
            col.catalogname == nullptr)
        {
            return 0;
        }
        if (col.format == 0)
        {
            res->binary = 0;
        }
    }
    return 1;
}
