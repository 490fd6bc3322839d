#ifndef KADRO_PROTOCOLCLIENT_PQCLIENT_H
#define KADRO_PROTOCOLCLIENT_PQCLIENT_H

// Public interface of the wire-protocol client: a plain procedural C library.
// Connections and results are opaque records passed by pointer; functions
// answer integers (1/0 or 0/-1 as each says) and never throw.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    typedef unsigned int Oid;

    typedef struct pg_conn pg_conn;
    typedef struct pg_result pg_result;
    typedef struct pg_cancel pg_cancel;

    typedef enum
    {
        CONNECTION_OK = 0,
        CONNECTION_BAD = 1,
        CONNECTION_STARTED = 2,
        CONNECTION_MADE = 3,
        CONNECTION_AWAITING_RESPONSE = 4,
        CONNECTION_AUTH_OK = 5,
        CONNECTION_SETENV = 6,
        CONNECTION_SSL_STARTUP = 7,
        CONNECTION_NEEDED = 8,
        CONNECTION_CHECK_WRITABLE = 9,
        CONNECTION_CONSUME = 10
    } ConnStatusType;

    typedef enum
    {
        POLLING_FAILED = 0,
        POLLING_READING = 1,
        POLLING_WRITING = 2,
        POLLING_OK = 3
    } PollingStatusType;

    typedef enum
    {
        RESULT_EMPTY_QUERY = 0,
        RESULT_COMMAND_DONE = 1,
        RESULT_ROWS = 2,
        RESULT_COPY_OUT = 3,
        RESULT_COPY_IN = 4,
        RESULT_BAD_RESPONSE = 5,
        RESULT_NONFATAL = 6,
        RESULT_FATAL = 7,
        RESULT_COPY_BOTH = 8,
        RESULT_SINGLE_ROW = 9
    } ResultStatusType;

    typedef enum
    {
        TRANS_IDLE = 0,
        TRANS_ACTIVE = 1,
        TRANS_INTRANS = 2,
        TRANS_INERROR = 3,
        TRANS_UNKNOWN = 4
    } TransactionStatusType;

    /// One value of a result row: its length (-1 for NULL) and its bytes, always
    /// followed by a zero byte. Rows are arrays of cells, one per column.
    typedef struct pg_result_cell
    {
        int32_t len;
        char* value;
    } pg_result_cell;

    /// One element of an option array (the parsed form of connection options).
    typedef struct PQconninfoOption
    {
        char* keyword;
        char* envvar;
        char* compiled;
        char* val;
        char* label;
        char* dispchar;
        int dispsize;
    } PQconninfoOption;

    typedef void (*PQnoticeReceiver)(void* arg, const pg_result* res);
    typedef void (*PQnoticeProcessor)(void* arg, const char* message);
    typedef void (*PQdeadlineHook)(void* arg);
    typedef void (*PQanswerWaitHook)(void* arg, int in_waiting);
    typedef void (*PQparameterStatusHook)(void* arg, const char* name, const char* value);

    // ---- connecting ----
    /// The dbname value is never taken as a connection string here, whatever
    /// expand_dbname says: a database name must not redirect the connection.
    pg_conn* PQconnectdbParams(const char* const* keywords, const char* const* values, int expand_dbname);
    pg_conn* PQconnectStartParams(const char* const* keywords, const char* const* values, int expand_dbname);
    PollingStatusType PQconnectPoll(pg_conn* conn);
    void PQfinish(pg_conn* conn);
    void PQconninfoFree(PQconninfoOption* connOptions);
    /// The options a connect takes where none is given: the connection service's (PGSERVICE), the
    /// environment's and the built-in ones. A service file that cannot be read is the connect's to
    /// report. Free with PQconninfoFree; null when out of memory.
    PQconninfoOption* PQconndefaults(void);
    void PQinitOpenSSL(int do_ssl, int do_crypto);

    // ---- connection accessors ----
    ConnStatusType PQstatus(const pg_conn* conn);
    TransactionStatusType PQtransactionStatus(const pg_conn* conn);
    /// The transaction status the server's last ReadyForQuery reported (TRANS_IDLE once closed),
    /// whatever command is under way since; any thread may ask.
    TransactionStatusType PQreportedTransactionStatus(const pg_conn* conn);
    /// How many times the server has reported the session's transaction newly aborted (a
    /// ReadyForQuery of TRANS_INERROR after one of another status): one number per aborted
    /// transaction. The owner's.
    uint64_t PQtransactionsAborted(const pg_conn* conn);
    const char* PQparameterStatus(const pg_conn* conn, const char* paramName);
    const char* PQdb(const pg_conn* conn);
    const char* PQhost(const pg_conn* conn);
    /// The connection's socket (for a readiness check only), or -1 when none is open.
    int PQsocket(const pg_conn* conn);
    int PQserverVersion(const pg_conn* conn);
    const char* PQextendedProtocolVersion(const pg_conn* conn);
    const char* PQerrorMessage(const pg_conn* conn);
    /// The SQLSTATE of the server's last error, "08001" when a connect reached no server (every
    /// address refused or unreachable, or the host name unknown), else empty.
    const char* PQsqlState(const pg_conn* conn);
    /// 1 when the server at the last address a connect tried sent anything; a connect that failed
    /// with 0 met a peer that closed or stayed silent, or none at all.
    int PQconnectAnswered(const pg_conn* conn);
    int PQsetClientEncoding(pg_conn* conn, const char* encoding);
    PQnoticeProcessor PQsetNoticeProcessor(pg_conn* conn, PQnoticeProcessor proc, void* arg);
    /// Calls hook with each parameter the server reports once connected (ParameterStatus: at a SET
    /// of a reported setting, at the end of the transaction that undoes one), after the value is
    /// kept, on the thread that reads the connection; a null hook calls none.
    void PQsetParameterStatusHook(pg_conn* conn, PQparameterStatusHook hook, void* arg);

    // ---- limits on waiting for the server ----
    /// Bounds each wait for the server once connected (a send that cannot go out, an answer that
    /// does not come) to in_seconds; 0 waits as long as it takes. A wait that runs out ends the
    /// connection: the command fails with "timeout expired" and PQwaitTimedOut answers 1. A
    /// cancel request holds to the same limit.
    void PQsetWaitLimit(pg_conn* conn, int in_seconds);
    int PQwaitTimedOut(const pg_conn* conn);
    /// While in_unbounded is not 0, a wait for the server's answer with nothing left to send (a
    /// statement that runs long) is not bounded by the wait limit: only a command deadline ends
    /// it, and the wait limit then counts from the deadline. Sends keep the wait limit. Off when
    /// the connection is made.
    void PQsetAnswerWaitsUnbounded(pg_conn* conn, int in_unbounded);
    /// Calls in_hook(in_arg) once, on the thread that waits, when a wait for the server is still
    /// going in_milliseconds from now; the wait then goes on, the wait limit counted from the
    /// deadline. A new deadline forgets whether the previous one passed; a negative
    /// in_milliseconds removes the deadline and forgets it too.
    void PQsetCommandDeadline(pg_conn* conn, int64_t in_milliseconds, PQdeadlineHook in_hook, void* in_arg);
    /// 1 when the deadline set last has passed and its hook ran (and was not removed since).
    int PQcommandDeadlinePassed(const pg_conn* conn);
    /// Calls in_hook(in_arg, 1), on the thread that waits, as a wait for the server's answer (nothing
    /// left to send) begins to sleep on the socket, and in_hook(in_arg, 0) when the sleep ends, before
    /// anything that arrived is read: in between the waiting thread changes nothing of the connection.
    /// A null in_hook removes it.
    void PQsetAnswerWaitHook(pg_conn* conn, PQanswerWaitHook in_hook, void* in_arg);

    // ---- cancel ----
    pg_cancel* PQgetCancel(pg_conn* conn);
    void PQfreeCancel(pg_cancel* cancel);
    int PQcancel(pg_cancel* cancel, char* errbuf, int errbufsize);

    // ---- commands ----
    /// The longest message the server takes, its length word counted: 1 GiB less 2 bytes. A
    /// longer one would end the session, so a command with one is refused before anything of it is
    /// sent, and the connection serves on.
#define PQ_MAX_MESSAGE_LENGTH 0x3FFFFFFEu
    /// 1 when the last command was refused unsent because a message of it (its statement text, or
    /// its parameter values together) would be longer than PQ_MAX_MESSAGE_LENGTH.
    int PQmessageTooLong(const pg_conn* conn);
    /// 1 when the last command's error is the server's refusal of its Parse or Bind (it came before
    /// the BindComplete of a command of the extended protocol): nothing of the statement ran. 0 for
    /// an error of the execution itself, and for every other command.
    int PQrefusedUnstarted(const pg_conn* conn);
    /// 1 once the last command's Parse was taken (its ParseComplete came): the statement stands
    /// prepared under its name, whatever the server answered after it.
    int PQparseCompleted(const pg_conn* conn);

    pg_result* PQexec(pg_conn* conn, const char* query);
    pg_result* PQprepare(pg_conn* conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes);
    pg_result* PQdescribePrepared(pg_conn* conn, const char* stmtName);
    int PQclosePrepared(pg_conn* conn, const char* stmtName);

    int PQsendQuery(pg_conn* conn, const char* query);
    int PQsendQueryParams(pg_conn* conn, const char* command, int nParams, const Oid* paramTypes,
                          const char* const* paramValues, const int* paramLengths, const int* paramFormats,
                          int resultFormat);
    int PQsendPrepare(pg_conn* conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes);
    int PQsendQueryPrepared(pg_conn* conn, const char* stmtName, int nParams, const char* const* paramValues,
                            const int* paramLengths, const int* paramFormats, int resultFormat);
    /// What PQsendPrepareExecute describes ahead of the execution: bits of its describe argument.
#define PQ_DESCRIBE_STATEMENT 1
#define PQ_DESCRIBE_TEXT_FIRST 2
    /// PQsendPrepare and PQsendQueryPrepared of the statement in one round trip: Parse, Describe of
    /// the statement when describe has PQ_DESCRIBE_STATEMENT, Bind, Describe of the portal, Execute
    /// and Sync. With PQ_DESCRIBE_TEXT_FIRST a Parse of the query as the unnamed statement, every
    /// parameter's type left to the server, and its Describe go first: the server's own reading of
    /// the text, whatever types the named Parse gives. Each description asked is a result ahead of
    /// the execution's, in that order, as PQsendDescribe's. An error is the command's one result
    /// after the descriptions that came (PQparseCompleted tells whether the named Parse was taken).
    int PQsendPrepareExecute(pg_conn* conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes,
                             int describe, const char* const* paramValues, const int* paramLengths,
                             const int* paramFormats, int resultFormat);
    int PQsendDescribe(pg_conn* conn, char kind, const char* name);
    /// PQsendPrepare and PQsendDescribe of the statement in one round trip: its one result is the
    /// statement's description, as PQsendDescribe's, or the error of the Parse or the Describe.
    int PQsendPrepareDescribe(pg_conn* conn, const char* stmtName, const char* query, int nParams,
                              const Oid* paramTypes);
    int PQsendClose(pg_conn* conn, char kind, const char* name);
    /// Writes a Close of the statement (kind 'S') or portal ('P') name for the next command to carry:
    /// nothing is sent now and no answer is waited for. A command of the extended protocol takes it
    /// before its own messages, under its Sync; a simple query puts a Sync of the closes' own between
    /// them. Their answers are read away with the command's. Between commands only: 1 when written,
    /// 0 when refused (a command in progress, no connection, protocol 2.0, no memory).
    int PQputClose(pg_conn* conn, char kind, const char* name);
    /// Writes a BEGIN (Parse, Bind and Execute of the unnamed statement, no Sync) for the next
    /// command to carry in its flight: nothing is sent now. Its answers are read away with the
    /// command's; its CommandComplete is the server's report that the transaction is open (the
    /// transaction status reads TRANS_INTRANS from then on). An error it meets is the command's
    /// (the server skips the command up to its Sync). A simple query puts a Sync between them.
    /// Between commands only; 1 when written or one is already on its way, 0 when refused (a
    /// command in progress, no connection, protocol 2.0, no memory).
    int PQputBegin(pg_conn* conn);
    /// 1 while a BEGIN written ahead (PQputBegin) has not been answered; any thread may ask.
    int PQbeginAhead(const pg_conn* conn);
    int PQsetSingleRowMode(pg_conn* conn);
    pg_result* PQgetResult(pg_conn* conn);
    int PQisBusy(pg_conn* conn);
    int PQconsumeInput(pg_conn* conn);
    int PQputCopyEnd(pg_conn* conn, const char* errormsg);

    // ---- results ----
    ResultStatusType PQresultStatus(const pg_result* res);
    const char* PQresultErrorMessage(const pg_result* res);
    const char* PQresultErrorField(const pg_result* res, int fieldcode);
    int PQntuples(const pg_result* res);
    /// A number for the bytes of the row description res was read from: two results with the same
    /// nonzero number were read from the same bytes by one connection (a different description read
    /// in between gives the next one a new number). 0 when none is known (no description, one made by
    /// the caller or read by the older protocol, memory short).
    uint64_t PQrowDescriptionNumber(const pg_result* res);
    int PQnfields(const pg_result* res);
    char* PQfname(const pg_result* res, int field_num);
    char* PQfschemaname(const pg_result* res, int field_num);
    char* PQftablename(const pg_result* res, int field_num);
    char* PQfcolumnname(const pg_result* res, int field_num);
    char* PQfcatalogname(const pg_result* res, int field_num);
    Oid PQftable(const pg_result* res, int field_num);
    int PQftablecol(const pg_result* res, int field_num);
    int PQfformat(const pg_result* res, int field_num);
    Oid PQftype(const pg_result* res, int field_num);
    int PQfmod(const pg_result* res, int field_num);
    int PQfnullable(const pg_result* res, int field_num);
    int PQfincrementable(const pg_result* res, int field_num);
    char* PQcmdTuples(pg_result* res);
    /// The command tag ("COMMIT", "ROLLBACK", "INSERT 0 1"); "" for no result or no tag.
    const char* PQcmdStatus(const pg_result* res);
    char* PQgetvalue(const pg_result* res, int tup_num, int field_num);
    int PQgetisnull(const pg_result* res, int tup_num, int field_num);
    pg_result_cell PQgetCell(const pg_result* res, int tup_num, int field_num);
    pg_result_cell** PQgetRowIter(const pg_result* res);
    int PQnparams(const pg_result* res);
    Oid PQparamtype(const pg_result* res, int param_num);
    void PQclear(pg_result* res);
    void* PQresultAlloc(pg_result* res, size_t nBytes);

#ifdef __cplusplus
}
#endif

#endif
