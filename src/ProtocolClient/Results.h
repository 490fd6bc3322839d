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
#define PGRESULT_DATA_BLOCKSIZE 8192
#define PGRESULT_ALIGN_BOUNDARY 8
#define PGRESULT_BLOCK_OVERHEAD 8
#define PGRESULT_SEP_ALLOC_THRESHOLD (PGRESULT_DATA_BLOCKSIZE / 2)

typedef union PGresult_data
{
    union PGresult_data* next;
    char space[1];
} PGresult_data;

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
};

pg_result* PQmakeEmptyPGresult(pg_conn* conn, ResultStatusType status);
void* pqResultAlloc(pg_result* res, size_t nBytes, bool isBinary);
char* pqResultStrdup(pg_result* res, const char* str);
void pqSaveMessageField(pg_result* res, char code, const char* value);
void pqSetResultError(pg_result* res, const char* msg);
void pqCatenateResultError(pg_result* res, const char* msg);
void pqClearAsyncResult(pg_conn* conn);
void pqSaveErrorResult(pg_conn* conn);
pg_result* pqPrepareAsyncResult(pg_conn* conn);
int pqRowProcessor(pg_conn* conn, const char** errmsgp);
void pqInternalNotice(const PGNoticeHooks* hooks, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
pg_result* PQcopyResult(const pg_result* src, int flags);
int PQsetResultAttrs(pg_result* res, int numAttributes, pg_result_column* attDescs);
void defaultNoticeReceiver(void* arg, const pg_result* res);
void defaultNoticeProcessor(void* arg, const char* message);

#define PG_COPYRES_ATTRS 0x01
#define PG_COPYRES_NOTICEHOOKS 0x08

#endif
