#ifndef KADRO_PROTOCOLCLIENT_PQCLIENTINTERNAL_H
#define KADRO_PROTOCOLCLIENT_PQCLIENTINTERNAL_H

// Internals of the wire-protocol client shared by its source files: the
// connection and result records, the text buffer, the buffered I/O primitives
// and the hook points of the authentication and TLS code.

#include "PQClient.h"

#include <netdb.h>
#include <pwd.h>
#include <signal.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stdint.h>
#include <sys/socket.h>
#include <time.h>

#include <openssl/ssl.h>
#include <openssl/x509.h>

// ---------------------------------------------------------------- text buffer

typedef struct PQExpBufferData
{
    char* data;
    size_t len;
    size_t maxlen; ///< 0 marks a broken buffer
} PQExpBufferData;

typedef PQExpBufferData* PQExpBuffer;

#define PQExpBufferBroken(str) ((str) == NULL || (str)->maxlen == 0)
#define PQExpBufferDataBroken(buf) ((buf).maxlen == 0)

void initPQExpBuffer(PQExpBuffer str);
void termPQExpBuffer(PQExpBuffer str);
void resetPQExpBuffer(PQExpBuffer str);
void markPQExpBufferBroken(PQExpBuffer str);
int enlargePQExpBuffer(PQExpBuffer str, size_t needed);
void printfPQExpBuffer(PQExpBuffer str, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void appendPQExpBuffer(PQExpBuffer str, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
bool appendPQExpBufferVA(PQExpBuffer str, const char* fmt, va_list args) __attribute__((format(printf, 2, 0)));
/// appendPQExpBuffer for a va_list, which it leaves unused.
void appendPQExpBufferV(PQExpBuffer str, const char* fmt, va_list args) __attribute__((format(printf, 2, 0)));
/// Drops everything after the first len bytes; a shorter buffer stays as it is.
void truncatePQExpBuffer(PQExpBuffer str, size_t len);
void appendPQExpBufferStr(PQExpBuffer str, const char* data);
void appendPQExpBufferChar(PQExpBuffer str, char ch);
void appendBinaryPQExpBuffer(PQExpBuffer str, const char* data, size_t datalen);

// ---------------------------------------------------------------- encodings

#define PG_ENCODING_COUNT 42
#define PG_SQL_ASCII 0
#define PG_UTF8 6

int pg_char_to_encoding(const char* name);
const char* pg_encoding_to_char(int encoding);
char* clean_encoding_name(const char* key, char* newkey);
int pg_get_encoding_from_locale(const char* ctype, bool write_message);
int pg_encoding_mblen(int encoding, const char* mbstr);
int pg_encoding_dsplen(int encoding, const char* mbstr);
int pg_encoding_max_length(int encoding);
int pg_utf_mblen(const unsigned char* s);
uint32_t utf8_to_unicode(const unsigned char* c);
unsigned char* unicode_to_utf8(uint32_t c, unsigned char* utf8string);
bool pg_utf8_islegal(const unsigned char* source, int length);
int ucs_wcwidth(uint32_t ucs);

// ---------------------------------------------------------------- base64 and system helpers

int pg_b64_encode(const char* src, int len, char* dst);
int pg_b64_decode(const char* src, int len, char* dst);
int pg_b64_enc_len(int srclen);
int pg_b64_dec_len(int srclen);

int pg_strcasecmp(const char* s1, const char* s2);
int pg_set_noblock(int sock);
char* pqStrerror(int errnum, char* strerrbuf, size_t buflen);
int pqGetpwuid(uid_t uid, struct passwd* resultbuf, char* buffer, size_t buflen, struct passwd** result);
bool pg_strong_random(void* buf, size_t len);

// ---------------------------------------------------------------- connection record

typedef enum
{
    COMMAND_IDLE = 0,
    COMMAND_BUSY = 1,
    COMMAND_READY = 2,
    COMMAND_COPY_IN = 3,
    COMMAND_COPY_OUT = 4,
    COMMAND_COPY_BOTH = 5
} CommandState;

typedef enum
{
    SENT_SIMPLE = 0,
    SENT_EXTENDED = 1,
    SENT_PREPARE = 2,
    SENT_DESCRIBE = 3
} SentKind;

typedef enum
{
    CHT_HOST_NAME = 0,
    CHT_HOST_ADDRESS = 1,
    CHT_UNIX_SOCKET = 2
} ConnHostKind;

#define PG_PROTOCOL(major, minor) (((major) << 16) | (minor))
#define PG_PROTOCOL_MAJOR(v) ((v) >> 16)
#define DEF_PGPORT 5432
#define DEF_PGPORT_STR "5432"
#define UNIXSOCK_PATH_BUFLEN 104
#define NEGOTIATE_SSL_CODE 80877103
#define CANCEL_REQUEST_CODE 80877102

typedef struct SockAddr
{
    struct sockaddr_storage addr;
    socklen_t salen;
} SockAddr;

typedef struct pg_conn_host
{
    ConnHostKind type;
    char* host;
    char* hostaddr;
    char* port;
    char* password; ///< from the password file, or NULL
} pg_conn_host;

typedef struct pgParameterStatus
{
    struct pgParameterStatus* next;
    char* name;  ///< points into the same allocation
    char* value; ///< points into the same allocation
} pgParameterStatus;

typedef struct pgNotify
{
    char* relname;
    int be_pid;
    char* extra;
    struct pgNotify* next;
} pgNotify;

typedef struct PGNoticeHooks
{
    PQnoticeReceiver noticeRec;
    void* noticeRecArg;
    PQnoticeProcessor noticeProc;
    void* noticeProcArg;
} PGNoticeHooks;

/// A field of the data row being parsed: its length (-1 for NULL) and where its
/// bytes start in the input buffer.
typedef struct PGdataValue
{
    int len;
    const char* value;
} PGdataValue;

typedef enum
{
    SETENV_ENCODING_SEND = 0,
    SETENV_ENCODING_WAIT = 1,
    SETENV_OPTION_SEND = 2,
    SETENV_OPTION_WAIT = 3,
    SETENV_VERSION_SEND = 4,
    SETENV_VERSION_WAIT = 5,
    SETENV_ENCODING_QUERY_SEND = 6,
    SETENV_ENCODING_QUERY_WAIT = 7,
    SETENV_IDLE = 8
} SetenvState;

typedef struct EnvironmentOption
{
    const char* envName;
    const char* pgName;
} EnvironmentOption;

extern const EnvironmentOption EnvironmentOptions[];

struct pg_conn
{
    // options (owned texts, NULL when no source gave one)
    char* pghost;
    char* pghostaddr;
    char* pgport;
    char* pgtty;
    char* connect_timeout;
    char* client_encoding_initial;
    char* pgoptions;
    // client_protocol_version, driver_version, os_version and plugin_name go into
    // the start-up packet when set; a plain PostgreSQL server refuses them
    // ("unrecognized configuration parameter"), so tests against it leave them out.
    char* client_protocol_version; ///< replaced by the server's server_protocol_version
    char* appname;
    char* fbappname;
    char* dbName;
    char* replication;
    char* pguser;
    char* pgpass; ///< secret: never traced or put in a message
    char* pgpassfile;
    char* keepalives;
    char* keepalives_idle;
    char* keepalives_interval;
    char* keepalives_count;
    char* sslmode;
    char* sslcompression;
    char* sslkey;
    char* sslcert;
    char* sslrootcert;
    char* sslcrl;
    char* requirepeer;
    char* ssldefaultrootcert;
    char* proxyhost;
    char* proxyport;
    char* proxyauthtype;
    char* proxycredentials; ///< secret
    char* min_tls;
    char* driver_version;
    char* os_version;
    char* plugin_name;
    char* target_session_attrs;

    PGNoticeHooks noticeHooks;

    ConnStatusType status;
    CommandState asyncStatus;
    TransactionStatusType xactStatus;
    char* last_query;
    char last_sqlstate[6];
    bool options_valid;
    bool singleRowMode;
    bool resultHandedOut; ///< PQgetResult has returned a result of the command in progress
    SentKind queryclass;
    pgNotify* notifyHead;
    pgNotify* notifyTail;

    int nconnhost;
    int whichhost; ///< -1 before the first host
    pg_conn_host* connhost;

    int sock; ///< -1 when not open
    SockAddr laddr;
    SockAddr raddr;     ///< the server's own address (also with a proxy)
    SockAddr proxyaddr; ///< the proxy's address when a proxy is used
    int pversion;
    int sversion;

    bool auth_req_received;
    bool password_needed;
    bool sigpipe_so;
    bool sigpipe_flag;
    bool try_next_addr;
    bool try_next_host;
    struct addrinfo* addrlist;
    struct addrinfo* addr_cur;
    int addrlist_family;
    bool send_appname;
    bool retried_without_appname;
    SetenvState setenv_state; ///< protocol 2.0 environment exchange
    const struct EnvironmentOption* next_eo;

    int be_pid;
    int be_key;
    pgParameterStatus* pstatus;
    int client_encoding;
    bool std_strings;
    int verbosity;
    int show_context;
    int copy_is_binary;
    int copy_already_done;

    // input buffer: inStart <= inCursor <= inEnd <= inBufSize
    char* inBuffer;
    int inBufSize;
    int inStart;
    int inCursor;
    int inEnd;
    // output buffer
    char* outBuffer;
    int outBufSize;
    int outCount;
    int outMsgStart; ///< where the length word of the message being built goes, -1 for none
    int outMsgEnd;
    PGdataValue* rowBuf;
    int rowBufLen;

    pg_result* result;
    pg_result* next_result;

    PQExpBufferData errorMessage;
    PQExpBufferData workBuffer;

    // ---- authentication and TLS (owned by the Auth*/Tls* files) ----
    // The Auth*, Scram*, SaslPrep* and Tls* files may add fields here and
    // declarations in the section of the same name further down. Fields start
    // zeroed (the record is calloc'ed); the connect state machine never touches
    // them other than through the hook functions.
    void* sasl_state; ///< SASL exchange state, NULL outside an exchange
    bool ssl_in_use;
    bool allow_ssl_try;
    bool wait_ssl_try;
    SSL* ssl;
    X509* peer;
    void* engine;
    size_t auth_errmark; ///< error text length when the current authentication request began
    // ---- end of authentication and TLS fields ----
};

// ---------------------------------------------------------------- result record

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

// ---------------------------------------------------------------- cancel object

struct pg_cancel
{
    SockAddr raddr;
    pg_conn* conn;
    int be_pid;
    int be_key;
};

// ---------------------------------------------------------------- option handling

PQconninfoOption* conninfo_init(PQExpBuffer errorMessage);
PQconninfoOption* conninfo_array_parse(const char* const* keywords, const char* const* values,
                                       PQExpBuffer errorMessage, bool use_defaults, int expand_dbname);
PQconninfoOption* parse_connection_string(const char* connstr, PQExpBuffer errorMessage, bool use_defaults);
bool recognized_connection_string(const char* connstr);
int uri_prefix_length(const char* connstr);
PQconninfoOption* conninfo_storeval(PQconninfoOption* connOptions, const char* keyword, const char* value,
                                    PQExpBuffer errorMessage, bool ignoreMissing, bool uri_decode);
PQconninfoOption* conninfo_find(PQconninfoOption* connOptions, const char* keyword);
const char* conninfo_getval(PQconninfoOption* connOptions, const char* keyword);
bool conninfo_add_defaults(PQconninfoOption* options, PQExpBuffer errorMessage);
int parseServiceInfo(PQconninfoOption* options, PQExpBuffer errorMessage);
int parseServiceFile(const char* serviceFile, const char* service, PQconninfoOption* options,
                     PQExpBuffer errorMessage, bool* group_found);
bool fillPGconn(pg_conn* conn, PQconninfoOption* connOptions);
bool connectOptions2(pg_conn* conn);
char* passwordFromFile(const char* hostname, const char* port, const char* dbname, const char* username,
                       const char* pgpassfile);
void pgpassfileWarning(pg_conn* conn);
bool pqGetHomeDirectory(char* buf, int bufsize);
char* pg_fe_getauthname(PQExpBuffer errorMessage);
void default_threadlock(int acquire);
int count_comma_separated_elems(const char* input);
char* parse_comma_separated_list(char** startptr, bool* more);
/// Quotes a value for a SET statement: single quotes with embedded quotes doubled.
void appendQuotedLiteral(PQExpBuffer buf, const char* value);

// ---------------------------------------------------------------- connection life cycle

pg_conn* makeEmptyPGconn(void);
void freePGconn(pg_conn* conn);
void closePGconn(pg_conn* conn);
int connectDBStart(pg_conn* conn);
int connectDBComplete(pg_conn* conn);
void pqDropConnection(pg_conn* conn, bool flushInput);
void pqDropServerData(pg_conn* conn);
void release_conn_addrinfo(pg_conn* conn);
int pqPacketSend(pg_conn* conn, char pack_type, const void* buf, size_t buf_len);
/// Connects in_sock to the server, directly or through the proxy (whose CONNECT
/// exchange runs before it returns). Writes nothing into the connection: texts
/// go to io_err. in_finish is an absolute deadline (-1 none). 0 on success.
int connect_by_proxy(int in_sock, const pg_conn* in_conn, const SockAddr* in_target, PQExpBuffer io_err,
                     time_t in_finish, bool* out_inProgress);
/// Builds the CONNECT request for the host entry being tried; false with a
/// message when a text may not go on the request line.
bool pqBuildProxyRequest(const pg_conn* conn, PQExpBuffer out, PQExpBuffer err);
/// Reads a proxy reply up to its blank line (bounded) and checks its status line.
int pqReadProxyReply(int sock, PQExpBuffer err, time_t finish);
char* pg_inet_net_ntop(int af, const void* src, int bits, char* dst, size_t size);
int pqConnectTimeoutSeconds(const pg_conn* conn);

// ---------------------------------------------------------------- buffered I/O

int pqCheckOutBufferSpace(size_t bytes_needed, pg_conn* conn);
int pqCheckInBufferSpace(size_t bytes_needed, pg_conn* conn);
int pqGetc(char* result, pg_conn* conn);
int pqPutc(char c, pg_conn* conn);
int pqGets(PQExpBuffer buf, pg_conn* conn);
int pqGets_append(PQExpBuffer buf, pg_conn* conn);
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

// ---------------------------------------------------------------- protocol 2

void pqParseInput2(pg_conn* conn);
char* pqBuildStartupPacket2(pg_conn* conn, int* packetlen, const EnvironmentOption* options);
PollingStatusType pqSetenvPoll(pg_conn* conn);

// ---------------------------------------------------------------- protocol 3

void pqParseInput3(pg_conn* conn);
int pqGetErrorNotice3(pg_conn* conn, bool isError);
void pqBuildErrorMessage3(PQExpBuffer msg, const pg_result* res, int verbosity, int show_context);
void pqSaveParameterStatus(pg_conn* conn, const char* name, const char* value);
void pqQueueNotify(pg_conn* conn, int in_bePid, const char* in_relname, const char* in_extra);
char* pqBuildStartupPacket3(pg_conn* conn, int* packetlen, const EnvironmentOption* options);
int pqGetInt4(int* result, pg_conn* conn);
int pqGetInt2(int* result, pg_conn* conn);
int pqProtocolVersionNumber(const char* text);

// ---------------------------------------------------------------- results and commands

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
void parseInput(pg_conn* conn);
bool PQexecStart(pg_conn* conn);
pg_result* PQexecFinish(pg_conn* conn);
void pqHandleSendFailure(pg_conn* conn);
void defaultNoticeReceiver(void* arg, const pg_result* res);
void defaultNoticeProcessor(void* arg, const char* message);

#define PG_COPYRES_ATTRS 0x01
#define PG_COPYRES_NOTICEHOOKS 0x08

// ---- authentication and TLS (owned by the Auth*/Tls* files) ----
// Defined by the Auth*, Scram*, SaslPrep* and Tls* files.
//
// pg_fe_sendauth: answers one authentication request; in_areq is the request
//   code already read, in_payloadlen the bytes of the message left at the input
//   cursor (conn->inCursor). It reads its payload with pqGetnchar & co. and
//   queues its answer with pqPutMsgStart/pqPutMsgEnd (the caller flushes).
//   0 on success, -1 with a message appended to conn->errorMessage.
// pg_fe_free_sasl_state: frees conn->sasl_state and sets it NULL (called when a
//   connection is dropped).
// pgtls_*: the TLS layer, reading and writing the socket through
//   pqsecure_raw_read/pqsecure_raw_write. pgtls_open_client answers
//   POLLING_READING/WRITING while it needs the socket, POLLING_OK when done
//   (setting ssl_in_use), POLLING_FAILED with a message in conn->errorMessage.
int pg_fe_sendauth(int32_t areq, int payloadlen, pg_conn* conn);
void pg_fe_free_sasl_state(pg_conn* conn);
void pgtls_init_library(int do_ssl, int do_crypto);
int pgtls_init(pg_conn* conn);
PollingStatusType pgtls_open_client(pg_conn* conn);
void pgtls_close(pg_conn* conn);
ssize_t pgtls_read(pg_conn* conn, void* ptr, size_t len);
ssize_t pgtls_write(pg_conn* conn, const void* ptr, size_t len);
bool pgtls_read_pending(pg_conn* conn);
//
// Notes on the authentication and TLS side:
// - pg_fe_sendauth always leaves conn->inCursor at the end of the payload.
//   Within one request (and one TLS handshake or read/write call) a later
//   message replaces an earlier one of the same call; texts from before the
//   call are kept (conn->auth_errmark).
// - An AuthenticationOk (code 0) after a SCRAM exchange that did not verify
//   the server's signature answers -1: the connection must fail, not retry
//   in clear text.
// - min_tls "1" means TLS 1.1, "0" TLS 1.0, anything else (the default "2")
//   TLS 1.2; a NULL sslmode counts as verify-full.
// - The SASLprep tables are generated at build time (src/ProtocolClient/gen,
//   wired in src/ProtocolClient/CMakeLists.txt).
// ---- end of authentication and TLS declarations ----

#endif
