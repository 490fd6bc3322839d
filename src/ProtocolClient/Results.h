#ifndef KADRO_PROTOCOLCLIENT_RESULTS_H
#define KADRO_PROTOCOLCLIENT_RESULTS_H

// The result record, its block storage, the row processor, notices, and
// the current result of a connection.

#include "ConnRecord.h"

#include <stdbool.h>
#include <stddef.h>

typedef struct pgMessageField
{
    struct pgMessageField* next;
    char code;
    char contents[1]; ///< allocated to the right size
} pgMessageField;

typedef struct pg_result_column
{
    char* name;
    char* schemaname;
    char* tablename;
    char* columnname;
    char* catalogname;
    Oid tableid;
    int columnid;
    int format;
    Oid typid;
    int typlen;
    int atttypmod;
    int notnull;
    int autoincrement;
    int flag3;
    int flag4;
} pg_result_column;

#define CMDSTATUS_LEN 64
/// The first block of a result; each further one is twice the one before, up
/// to PGRESULT_MAX_BLOCKSIZE, so a large result takes few allocations.
#define PGRESULT_DATA_BLOCKSIZE 8192
#define PGRESULT_MAX_BLOCKSIZE (32 * 1024 * 1024)
/// Blocks this large come straight from the kernel, aligned for huge pages.
#define PGRESULT_HUGE_BLOCKSIZE (2 * 1024 * 1024)
/// Freed mapped blocks the process keeps for later results: at most this
/// many, of at most this many bytes together.
#define PGRESULT_BLOCK_CACHE_SLOTS 8
#define PGRESULT_BLOCK_CACHE_BYTES (64 * 1024 * 1024)
/// Freed mapped blocks a connection keeps for its own next results, over the
/// process's cache: a large result's blocks, faulted in once, serve the next
/// one of the same size.
#define PGRESULT_CONN_RESERVE_SLOTS 48
#define PGRESULT_CONN_RESERVE_BYTES ((size_t)512 * 1024 * 1024)
#define PGRESULT_ALIGN_BOUNDARY 8
#define PGRESULT_BLOCK_OVERHEAD 16
/// A request this large (or half the current block, when that is more) gets
/// a block of its own.
#define PGRESULT_SEP_ALLOC_THRESHOLD (PGRESULT_DATA_BLOCKSIZE / 2)

/// A storage block: its header links it to the block made before it and
/// records how it was allocated; the rest is the space handed out.
typedef union PGresult_data
{
    struct
    {
        union PGresult_data* next;
        size_t size; ///< bytes of the block; PGRESULT_HUGE_BLOCKSIZE or more: mapped, not malloc'ed
    } hdr;
    char space[1];
} PGresult_data;

/// Column descriptions shared by the results of one single-row command: made
/// once from the command's description, never changed, freed with the last
/// result that uses them.
typedef struct pg_shared_attrs pg_shared_attrs;

/// A connection's kept blocks: shared by the connection and its results (an
/// atomic count), so a result cleared after its connection is gone frees its
/// blocks as it would without one.
typedef struct pg_block_reserve pg_block_reserve;

struct pg_result
{
    int ntups;
    int numAttributes;
    pg_result_column* attDescs;
    pg_result_cell** tuples;
    int tupArrSize;
    int numParameters;
    Oid* paramDescs;
    ResultStatusType resultStatus;
    char cmdStatus[CMDSTATUS_LEN];
    int binary;
    PGNoticeHooks noticeHooks;
    int client_encoding;
    char* errMsg;
    pgMessageField* errFields;
    char* errQuery;
    char null_field[1];
    PGresult_data* curBlock;
    int curOffset;
    int spaceLeft;
    size_t curBlockSize;            ///< size of the newest ordinary block, 0 before the first
    PGresult_data* inlineBlock;     ///< a block inside the record's own allocation, or nullptr
    pg_result_cell* inlineTuple[1]; ///< the row array of a one-row result
    pg_shared_attrs* sharedAttrs;   ///< the shared descriptions attDescs points into, or nullptr
    pg_shared_attrs* copiedAttrs;   ///< the descriptions made for this result's one-row copies
    pg_block_reserve* blockReserve; ///< the reserve of the connection that made it, or nullptr
    /// The number of the row description's bytes (PQrowDescriptionNumber), 0 for none known.
    uint64_t descriptionNumber;
    pg_shared_attrs* keptAttrs; ///< the connection's kept description attDescs points into, or nullptr
};
pg_result* PQmakeEmptyPGresult(pg_conn* conn, ResultStatusType status);
void* pqResultAlloc(pg_result* res, size_t nBytes, bool isBinary);
/// Bytes of freed mapped blocks kept for later results.
size_t pqResultBlockCacheBytes();
/// Unmaps every kept block.
void pqResultBlockCacheRelease();
/// Counts the connections that exist: blocks are kept only while one does,
/// and the last one to close unmaps them.
void pqResultBlockCacheConnectionOpened();
void pqResultBlockCacheConnectionClosed();
/// A connection's reserve, empty; nullptr when memory is short (its results
/// then use the process's cache alone).
pg_block_reserve* pqBlockReserveOpen();
/// The connection is gone: its kept blocks go to the process's cache (or back
/// to the kernel), and its results' blocks no longer come back to it.
void pqBlockReserveClose(pg_block_reserve* in_reserve);
/// Bytes of the blocks a reserve keeps.
size_t pqBlockReserveBytes(pg_block_reserve* in_reserve);
/// Whether the reserve keeps a cleared result for its connection's next one.
bool pqBlockReserveHasSpare(pg_block_reserve* in_reserve);
char* pqResultStrdup(pg_result* res, const char* str);
/// in_len bytes of in_text, a zero byte after them, in the result's storage.
char* pqResultCopyText(pg_result* res, const char* in_text, size_t in_len);
/// The command tag just read (in_len bytes, no NUL among them) as the result's status, cut to
/// what it holds.
void pqSetCommandStatus(pg_result* res, const char* in_tag, size_t in_len);
void pqSaveMessageField(pg_result* res, char code, const char* value);
void pqSetResultError(pg_result* res, const char* msg);
void pqCatenateResultError(pg_result* res, const char* msg);
void pqClearAsyncResult(pg_conn* conn);
void pqSaveErrorResult(pg_conn* conn);
pg_result* pqPrepareAsyncResult(pg_conn* conn);
/// Stores conn->rowBuf as a row of conn->result (in single-row mode, as a
/// one-row result made ready to hand out). 0 when it cannot: *errmsgp then
/// says why, or stays nullptr for lack of memory.
int pqRowProcessor(pg_conn* conn, const char** errmsgp);
/// pqRowProcessor with what the parser counted already: in_valueBytes is the
/// sum of len + 1 over the non-NULL cells.
int pqStoreRow(pg_conn* conn, size_t in_valueBytes, const char** errmsgp);
/// Appends a row (its cells, in the result's storage) to res; false when the
/// row array cannot grow (*errmsgp says why, or stays as it was for lack of memory).
bool pqAddTuple(pg_result* res, pg_result_cell* tup, const char** errmsgp);
/// Gives back the end of the piece in_space of in_allocated bytes that
/// pqResultAlloc handed out last, keeping in_used bytes; nothing when it was
/// not the last piece of the current block.
void pqResultGiveBack(pg_result* res, char* in_space, size_t in_allocated, size_t in_used);
/// Hands in_row (made by pqMakeRowResult from conn->result, its one row's
/// cells at in_cells) out as the next result of single-row mode.
void pqReadyRowResult(pg_conn* conn, pg_result* in_row, pg_result_cell* in_cells);
void pqInternalNotice(const PGNoticeHooks* hooks, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
pg_result* PQcopyResult(const pg_result* src, int flags);
/// A one-row result for single-row mode: the command tag, client encoding
/// and notice callbacks of src, and src's column descriptions shared, not
/// copied; its storage has room for a row of in_rowBytes, which, when out_row
/// is given, is taken from it at once (8-byte aligned) and returned there.
/// nullptr when memory is short.
pg_result* pqMakeRowResult(pg_result* src, size_t in_rowBytes, char** out_row);
int PQsetResultAttrs(pg_result* res, int numAttributes, pg_result_column* attDescs);
/// A copy of res's column descriptions for later results of the same row description to share
/// (absent texts stay absent); one reference, the caller's. nullptr when memory is short.
pg_shared_attrs* pqKeepRowDescription(const pg_result* res);
/// res's columns are in_attrs's (res has none yet): a reference more, dropped when res is cleared.
void pqUseRowDescription(pg_result* res, pg_shared_attrs* in_attrs);
/// Drops a reference taken by pqKeepRowDescription or pqUseRowDescription.
void pqReleaseRowDescription(pg_shared_attrs* in_attrs);
void defaultNoticeReceiver(void* arg, const pg_result* res);
void defaultNoticeProcessor(void* arg, const char* message);

#define PG_COPYRES_ATTRS 0x01
#define PG_COPYRES_NOTICEHOOKS 0x08

#endif
