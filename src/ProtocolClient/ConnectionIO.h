#ifndef KADRO_PROTOCOLCLIENT_CONNECTIONIO_H
#define KADRO_PROTOCOLCLIENT_CONNECTIONIO_H

// Buffered connection I/O: protocol values in and out of the buffers,
// message framing, transfers through the socket or TLS, waiting, and SIGPIPE.

#include "ConnRecord.h"

#include <signal.h>
#include <stdbool.h>
#include <stddef.h>
#include <sys/types.h>
#include <time.h>

int pqCheckOutBufferSpace(size_t bytes_needed, pg_conn* conn);
int pqCheckInBufferSpace(size_t bytes_needed, pg_conn* conn);
int pqGetc(char* result, pg_conn* conn);
int pqPutc(char c, pg_conn* conn);
int pqGets(PQExpBuffer buf, pg_conn* conn);
int pqGets_append(PQExpBuffer buf, pg_conn* conn);
/// The next zero-ended string of the input where it lies, without its zero byte; valid until the
/// next read. EOF when no zero byte comes before the end.
int pqGetsInPlace(const char** out_text, size_t* out_len, pg_conn* conn);
int pqPuts(const char* s, pg_conn* conn);
int pqGetnchar(char* s, size_t len, pg_conn* conn);
int pqSkipnchar(size_t len, pg_conn* conn);
int pqPutnchar(const char* s, size_t len, pg_conn* conn);
int pqGetInt(int* result, size_t bytes, pg_conn* conn);
int pqPutInt(int value, size_t bytes, pg_conn* conn);
int pqPutMsgStart(char msg_type, bool force_len, pg_conn* conn);
int pqPutMsgBytes(const void* buf, size_t len, pg_conn* conn);
int pqPutMsgEnd(pg_conn* conn);
int pqReadData(pg_conn* conn);
int pqSendSome(pg_conn* conn, int len);
int pqFlush(pg_conn* conn);
/// Milliseconds of a clock that never goes back.
int64_t pqMonotonicMs(void);
int pqWait(int forRead, int forWrite, pg_conn* conn);
int pqWaitTimed(int forRead, int forWrite, pg_conn* conn, time_t finish_time);
int pqReadReady(pg_conn* conn);
int pqWriteReady(pg_conn* conn);
int pqSocketCheck(pg_conn* conn, int forRead, int forWrite, time_t end_time);
int pqSocketPoll(int sock, int forRead, int forWrite, time_t end_time);

int pqsecure_initialize(pg_conn* conn);
PollingStatusType pqsecure_open_client(pg_conn* conn);
void pqsecure_close(pg_conn* conn);
ssize_t pqsecure_read(pg_conn* conn, void* ptr, size_t len);
ssize_t pqsecure_write(pg_conn* conn, const void* ptr, size_t len);
ssize_t pqsecure_raw_read(pg_conn* conn, void* ptr, size_t len);
ssize_t pqsecure_raw_write(pg_conn* conn, const void* ptr, size_t len);
int pq_block_sigpipe(sigset_t* osigset, bool* sigpipe_pending);
void pq_reset_sigpipe(sigset_t* osigset, bool sigpipe_pending, bool got_epipe);

#endif
