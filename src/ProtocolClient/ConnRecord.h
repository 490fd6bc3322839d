#ifndef KADRO_PROTOCOLCLIENT_CONNRECORD_H
#define KADRO_PROTOCOLCLIENT_CONNRECORD_H

// The connection record and the types it is made of. The rules its buffers
// and deadlines follow are in src/ProtocolClient/README.md.

#include "PQExpBuffer.h"
#include "ProtocolClient/PQClient.h"

#include <atomic>
#include <netdb.h>
#include <stdbool.h>
#include <stdint.h>
#include <sys/socket.h>
#include <time.h>

#include <openssl/ssl.h>
#include <openssl/x509.h>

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
    /// Freed result blocks kept for this connection's next results (Results.cpp).
    struct pg_block_reserve* blockReserve;

    ConnStatusType status;
    CommandState asyncStatus;
    /// As the server's last ReadyForQuery reported it. Atomic: any thread may ask what the server
    /// reported (PQreportedTransactionStatus) while the owner reads.
    std::atomic<TransactionStatusType> xactStatus;
    /// How often a ReadyForQuery reported the transaction newly aborted (PQtransactionsAborted).
    uint64_t transactionsAborted;
    char* last_query;
    char last_sqlstate[6];
    bool options_valid;
    bool singleRowMode;
    bool resultHandedOut; ///< PQgetResult has returned a result of the command in progress
    bool answerAwaited;   ///< a command went out and nothing was read since: its first read waits
    SentKind queryclass;
    bool bindCompleted; ///< the extended command's BindComplete came: an error after it is the execution's
    /// The command's ParseComplete came: the server holds the statement it parsed, whatever came after.
    bool parseCompleted;
    /// The descriptions of statements an extended command asked ahead of its execution and still
    /// to come: each is a result of its own before the execution's.
    int describeAhead;
    /// The ParseCompletes still to come of Parses ahead of the command's own (a text described
    /// first): they say nothing of the command's statement.
    int parsesAhead;
    /// The last command's error came before its BindComplete: the server refused its Parse or Bind,
    /// so nothing of the statement ran.
    bool refusedUnstarted;
    /// Closes written ahead of the next command (PQputClose) whose answer has not come: their
    /// CloseComplete is read away wherever it arrives, and the next ReadyForQuery ends them all.
    int closesAhead;
    /// A simple query went with a Sync of the closes' own ahead of it: the first ReadyForQuery (and
    /// a refusal before it) is theirs, not the query's.
    bool closesSynced;
    /// The answers still to come of a BEGIN written ahead of the next command (PQputBegin): its
    /// ParseComplete, BindComplete and CommandComplete. Atomic: any thread may ask whether one is
    /// on its way (PQbeginAhead).
    std::atomic<int> beginAhead;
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
    time_t connectDeadline; ///< end of the current connect attempt, -1 for none
    bool addressAnswered;   ///< a byte came from the current address since its connect began
    /// Longest wait for the server once connected (milliseconds, 0 none). Atomic: a cancel on
    /// another thread reads it.
    std::atomic<int> waitLimitMs;
    bool waitTimedOut;          ///< a wait ran past waitLimitMs and ended the connection
    bool answerWaitsUnbounded;  ///< waits for an answer keep to the command deadline, not waitLimitMs
    int64_t commandDeadlineMs;  ///< monotonic time of the command deadline, -1 none
    PQdeadlineHook commandHook; ///< called once, by the waiting thread, at the command deadline
    void* commandHookArg;
    bool commandDeadlinePassed;      ///< the hook ran since the deadline was set
    PQanswerWaitHook answerWaitHook; ///< told when a wait for an answer sleeps on the socket and wakes
    void* answerWaitHookArg;
    int startupScanned;       ///< bytes of a start-up error text already searched for its end
    SetenvState setenv_state; ///< protocol 2.0 environment exchange
    const struct EnvironmentOption* next_eo;

    int be_pid;
    int be_key;
    pgParameterStatus* pstatus;
    int npstatus; ///< entries in pstatus
    int client_encoding;
    PQparameterStatusHook parameterHook;
    void* parameterHookArg;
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
    /// The longest message sent, its length word counted (PQ_MAX_MESSAGE_LENGTH, the server's limit).
    size_t maxMessageLength;
    bool messageTooLong; ///< the last command was refused unsent: a message of it was too long
    PGdataValue* rowBuf;
    int rowBufLen;

    pg_result* result;
    pg_result* next_result;
    /// The body of the last row description read (protocol 3), its number and whether its columns
    /// carried the extended fields: a description of the same bytes gets the same number.
    char* lastRowDesc;
    size_t lastRowDescLen;
    size_t lastRowDescRoom;
    uint64_t lastRowDescNumber;
    bool lastRowDescExtended;
    /// The columns of the last row description once it came twice: later results of the same bytes
    /// share them instead of reading them again (one reference, the connection's).
    struct pg_shared_attrs* lastRowDescAttrs;

    PQExpBufferData errorMessage;
    PQExpBufferData workBuffer;

    // ---- authentication and TLS (owned by the Auth*, Scram* and Tls* files) ----
    // Fields start zeroed (the record is calloc'ed); the connect state machine
    // touches them only through the functions of Auth.h and Tls.h.
    void* sasl_state; ///< SASL exchange state, NULL outside an exchange
    bool ssl_in_use;
    bool allow_ssl_try;
    bool wait_ssl_try;
    SSL* ssl;
    /// The last TLS read stopped on an incomplete record: what is buffered is no whole record,
    /// so only the socket can bring more.
    bool ssl_wants_socket;
    /// Bytes received for TLS and not yet taken by it: one receive serves several records.
    char* ssl_rbuf;
    int ssl_rbuf_start;
    int ssl_rbuf_end;
    /// A TLS read failure met after some bytes were already read: reported by the next read.
    int ssl_held_err;
    int ssl_held_n;
    int ssl_held_errno;
    unsigned long ssl_held_ecode;
    X509* peer;
    void* engine;
    size_t auth_errmark; ///< error text length when the current authentication request began
    // ---- end of authentication and TLS fields ----
};

struct pg_cancel
{
    SockAddr raddr;
    pg_conn* conn;
    int be_pid;
    int be_key;
    int waitLimitMs; ///< the connection's wait limit when the cancel was made
};

#endif
