// The check that turns the option values into the list of hosts to try,
// with the login name and home directory it may need.

#include "ConnectOptions.h"

#include "Connect.h"
#include "Encodings.h"
#include "SupportFunctions.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

// Turns the option texts in a connection record into an array of host records, then fills in
// whatever login data is still missing. connectOptions2 drives the work: it counts and splits the
// comma-separated lists, gives each host a type and a port, and then settles user, database,
// passwords, TLS mode and encoding. The order matters, because the database name defaults to the
// user name and a password lookup needs host, port, database and user. Failures leave through
// failCheck or oom, which mark the connection bad, and options_valid is set only once all checks
// have passed.
#define PGPASSFILE ".pgpass"
// TLS is verified unless a weaker mode is named.
#define DefaultSSLMode "verify-full"

namespace
{
    // One lock for the whole process, initialised statically so it needs no set-up call. It is not
    // recursive: a thread that holds it must not call pg_fe_getauthname, which takes it again.
    pthread_mutex_t s_defaultLock = PTHREAD_MUTEX_INITIALIZER;

    // Guards strdup, which must not be given null. The result is null both for null input and for
    // a failed allocation.
    char* dupOrNull(const char* in_text)
    {
        return in_text ? strdup(in_text) : nullptr;
    }
}

// A nonzero argument locks and zero unlocks, so calls must come in pairs on the same thread. There
// is no return value to carry a failure, hence the abort.
void default_threadlock(int acquire)
{
    if (acquire)
    {
        if (pthread_mutex_lock(&s_defaultLock) != 0)
        {
            fprintf(stderr, "failed to lock mutex\n");
            abort();
        }
    }
    else
    {
        if (pthread_mutex_unlock(&s_defaultLock) != 0)
        {
            fprintf(stderr, "failed to unlock mutex\n");
            abort();
        }
    }
}

// ---------------------------------------------------------------- user and home directory

bool pqGetHomeDirectory(char* buf, int bufsize)
{
    // Holds the texts that the passwd record points to, so pw_dir is valid only while this array
    // lives and has to be copied out.
    char pwdbuf[8192];
    struct passwd pwdstr;
    struct passwd* pwd = nullptr;
    (void)pqGetpwuid(geteuid(), &pwdstr, pwdbuf, sizeof(pwdbuf), &pwd);
    // pwd stays null both when the lookup fails and when the user has no entry, so the return code
    // is not needed here.
    if (pwd == nullptr || pwd->pw_dir == nullptr)
    {
        return false;
    }
    snprintf(buf, bufsize, "%s", pwd->pw_dir);
    return true;
}

// Returns the effective user's name in memory the caller must free, or null. The reason for a null
// goes to errorMessage, which may itself be null if the caller wants no text.
char* pg_fe_getauthname(PQExpBuffer errorMessage)
{
    char* result = nullptr;
    const char* name = nullptr;
    uid_t user_id = geteuid();
    char pwdbuf[8192];
    struct passwd pwdstr;
    struct passwd* pw = nullptr;

    // Held across the lookup and the copy. The function has no early return after this point, so
    // the unlock at the end is reached on success and failure alike.
    default_threadlock(1);
    int pwerr = pqGetpwuid(user_id, &pwdstr, pwdbuf, sizeof(pwdbuf), &pw);
    if (pw != nullptr)
    {
        name = pw->pw_name;
    }
    else if (errorMessage)
    {
        // A null entry has two causes: a nonzero code means the lookup itself failed, while zero
        // means it worked and found no such user.
        if (pwerr != 0)
        {
            char sebuf[256];
            appendPQExpBuffer(errorMessage, "could not look up local user ID %d: %s\n", (int)user_id,
                              pqStrerror(pwerr, sebuf, sizeof(sebuf)));
        }
        else
        {
            appendPQExpBuffer(errorMessage, "local user with ID %d does not exist\n", (int)user_id);
        }
    }
    if (name)
    {
        // name points into pwdbuf, which disappears when the function returns.
        result = strdup(name);
        if (result == nullptr && errorMessage)
        {
            appendPQExpBufferStr(errorMessage, "out of memory\n");
        }
    }
    default_threadlock(0);
    return result;
}

// Counts commas plus one, so "a,b," gives 3 with an empty last element, and an empty text gives 1.
// The input must not be null.
int count_comma_separated_elems(const char* input)
{
    int n = 1;
    for (; *input != '\0'; input++)
    {
        if (*input == ',')
        {
            n++;
        }
    }
    return n;
}

// Copies the text up to the next comma and moves *startptr past it. For "a,,b" three calls give
// "a", "" and "b", with *more true, true and false. An empty element is an empty string, so null
// means only that memory ran out. Once *more is false, *startptr lies beyond the terminator and
// must not be used for another call.
char* parse_comma_separated_list(char** startptr, bool* more)
{
    char* s = *startptr;
    char* e = s;
    while (*e != '\0' && *e != ',')
    {
        ++e;
    }
    *more = (*e == ',');
    size_t len = e - s;
    char* p = (char*)malloc(len + 1);
    if (p)
    {
        memcpy(p, s, len);
        p[len] = '\0';
    }
    *startptr = e + 1;
    return p;
}

// Returns false so that a check can mark the connection bad and leave in one statement; the caller
// writes the message first.
static bool failCheck(pg_conn* conn)
{
    conn->status = CONNECTION_BAD;
    return false;
}

static bool oom(pg_conn* conn)
{
    appendPQExpBufferStr(&conn->errorMessage, "out of memory\n");
    return failCheck(conn);
}

// On false, errorMessage holds the reason and whatever was allocated so far stays attached to
// conn.
bool connectOptions2(pg_conn* conn)
{
    // The address list alone sets the number of hosts when it is given; a name list beside it must
    // then have the same length.
    if (conn->pghostaddr != nullptr && conn->pghostaddr[0] != '\0')
    {
        conn->nconnhost = count_comma_separated_elems(conn->pghostaddr);
    }
    else if (conn->pghost != nullptr && conn->pghost[0] != '\0')
    {
        conn->nconnhost = count_comma_separated_elems(conn->pghost);
    }
    else
    {
        conn->nconnhost = 1;
    }
    // Zeroed memory makes each field null until it is set, and the type, port and password steps
    // below rely on that.
    conn->connhost = (pg_conn_host*)calloc(conn->nconnhost, sizeof(pg_conn_host));
    if (conn->connhost == nullptr)
    {
        return oom(conn);
    }

    if (conn->pghostaddr != nullptr && conn->pghostaddr[0] != '\0')
    {
        char* s = conn->pghostaddr;
        bool more = true;
        for (int i = 0; i < conn->nconnhost && more; i++)
        {
            conn->connhost[i].hostaddr = parse_comma_separated_list(&s, &more);
            if (conn->connhost[i].hostaddr == nullptr)
            {
                return oom(conn);
            }
        }
    }
    if (conn->pghost != nullptr && conn->pghost[0] != '\0')
    {
        int nhosts = count_comma_separated_elems(conn->pghost);
        // Can differ only when addresses set the count: three names beside two addresses stop
        // here, while without addresses nconnhost came from this same name list.
        if (conn->pghostaddr != nullptr && conn->pghostaddr[0] != '\0' && nhosts != conn->nconnhost)
        {
            appendPQExpBuffer(&conn->errorMessage, "could not match %d host names to %d hostaddr values\n", nhosts,
                              conn->nconnhost);
            return failCheck(conn);
        }
        char* s = conn->pghost;
        bool more = true;
        for (int i = 0; i < conn->nconnhost && more; i++)
        {
            conn->connhost[i].host = parse_comma_separated_list(&s, &more);
            if (conn->connhost[i].host == nullptr)
            {
                return oom(conn);
            }
        }
    }

    for (int i = 0; i < conn->nconnhost; i++)
    {
        pg_conn_host* ch = &conn->connhost[i];
        // An address wins over a name in choosing the type, but the name stays in the record and
        // is still used for the password lookup.
        if (ch->hostaddr != nullptr && ch->hostaddr[0] != '\0')
        {
            ch->type = CHT_HOST_ADDRESS;
        }
        else if (ch->host != nullptr && ch->host[0] != '\0')
        {
            // A leading slash marks a socket directory instead of a name to resolve.
            ch->type = ch->host[0] == '/' ? CHT_UNIX_SOCKET : CHT_HOST_NAME;
        }
        else
        {
            // Reached when both are missing or empty, as for the middle element of "a,,b". The old
            // value may be an allocated empty string, so it is freed before being replaced.
            free(ch->host);
            ch->host = strdup("/tmp");
            if (ch->host == nullptr)
            {
                return oom(conn);
            }
            ch->type = CHT_UNIX_SOCKET;
        }
    }

    if (conn->pgport != nullptr && conn->pgport[0] != '\0')
    {
        char* s = conn->pgport;
        bool more = true;
        int i;
        for (i = 0; i < conn->nconnhost && more; i++)
        {
            conn->connhost[i].port = parse_comma_separated_list(&s, &more);
            if (conn->connhost[i].port == nullptr)
            {
                return oom(conn);
            }
        }
        // A single port serves every host: with one port and three hosts the loop stops at i == 1
        // with more false, and the port is copied to hosts 1 and 2.
        if (i == 1 && !more)
        {
            for (i = 1; i < conn->nconnhost; i++)
            {
                conn->connhost[i].port = strdup(conn->connhost[0].port);
                if (conn->connhost[i].port == nullptr)
                {
                    return oom(conn);
                }
            }
        }
        else if (more || i != conn->nconnhost)
        {
            // Two ports for three hosts end the loop with i == 2, and three ports for two hosts
            // leave more true; both end up here.
            appendPQExpBuffer(&conn->errorMessage, "could not match %d port numbers to %d hosts\n",
                              count_comma_separated_elems(conn->pgport), conn->nconnhost);
            return failCheck(conn);
        }
    }

    if (conn->pguser == nullptr || conn->pguser[0] == '\0')
    {
        free(conn->pguser);
        conn->pguser = pg_fe_getauthname(&conn->errorMessage);
        if (!conn->pguser)
        {
            // pg_fe_getauthname has already written the message, so oom would add a second one.
            return failCheck(conn);
        }
    }
    if (conn->dbName == nullptr || conn->dbName[0] == '\0')
    {
        free(conn->dbName);
        // Needs the user name settled just above.
        conn->dbName = strdup(conn->pguser);
        if (!conn->dbName)
        {
            return oom(conn);
        }
    }

    if (conn->pgpass == nullptr || conn->pgpass[0] == '\0')
    {
        if (conn->pgpassfile == nullptr || conn->pgpassfile[0] == '\0')
        {
            char homedir[4096];
            // Without a home directory pgpassfile stays unset, and the lookup below is skipped
            // without an error.
            if (pqGetHomeDirectory(homedir, sizeof(homedir)))
            {
                free(conn->pgpassfile);
                // The 2 covers the slash and the terminator: "/home/u" and ".pgpass" are 7
                // characters each, giving 16 bytes for a path of 15.
                size_t n = strlen(homedir) + strlen(PGPASSFILE) + 2;
                conn->pgpassfile = (char*)malloc(n);
                if (!conn->pgpassfile)
                {
                    return oom(conn);
                }
                snprintf(conn->pgpassfile, n, "%s/%s", homedir, PGPASSFILE);
            }
        }
        if (conn->pgpassfile != nullptr && conn->pgpassfile[0] != '\0')
        {
            for (int i = 0; i < conn->nconnhost; i++)
            {
                // File lines are matched against the name the user gave; the address is used only
                // when there is no name.
                const char* pwhost = conn->connhost[i].host;
                if (pwhost == nullptr || pwhost[0] == '\0')
                {
                    pwhost = conn->connhost[i].hostaddr;
                }
                conn->connhost[i].password =
                    passwordFromFile(pwhost, conn->connhost[i].port, conn->dbName, conn->pguser, conn->pgpassfile);
            }
        }
    }

    // The comparison is exact and case-sensitive. Only a null takes the default, so an empty text
    // is rejected.
    if (conn->sslmode)
    {
        if (strcmp(conn->sslmode, "disable") != 0 && strcmp(conn->sslmode, "allow") != 0 &&
            strcmp(conn->sslmode, "prefer") != 0 && strcmp(conn->sslmode, "require") != 0 &&
            strcmp(conn->sslmode, "verify-ca") != 0 && strcmp(conn->sslmode, "verify-full") != 0)
        {
            appendPQExpBuffer(&conn->errorMessage, "invalid sslmode value: \"%s\"\n", conn->sslmode);
            return failCheck(conn);
        }
    }
    else
    {
        conn->sslmode = strdup(DefaultSSLMode);
        if (!conn->sslmode)
        {
            return oom(conn);
        }
    }

    if (conn->client_encoding_initial && strcmp(conn->client_encoding_initial, "auto") == 0)
    {
        free(conn->client_encoding_initial);
        conn->client_encoding_initial = dupOrNull(pg_encoding_to_char(pg_get_encoding_from_locale(nullptr, true)));
        if (!conn->client_encoding_initial)
        {
            return oom(conn);
        }
    }

    if (conn->target_session_attrs)
    {
        if (strcmp(conn->target_session_attrs, "any") != 0 && strcmp(conn->target_session_attrs, "read-write") != 0)
        {
            appendPQExpBuffer(&conn->errorMessage, "invalid target_session_attrs value: \"%s\"\n",
                              conn->target_session_attrs);
            return failCheck(conn);
        }
    }

    // The parsed number is not used further here; the call serves to reject a bad value before any
    // connection attempt.
    int timeoutSeconds = 0;
    if (!pqParseConnectTimeout(conn->connect_timeout, &timeoutSeconds))
    {
        appendPQExpBuffer(&conn->errorMessage, "invalid connect_timeout value: \"%s\"\n", conn->connect_timeout);
        return failCheck(conn);
    }

    conn->options_valid = true;
    return true;
}
