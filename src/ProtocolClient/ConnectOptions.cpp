// Connection options: the option table, keyword arrays, connection strings and
// URIs, defaults (service file, environment, login name, password file) and
// the check that turns the options into the list of hosts to try.

#include "PQClientInternal.h"

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef KADRO_PQ_SYSCONFDIR
// Used by parseServiceInfo when PGSYSCONFDIR is not set in the environment. The guard lets the
// build supply another directory.
#define KADRO_PQ_SYSCONFDIR "/etc/postgresql-common"
#endif

// Relative to the user's home directory; connectOptions2 builds the full path when no password
// file was named.
#define PGPASSFILE ".pgpass"
// The host name looked up in the password file when the connection has no host or uses the "/tmp"
// socket directory.
#define DefaultHost "localhost"
// TLS is verified unless a weaker mode is named.
#define DefaultSSLMode "verify-full"

namespace
{
    // One row of the option table. The public PQconninfoOption array is built from these rows, and
    // connofs links a row to the pg_conn field that receives the final value.
    struct InternalOption
    {
        // NULL marks the end of the table, and loops over the rows stop there.
        const char* keyword;
        // Environment variable read when the option was not given; NULL when the option has none.
        const char* envvar;
        // Last fallback value. An empty string is still a value and gets stored, while NULL leaves
        // the option unset.
        const char* compiled;
        const char* label;
        // Display hint for programs that show the options in a dialog: "*" hides the value, "D"
        // marks a debugging option, and an empty string means plain display.
        const char* dispchar;
        int dispsize;
        ptrdiff_t connofs; ///< -1: used only while parsing
    };

// Byte offset of a field inside pg_conn. The field must be a char*, because connField reaches it
// through a char** cast that the compiler cannot check.
#define OFS(field) ((ptrdiff_t)offsetof(pg_conn, field))

    // To add an option, add a row here and a char* field in pg_conn; parsing, defaults and
    // fillPGconn then pick it up by walking the table. The last row must keep its NULL keyword,
    // since the array copied from this table relies on it as the end mark as well.
    const InternalOption s_options[] = {
        {"authtype", "PGAUTHTYPE", "", "Database-Authtype", "D", 20, -1},
        {"service", "PGSERVICE", NULL, "Database-Service", "", 20, -1},
        {"user", "PGUSER", NULL, "Database-User", "", 20, OFS(pguser)},
        {"password", "PGPASSWORD", NULL, "Database-Password", "*", 20, OFS(pgpass)},
        {"passfile", "PGPASSFILE", NULL, "Database-Password-File", "", 64, OFS(pgpassfile)},
        {"connect_timeout", "PGCONNECT_TIMEOUT", NULL, "Connect-timeout", "", 10, OFS(connect_timeout)},
        {"dbname", "PGDATABASE", NULL, "Database-Name", "", 20, OFS(dbName)},
        {"host", "PGHOST", NULL, "Database-Host", "", 40, OFS(pghost)},
        {"hostaddr", "PGHOSTADDR", NULL, "Database-Host-IP-Address", "", 45, OFS(pghostaddr)},
        {"port", "PGPORT", DEF_PGPORT_STR, "Database-Port", "", 6, OFS(pgport)},
        {"client_encoding", "PGCLIENTENCODING", NULL, "Client-Encoding", "", 10, OFS(client_encoding_initial)},
        {"tty", "PGTTY", "", "Backend-Debug-TTY", "D", 40, OFS(pgtty)},
        {"options", "PGOPTIONS", "", "Backend-Debug-Options", "D", 40, OFS(pgoptions)},
        {"client_protocol_version", NULL, NULL, "Extended-Protocol-Version", "", 60, OFS(client_protocol_version)},
        {"application_name", "PGAPPNAME", NULL, "Application-Name", "", 64, OFS(appname)},
        {"fallback_application_name", NULL, NULL, "Fallback-Application-Name", "", 64, OFS(fbappname)},
        {"keepalives", NULL, NULL, "TCP-Keepalives", "", 1, OFS(keepalives)},
        {"keepalives_idle", NULL, NULL, "TCP-Keepalives-Idle", "", 10, OFS(keepalives_idle)},
        {"keepalives_interval", NULL, NULL, "TCP-Keepalives-Interval", "", 10, OFS(keepalives_interval)},
        {"keepalives_count", NULL, NULL, "TCP-Keepalives-Count", "", 10, OFS(keepalives_count)},
        {"proxyhost", NULL, NULL, "Proxy-host", "", 40, OFS(proxyhost)},
        {"proxyport", NULL, NULL, "Proxy-port", "", 40, OFS(proxyport)},
        {"proxyauthtype", NULL, NULL, "Proxy-auth-type", "", 40, OFS(proxyauthtype)},
        {"proxycredentials", NULL, NULL, "Proxy-credentials", "", 40, OFS(proxycredentials)},
        {"min_tls", NULL, "2", "Min-TLS", "", 1, OFS(min_tls)},
        {"driver_version", NULL, NULL, "Driver-Version", "", 64, OFS(driver_version)},
        {"os_version", NULL, NULL, "OS-Version", "", 64, OFS(os_version)},
        {"plugin_name", NULL, NULL, "Backend-Debug-Plugin-Name", "", 64, OFS(plugin_name)},
        {"sslmode", "PGSSLMODE", DefaultSSLMode, "SSL-Mode", "", 12, OFS(sslmode)},
        {"sslcompression", "PGSSLCOMPRESSION", "0", "SSL-Compression", "", 1, OFS(sslcompression)},
        {"sslcert", "PGSSLCERT", NULL, "SSL-Client-Cert", "", 64, OFS(sslcert)},
        {"sslkey", "PGSSLKEY", NULL, "SSL-Client-Key", "", 64, OFS(sslkey)},
        {"sslrootcert", "PGSSLROOTCERT", NULL, "SSL-Root-Certificate", "", 64, OFS(sslrootcert)},
        {"ssldefaultrootcert", "PGSSLDEFAULTROOTCERT", NULL, "SSL-Default-Root-Certificate", "", 64,
         OFS(ssldefaultrootcert)},
        {"sslcrl", "PGSSLCRL", NULL, "SSL-Revocation-List", "", 64, OFS(sslcrl)},
        {"requirepeer", "PGREQUIREPEER", NULL, "Require-Peer", "", 10, OFS(requirepeer)},
        {"replication", NULL, NULL, "Replication", "D", 5, OFS(replication)},
        {"target_session_attrs", "PGTARGETSESSIONATTRS", "any", "Target-Session-Attrs", "", 11,
         OFS(target_session_attrs)},
        {NULL, NULL, NULL, NULL, NULL, 0, -1},
    };

#undef OFS

    // Turns the stored offset into a pointer to the string field of this connection. A row whose
    // connofs is -1 has no field, so callers must skip it first, as fillPGconn does.
    char** connField(pg_conn* conn, const InternalOption& in_option)
    {
        return (char**)((char*)conn + in_option.connofs);
    }

    // strdup must not be handed NULL, so NULL is passed through. A NULL result therefore means
    // either that there was no text or that the allocation failed.
    char* dupOrNull(const char* in_text)
    {
        return in_text ? strdup(in_text) : NULL;
    }

    // One lock for the whole process, ready without an init call. It is a plain mutex, so a thread
    // that already holds it must not take it again.
    pthread_mutex_t s_defaultLock = PTHREAD_MUTEX_INITIALIZER;
}

// Nonzero takes the process-wide lock, zero releases it. Calls have to be paired on the same
// thread, as pg_fe_getauthname does around its user lookup. There is no return value to report a
// failure through, so a failing mutex call ends the process instead of letting the caller run on
// without the lock.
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

// Releases an array made by conninfo_init. Accepting NULL lets error paths call it without a
// check. Only the val strings and the array itself are owned; the loop needs the terminating row
// to be intact.
void PQconninfoFree(PQconninfoOption* connOptions)
{
    if (connOptions == NULL)
    {
        return;
    }
    for (PQconninfoOption* option = connOptions; option->keyword != NULL; option++)
    {
        free(option->val);
    }
    free(connOptions);
}

// Allocates a fresh option array in which no value is set yet. The caller owns it and releases it
// with PQconninfoFree. Unlike the defaults code further down, this needs a real errorMessage
// buffer.
PQconninfoOption* conninfo_init(PQExpBuffer errorMessage)
{
    // The count includes the terminating row, so the copy ends with a NULL keyword too and can be
    // walked without knowing its length.
    size_t count = sizeof(s_options) / sizeof(s_options[0]);
    PQconninfoOption* options = (PQconninfoOption*)calloc(count, sizeof(PQconninfoOption));
    if (options == NULL)
    {
        appendPQExpBufferStr(errorMessage, "out of memory\n");
        return NULL;
    }
    for (size_t i = 0; i < count; i++)
    {
        // the table's texts are constant and never freed
        options[i].keyword = (char*)s_options[i].keyword;
        options[i].envvar = (char*)s_options[i].envvar;
        options[i].compiled = (char*)s_options[i].compiled;
        options[i].val = NULL;
        options[i].label = (char*)s_options[i].label;
        options[i].dispchar = (char*)s_options[i].dispchar;
        options[i].dispsize = s_options[i].dispsize;
    }
    return options;
}

// Exact, case-sensitive lookup. The result points into the array, so callers can change the value
// in place; NULL means the keyword is unknown.
PQconninfoOption* conninfo_find(PQconninfoOption* connOptions, const char* keyword)
{
    for (PQconninfoOption* option = connOptions; option->keyword != NULL; option++)
    {
        if (strcmp(option->keyword, keyword) == 0)
        {
            return option;
        }
    }
    return NULL;
}

// NULL stands both for an unknown keyword and for an option without a value. The string still
// belongs to the array and becomes invalid once that option is replaced or the array is freed.
const char* conninfo_getval(PQconninfoOption* connOptions, const char* keyword)
{
    PQconninfoOption* option = conninfo_find(connOptions, keyword);
    return option ? option->val : NULL;
}

static char* conninfo_uri_decode(const char* str, PQExpBuffer errorMessage);

// Stores a private copy of value under keyword and returns the option, or NULL on failure. With
// ignoreMissing an unknown keyword fails without any message, so a caller that sets it has to word
// the error itself. With uri_decode the copy is percent-decoded first.
PQconninfoOption* conninfo_storeval(PQconninfoOption* connOptions, const char* keyword, const char* value,
                                    PQExpBuffer errorMessage, bool ignoreMissing, bool uri_decode)
{
    // "requiressl" has no row in the table and is translated to "sslmode" before the lookup: a
    // value starting with 1 becomes "require", anything else "prefer".
    if (strcmp(keyword, "requiressl") == 0)
    {
        keyword = "sslmode";
        if (value[0] == '1')
        {
            value = "require";
        }
        else
        {
            value = "prefer";
        }
    }
    PQconninfoOption* option = conninfo_find(connOptions, keyword);
    if (option == NULL)
    {
        if (!ignoreMissing)
        {
            appendPQExpBuffer(errorMessage, "invalid connection option \"%s\"\n", keyword);
        }
        return NULL;
    }
    char* value_copy;
    if (uri_decode)
    {
        value_copy = conninfo_uri_decode(value, errorMessage);
        if (value_copy == NULL)
        {
            return NULL;
        }
    }
    else
    {
        value_copy = strdup(value);
        if (value_copy == NULL)
        {
            appendPQExpBufferStr(errorMessage, "out of memory\n");
            return NULL;
        }
    }
    // The old value goes only after the new copy exists, so a failed decode or allocation leaves
    // the option as it was. Replacing it also means that the last duplicate wins: "host=a host=b"
    // ends with b.
    free(option->val);
    option->val = value_copy;
    return option;
}

// ---------------------------------------------------------------- key=value strings

static PQconninfoOption* conninfo_parse(const char* conninfo, PQExpBuffer errorMessage, bool use_defaults)
{
    PQconninfoOption* options = conninfo_init(errorMessage);
    if (options == NULL)
    {
        return NULL;
    }
    // The parser cuts names and values out of a private copy by writing terminators into it, so
    // the caller's string stays untouched. conninfo_storeval copies each value, which is why this
    // buffer can be freed at the end.
    char* buf = strdup(conninfo);
    if (buf == NULL)
    {
        appendPQExpBufferStr(errorMessage, "out of memory\n");
        PQconninfoFree(options);
        return NULL;
    }
    char* cp = buf;
    while (*cp)
    {
        // Whitespace separates the pairs; leading and trailing whitespace of the whole string is
        // dropped here as well.
        if (isspace((unsigned char)*cp))
        {
            cp++;
            continue;
        }
        char* pname = cp;
        while (*cp)
        {
            if (*cp == '=')
            {
                break;
            }
            // A name may be followed by whitespace before the equals sign, as in "host = db1". The
            // name is terminated at the first blank and the rest of the gap is skipped, so cp
            // should then stand on "=".
            if (isspace((unsigned char)*cp))
            {
                *cp++ = '\0';
                while (*cp)
                {
                    if (!isspace((unsigned char)*cp))
                    {
                        break;
                    }
                    cp++;
                }
                break;
            }
            cp++;
        }
        // Reached at the end of the string or at some other word: in "host db1" the name is "host"
        // and cp stands on "d".
        if (*cp != '=')
        {
            appendPQExpBuffer(errorMessage, "missing \"=\" after \"%s\" in connection info string\n", pname);
            PQconninfoFree(options);
            free(buf);
            return NULL;
        }
        *cp++ = '\0';
        // Whitespace after the equals sign is skipped too, so an empty value has to be written as
        // ''. In "host= port=1" the value of host would be "port=1".
        while (*cp)
        {
            if (!isspace((unsigned char)*cp))
            {
                break;
            }
            cp++;
        }
        char* pval = cp;
        if (*cp != '\'')
        {
            // cp2 is the write position and cp the read position. Dropping backslashes lets cp2
            // fall behind cp but never pass it, so the value can be rewritten in place.
            char* cp2 = pval;
            while (*cp)
            {
                if (isspace((unsigned char)*cp))
                {
                    *cp++ = '\0';
                    break;
                }
                if (*cp == '\\')
                {
                    cp++;
                    if (*cp != '\0')
                    {
                        *cp2++ = *cp++;
                    }
                }
                else
                {
                    *cp2++ = *cp++;
                }
            }
            *cp2 = '\0';
        }
        else
        {
            // The write position starts on the opening quote itself, so the unquoted text slides
            // one place to the left and overwrites it.
            char* cp2 = pval;
            cp++;
            for (;;)
            {
                // The terminator before a closing quote is an error; without this test the loop
                // would read past the buffer.
                if (*cp == '\0')
                {
                    appendPQExpBufferStr(errorMessage, "unterminated quoted string in connection info string\n");
                    PQconninfoFree(options);
                    free(buf);
                    return NULL;
                }
                if (*cp == '\\')
                {
                    cp++;
                    if (*cp != '\0')
                    {
                        *cp2++ = *cp++;
                    }
                    // Going round again keeps an escaped quote from ending the value, and sends a
                    // trailing backslash to the end-of-string test above.
                    continue;
                }
                if (*cp == '\'')
                {
                    *cp2 = '\0';
                    // Parsing resumes right after the closing quote, so the next pair may follow
                    // even without a blank in between.
                    cp++;
                    break;
                }
                *cp2++ = *cp++;
            }
        }
        // ignoreMissing is off here, so a misspelled keyword in a connection string is reported by
        // conninfo_storeval and the whole parse is given up.
        if (!conninfo_storeval(options, pname, pval, errorMessage, false, false))
        {
            PQconninfoFree(options);
            free(buf);
            return NULL;
        }
    }
    free(buf);
    // Defaults come last, since they fill only the options that the string left without a value.
    if (use_defaults && !conninfo_add_defaults(options, errorMessage))
    {
        PQconninfoFree(options);
        return NULL;
    }
    return options;
}

// ---------------------------------------------------------------- URIs

int uri_prefix_length(const char* connstr)
{
    // The result serves both as a yes/no answer and as the number of characters to skip: 13 or 11
    // for the two accepted schemes, 0 for anything else. The comparison is case-sensitive.
    if (strncmp(connstr, "postgresql://", 13) == 0)
    {
        return 13;
    }
    if (strncmp(connstr, "postgres://", 11) == 0)
    {
        return 11;
    }
    return 0;
}

// Tells a connection string from a plain database name. A single "=" anywhere is enough, so
// "sales" is a name while "dbname=sales" gets parsed.
bool recognized_connection_string(const char* connstr)
{
    return uri_prefix_length(connstr) != 0 || strchr(connstr, '=') != NULL;
}

// Accepts both letter cases. *value is written only when the result is true, so callers must test
// the result before using it.
static bool get_hexdigit(char digit, int* value)
{
    if ('0' <= digit && digit <= '9')
    {
        *value = digit - '0';
    }
    else if ('A' <= digit && digit <= 'F')
    {
        *value = digit - 'A' + 10;
    }
    else if ('a' <= digit && digit <= 'f')
    {
        *value = digit - 'a' + 10;
    }
    else
    {
        return false;
    }
    return true;
}

// Returns a decoded copy that the caller frees, or NULL with a message. Decoding shrinks the text,
// three characters becoming one, so a buffer of the input's size is enough: "a%20b" takes five
// characters and yields the three of "a b".
static char* conninfo_uri_decode(const char* str, PQExpBuffer errorMessage)
{
    char* buf = (char*)malloc(strlen(str) + 1);
    if (buf == NULL)
    {
        appendPQExpBufferStr(errorMessage, "out of memory\n");
        return NULL;
    }
    char* p = buf;
    const char* q = str;
    for (;;)
    {
        if (*q != '%')
        {
            // The assignment copies the terminator as well and then ends the loop, so the result
            // is complete when the loop is left.
            if (!(*(p++) = *(q++)))
            {
                break;
            }
        }
        else
        {
            int hi, lo;
            ++q;
            // The short circuit matters at the end of the string: for "%" or "%4" the terminator
            // is rejected as a digit before anything behind it is read.
            if (!(get_hexdigit(*q++, &hi) && get_hexdigit(*q++, &lo)))
            {
                appendPQExpBuffer(errorMessage, "invalid percent-encoded token: \"%s\"\n", str);
                free(buf);
                return NULL;
            }
            // For "%2F" hi is 2 and lo is 15, giving 32 + 15 = 47, which is "/".
            int c = (hi << 4) | lo;
            // A decoded zero byte would silently cut the value short, since it is handled as a C
            // string from here on.
            if (c == 0)
            {
                appendPQExpBuffer(errorMessage, "forbidden value %%00 in percent-encoded value: \"%s\"\n", str);
                free(buf);
                return NULL;
            }
            *(p++) = (char)c;
        }
    }
    return buf;
}

// Reads "key=value" pairs joined by "&" and stores them in connOptions. The text is cut up in
// place, so params must be writable. Pairs stored before a bad one remain stored; the caller
// discards the whole array on failure.
static bool conninfo_uri_parse_params(char* params, PQconninfoOption* connOptions, PQExpBuffer errorMessage)
{
    while (*params)
    {
        char* keyword = params;
        char* value = NULL;
        char* p = params;
        bool malloced = false;
        for (;;)
        {
            if (*p == '=')
            {
                // Only one bare "=" is allowed per pair; one inside a value has to be written as
                // %3D.
                if (value != NULL)
                {
                    appendPQExpBuffer(errorMessage,
                                      "extra key/value separator \"=\" in URI query parameter: \"%s\"\n", keyword);
                    return false;
                }
                *p++ = '\0';
                value = p;
            }
            else if (*p == '&' || *p == '\0')
            {
                // p steps over "&" but stays on the terminator, so the outer loop ends cleanly
                // after the last pair.
                if (*p != '\0')
                {
                    *p++ = '\0';
                }
                if (value == NULL)
                {
                    appendPQExpBuffer(errorMessage,
                                      "missing key/value separator \"=\" in URI query parameter: \"%s\"\n", keyword);
                    return false;
                }
                break;
            }
            else
            {
                ++p;
            }
        }
        // Decoding happens after the split, so an encoded %26 or %3D is data and does not act as a
        // separator.
        keyword = conninfo_uri_decode(keyword, errorMessage);
        if (keyword == NULL)
        {
            return false;
        }
        char* dvalue = conninfo_uri_decode(value, errorMessage);
        if (dvalue == NULL)
        {
            free(keyword);
            return false;
        }
        malloced = true;
        const char* storeKey = keyword;
        const char* storeVal = dvalue;
        // The spelling "ssl=true" is accepted as an alias for sslmode "require". Other values of
        // "ssl" are not translated and end as an invalid parameter, because the table has no such
        // keyword.
        if (strcmp(keyword, "ssl") == 0 && strcmp(dvalue, "true") == 0)
        {
            storeKey = "sslmode";
            storeVal = "require";
        }
        // With ignoreMissing on, conninfo_storeval says nothing about an unknown keyword. An
        // unchanged message length after a failure is how that case is told from an allocation
        // failure, which has already written its own text.
        size_t oldmsglen = errorMessage->len;
        if (!conninfo_storeval(connOptions, storeKey, storeVal, errorMessage, true, false))
        {
            if (errorMessage->len == oldmsglen)
            {
                appendPQExpBuffer(errorMessage, "invalid URI query parameter: \"%s\"\n", keyword);
            }
            if (malloced)
            {
                free(keyword);
                free(dvalue);
            }
            return false;
        }
        free(keyword);
        free(dvalue);
        params = p;
    }
    return true;
}

// Splits a URI into options. After the scheme, "bob@h1:5433,h2/sales?connect_timeout=5" gives user
// "bob", host "h1,h2", port "5433,", dbname "sales" and one query parameter. Each part is cut out
// by overwriting its delimiter with a terminator, and prevchar remembers that delimiter to decide
// what comes next.
static bool conninfo_uri_parse_options(PQconninfoOption* options, const char* uri, PQExpBuffer errorMessage)
{
    int prefix_len;
    char* p;
    char* start;
    char prevchar = '\0';
    char* user = NULL;
    char* host = NULL;
    bool retval = false;
    PQExpBufferData hostbuf;
    PQExpBufferData portbuf;

    // Both buffers are initialised before the first jump to cleanup, which releases them on every
    // path.
    initPQExpBuffer(&hostbuf);
    initPQExpBuffer(&portbuf);
    if (PQExpBufferDataBroken(hostbuf) || PQExpBufferDataBroken(portbuf))
    {
        appendPQExpBufferStr(errorMessage, "out of memory\n");
        goto cleanup;
    }
    {
        // buf lives in an inner block because C++ does not allow a goto to jump forward over an
        // initialised variable in the same scope. cleanup therefore cannot see it, and each exit
        // from this block has to free buf itself.
        char* buf = strdup(uri);
        if (buf == NULL)
        {
            appendPQExpBufferStr(errorMessage, "out of memory\n");
            goto cleanup;
        }
        start = buf;
        prefix_len = uri_prefix_length(uri);
        // parse_connection_string checks the prefix before coming here, so this guards against
        // other ways of reaching the routine.
        if (prefix_len == 0)
        {
            appendPQExpBuffer(errorMessage, "invalid URI propagated to internal parser routine: \"%s\"\n", uri);
            free(buf);
            goto cleanup;
        }
        start += prefix_len;
        p = start;

        // user part ends at '@'; when none, p returns to the start
        while (*p && *p != '@' && *p != '/')
        {
            ++p;
        }
        // The search stopped at the first "/" as well, so an "@" in the database name or in the
        // query does not start a user part.
        if (*p == '@')
        {
            user = start;
            p = user;
            // An "@" is known to follow, so this loop and the one over the password need no test
            // for the end of the string.
            while (*p != ':' && *p != '@')
            {
                ++p;
            }
            prevchar = *p;
            *p = '\0';
            // An empty user is not stored, which leaves the option open for the defaults. The same
            // goes for an empty password or database name.
            if (*user && !conninfo_storeval(options, "user", user, errorMessage, false, true))
            {
                free(buf);
                goto cleanup;
            }
            if (prevchar == ':')
            {
                const char* passwd = ++p;
                while (*p != '@')
                {
                    ++p;
                }
                *p = '\0';
                if (*passwd && !conninfo_storeval(options, "password", passwd, errorMessage, false, true))
                {
                    free(buf);
                    goto cleanup;
                }
            }
            start = ++p;
        }
        else
        {
            p = start;
        }

        // Runs once per host in the comma-separated list. Hosts and ports are collected in two
        // parallel lists that connectOptions2 later matches by position.
        do
        {
            if (prevchar == ',')
            {
                start = p;
            }
            // IPv6 addresses contain colons, so they stand in brackets to keep them apart from the
            // port. The brackets themselves are not stored.
            if (*p == '[')
            {
                host = ++p;
                while (*p && *p != ']')
                {
                    ++p;
                }
                if (!*p)
                {
                    appendPQExpBuffer(errorMessage,
                                      "end of string reached when looking for matching \"]\" in IPv6 host address "
                                      "in URI: \"%s\"\n",
                                      uri);
                    free(buf);
                    goto cleanup;
                }
                if (p == host)
                {
                    appendPQExpBuffer(errorMessage, "IPv6 host address may not be empty in URI: \"%s\"\n", uri);
                    free(buf);
                    goto cleanup;
                }
                *(p++) = '\0';
                // Only the end, a port, a path, a query or the next host may follow the closing
                // bracket. The reported position counts from 1.
                if (*p && *p != ':' && *p != '/' && *p != '?' && *p != ',')
                {
                    appendPQExpBuffer(errorMessage,
                                      "unexpected character \"%c\" at position %d in URI (expected \":\" or \"/\"): "
                                      "\"%s\"\n",
                                      *p, (int)(p - buf + 1), uri);
                    free(buf);
                    goto cleanup;
                }
            }
            else
            {
                // An unbracketed host may be empty, for example when the path follows the scheme
                // at once.
                host = p;
                while (*p && *p != ':' && *p != '/' && *p != '?' && *p != ',')
                {
                    ++p;
                }
            }
            // The delimiter must be saved before it is overwritten, since it decides whether a
            // port, another host, the path or the query comes next.
            prevchar = *p;
            *p = '\0';
            // Still percent-encoded here; conninfo_storeval decodes the joined list. That is how a
            // socket directory can be given as %2Ftmp, whose slash would otherwise end the host
            // part.
            appendPQExpBufferStr(&hostbuf, host);
            if (prevchar == ':')
            {
                const char* port = ++p;
                while (*p && *p != '/' && *p != '?' && *p != ',')
                {
                    ++p;
                }
                prevchar = *p;
                *p = '\0';
                appendPQExpBufferStr(&portbuf, port);
            }
            if (prevchar != ',')
            {
                break;
            }
            ++p;
            // A comma goes into both lists even when this host had no port, so entry n of one list
            // keeps belonging to entry n of the other.
            appendPQExpBufferChar(&hostbuf, ',');
            appendPQExpBufferChar(&portbuf, ',');
        } while (true);

        // The append calls report no failure of their own; running out of memory marks the buffer
        // as broken, so one test after the loop covers them.
        if (PQExpBufferDataBroken(hostbuf) || PQExpBufferDataBroken(portbuf))
        {
            appendPQExpBufferStr(errorMessage, "out of memory\n");
            free(buf);
            goto cleanup;
        }
        // a list of nothing but commas counts as not given
        if (strspn(hostbuf.data, ",") != hostbuf.len &&
            !conninfo_storeval(options, "host", hostbuf.data, errorMessage, false, true))
        {
            free(buf);
            goto cleanup;
        }
        // Two hosts without ports leave "," in this buffer. Skipping it keeps the port option
        // unset, so that the environment or the built-in port can still fill it.
        if (strspn(portbuf.data, ",") != portbuf.len &&
            !conninfo_storeval(options, "port", portbuf.data, errorMessage, false, true))
        {
            free(buf);
            goto cleanup;
        }
        // The loop leaves prevchar as the end of the string, "/" or "?", so this is the "/" case
        // and p stands on the overwritten slash.
        if (prevchar && prevchar != '?')
        {
            const char* dbname = ++p;
            while (*p && *p != '?')
            {
                ++p;
            }
            prevchar = *p;
            *p = '\0';
            if (*dbname && !conninfo_storeval(options, "dbname", dbname, errorMessage, false, true))
            {
                free(buf);
                goto cleanup;
            }
        }
        // Anything left now is a query; p stands on the overwritten "?".
        if (prevchar)
        {
            ++p;
            if (!conninfo_uri_parse_params(p, options, errorMessage))
            {
                free(buf);
                goto cleanup;
            }
        }
        free(buf);
        retval = true;
    }

cleanup:
    termPQExpBuffer(&hostbuf);
    termPQExpBuffer(&portbuf);
    return retval;
}

// Wraps the URI parser with allocation and defaults. The caller owns the returned array; on
// failure it is released here, and NULL is returned with the reason in errorMessage.
static PQconninfoOption* conninfo_uri_parse(const char* uri, PQExpBuffer errorMessage, bool use_defaults)
{
    PQconninfoOption* options = conninfo_init(errorMessage);
    if (options == NULL)
    {
        return NULL;
    }
    if (!conninfo_uri_parse_options(options, uri, errorMessage))
    {
        PQconninfoFree(options);
        return NULL;
    }
    if (use_defaults && !conninfo_add_defaults(options, errorMessage))
    {
        PQconninfoFree(options);
        return NULL;
    }
    return options;
}

// Chooses the parser by the scheme prefix; text without one is read as key=value pairs. The caller
// frees the result with PQconninfoFree. With use_defaults off, the options not written in the
// string keep a NULL value, which conninfo_array_parse depends on.
PQconninfoOption* parse_connection_string(const char* connstr, PQExpBuffer errorMessage, bool use_defaults)
{
    if (uri_prefix_length(connstr) != 0)
    {
        return conninfo_uri_parse(connstr, errorMessage, use_defaults);
    }
    return conninfo_parse(connstr, errorMessage, use_defaults);
}

// ---------------------------------------------------------------- keyword arrays

PQconninfoOption* conninfo_array_parse(const char* const* keywords, const char* const* values,
                                       PQExpBuffer errorMessage, bool use_defaults, int expand_dbname)
{
    // Holds the parsed form of a "dbname" that is itself a connection string, and stays NULL when
    // there is none. keywords ends with a NULL entry and values runs parallel to it.
    PQconninfoOption* dbname_options = NULL;
    int i = 0;

    // The first pass only looks for the first "dbname" that has a value, so a malformed connection
    // string is reported before anything else is built.
    if (expand_dbname)
    {
        while (keywords[i])
        {
            const char* pvalue = values[i];
            if (strcmp(keywords[i], "dbname") == 0 && pvalue)
            {
                if (recognized_connection_string(pvalue))
                {
                    // Defaults are off so that only what the string really names is set. Otherwise
                    // its defaults would overwrite keywords given earlier in the array.
                    dbname_options = parse_connection_string(pvalue, errorMessage, false);
                    if (dbname_options == NULL)
                    {
                        return NULL;
                    }
                }
                break;
            }
            ++i;
        }
    }

    PQconninfoOption* options = conninfo_init(errorMessage);
    if (options == NULL)
    {
        PQconninfoFree(dbname_options);
        return NULL;
    }

    i = 0;
    while (keywords[i])
    {
        const char* pname = keywords[i];
        const char* pvalue = values[i];
        // NULL and empty values count as not given, and their keyword is not even checked against
        // the table.
        if (pvalue != NULL && pvalue[0] != '\0')
        {
            PQconninfoOption* option = conninfo_find(options, pname);
            if (option == NULL)
            {
                appendPQExpBuffer(errorMessage, "invalid connection option \"%s\"\n", pname);
                PQconninfoFree(options);
                PQconninfoFree(dbname_options);
                return NULL;
            }
            // The string's settings are merged at the position of its "dbname" entry, so order
            // decides. With host "a" given before a dbname of "host=b" the result is b; with host
            // "a" given after it the result is a.
            if (strcmp(pname, "dbname") == 0 && dbname_options)
            {
                for (PQconninfoOption* str_option = dbname_options; str_option->keyword != NULL; str_option++)
                {
                    // Options that the string did not mention are skipped, which keeps what
                    // earlier keywords have set.
                    if (str_option->val != NULL)
                    {
                        for (int k = 0; options[k].keyword; k++)
                        {
                            if (strcmp(options[k].keyword, str_option->keyword) == 0)
                            {
                                free(options[k].val);
                                options[k].val = strdup(str_option->val);
                                if (!options[k].val)
                                {
                                    appendPQExpBufferStr(errorMessage, "out of memory\n");
                                    PQconninfoFree(options);
                                    PQconninfoFree(dbname_options);
                                    return NULL;
                                }
                                break;
                            }
                        }
                    }
                }
                // later "dbname" keywords are plain database names
                PQconninfoFree(dbname_options);
                dbname_options = NULL;
            }
            else
            {
                free(option->val);
                option->val = strdup(pvalue);
                if (!option->val)
                {
                    appendPQExpBufferStr(errorMessage, "out of memory\n");
                    PQconninfoFree(options);
                    PQconninfoFree(dbname_options);
                    return NULL;
                }
            }
        }
        ++i;
    }
    PQconninfoFree(dbname_options);

    if (use_defaults && !conninfo_add_defaults(options, errorMessage))
    {
        PQconninfoFree(options);
        return NULL;
    }
    return options;
}

// ---------------------------------------------------------------- defaults and service files

/// A copy of in_value becomes the option's value.
static bool setDefaultValue(PQconninfoOption* io_option, const char* in_value, PQExpBuffer errorMessage)
{
    // The old pointer is overwritten without being freed, so this may be called only for an option
    // whose value is still NULL.
    io_option->val = strdup(in_value);
    if (!io_option->val)
    {
        if (errorMessage)
        {
            appendPQExpBufferStr(errorMessage, "out of memory\n");
        }
        return false;
    }
    return true;
}

// Fills the options that have no value yet. For each one the order is service file, environment
// variable, then built-in value, and the login name for "user". errorMessage may be NULL, in which
// case failures give no text.
bool conninfo_add_defaults(PQconninfoOption* options, PQExpBuffer errorMessage)
{
    // The service file runs first so that its entries win over the environment. Without an
    // errorMessage buffer a service failure is ignored and the other defaults are still applied.
    if (parseServiceInfo(options, errorMessage) != 0 && errorMessage)
    {
        return false;
    }
    for (PQconninfoOption* option = options; option->keyword != NULL; option++)
    {
        if (option->val != NULL)
        {
            continue;
        }
        if (option->envvar != NULL)
        {
            const char* tmp = getenv(option->envvar);
            // A variable that is set but empty still counts and stops the search for a default.
            // connectOptions2 later treats an empty host, port, user or database name as not
            // given.
            if (tmp != NULL)
            {
                if (!setDefaultValue(option, tmp, errorMessage))
                {
                    return false;
                }
                continue;
            }
        }
        // Reached only when PGSSLMODE is not set. PGREQUIRESSL has to be tried before the built-in
        // mode, which would otherwise always be taken.
        if (strcmp(option->keyword, "sslmode") == 0)
        {
            const char* requiresslenv = getenv("PGREQUIRESSL");
            if (requiresslenv != NULL && requiresslenv[0] == '1')
            {
                if (!setDefaultValue(option, "require", errorMessage))
                {
                    return false;
                }
                continue;
            }
        }
        if (option->compiled != NULL)
        {
            if (!setDefaultValue(option, option->compiled, errorMessage))
            {
                return false;
            }
            continue;
        }
        if (strcmp(option->keyword, "user") == 0)
        {
            // A failed lookup is not an error here: the value stays NULL, and connectOptions2
            // repeats the lookup with a message buffer.
            option->val = pg_fe_getauthname(NULL);
            continue;
        }
    }
    return true;
}

// Finds the named service in the user's service file or, failing that, in the system-wide one, and
// merges its entries into options. Returns 0 when no service is asked for or when it was found and
// read, otherwise a nonzero code. errorMessage may be NULL.
int parseServiceInfo(PQconninfoOption* options, PQExpBuffer errorMessage)
{
    const char* service = conninfo_getval(options, "service");
    char serviceFile[8300];
    const char* env;
    bool group_found = false;
    int status;
    struct stat stat_buf;

    // A service given as an option goes before the environment variable. The environment is read
    // here directly because the defaults loop has not run yet at this point.
    if (service == NULL)
    {
        service = getenv("PGSERVICE");
    }
    if (service == NULL)
    {
        return 0;
    }
    // A file named by PGSERVICEFILE is opened without a check, so its absence is an error. The
    // file in the home directory is optional: if it does not exist, the search moves on to the
    // system directory.
    if ((env = getenv("PGSERVICEFILE")) != NULL)
    {
        snprintf(serviceFile, sizeof(serviceFile), "%s", env);
    }
    else
    {
        char homedir[4096];
        if (!pqGetHomeDirectory(homedir, sizeof(homedir)))
        {
            goto next_file;
        }
        snprintf(serviceFile, sizeof(serviceFile), "%s/%s", homedir, ".pg_service.conf");
        if (stat(serviceFile, &stat_buf) != 0)
        {
            goto next_file;
        }
    }
    status = parseServiceFile(serviceFile, service, options, errorMessage, &group_found);
    // Only a file that was read without error and lacks the service leads on to the system-wide
    // file. A broken file ends the search even if the other one would have the entry.
    if (group_found || status != 0)
    {
        return status;
    }

next_file:
    snprintf(serviceFile, sizeof(serviceFile), "%s/pg_service.conf",
             getenv("PGSYSCONFDIR") ? getenv("PGSYSCONFDIR") : KADRO_PQ_SYSCONFDIR);
    if (stat(serviceFile, &stat_buf) != 0)
    {
        goto last_file;
    }
    status = parseServiceFile(serviceFile, service, options, errorMessage, &group_found);
    if (status != 0)
    {
        return status;
    }

last_file:
    // Arriving here without a match means that no file defined the service, and an explicitly
    // requested service must not be dropped silently.
    if (!group_found)
    {
        if (errorMessage)
        {
            appendPQExpBuffer(errorMessage, "definition of service \"%s\" not found\n", service);
        }
        return 3;
    }
    return 0;
}

// Reads the "[service]" section of one file into options. Returns 0 on success, 1 when the file
// cannot be opened, 2 for an overlong line and 3 for a bad entry or lack of memory. A missing
// section is not an error: the result is 0 and *group_found stays false, so the caller must look
// at both. *group_found has to be false on entry.
int parseServiceFile(const char* serviceFile, const char* service, PQconninfoOption* options,
                     PQExpBuffer errorMessage, bool* group_found)
{
    int linenr = 0;
    char buf[256];
    // The "e" flag marks the descriptor close-on-exec, so a program started meanwhile by another
    // thread does not inherit it.
    FILE* f = fopen(serviceFile, "re");
    if (f == NULL)
    {
        if (errorMessage)
        {
            appendPQExpBufferStr(errorMessage, "service file not found\n");
        }
        return 1;
    }
    int result = 0;
    while (fgets(buf, sizeof(buf), f) != NULL)
    {
        linenr++;
        // fgets stores at most 255 characters. A full buffer may hold only part of a line, so it
        // is refused rather than reading the rest as a separate entry.
        if (strlen(buf) >= sizeof(buf) - 1)
        {
            if (errorMessage)
            {
                appendPQExpBuffer(errorMessage, "line %d too long in service file\n", linenr);
            }
            result = 2;
            break;
        }
        size_t len = strlen(buf);
        // Removes LF and CRLF line ends. Other trailing blanks stay part of the value.
        while (len > 0 && (buf[len - 1] == '\n' || buf[len - 1] == '\r'))
        {
            buf[--len] = '\0';
        }
        char* line = buf;
        while (*line && isspace((unsigned char)line[0]))
        {
            line++;
        }
        if (line[0] == '\0' || line[0] == '#')
        {
            continue;
        }
        if (line[0] == '[')
        {
            // A second header after the wanted section ends the reading, so a repeated section of
            // the same name further down has no effect.
            if (*group_found)
            {
                break; // the group has ended
            }
            // The bracket test rules out longer names. For service "db" the character at index 3
            // must be "]", which holds for "[db]" but not for "[db2]". strncmp runs first, so that
            // index is known to lie within the line.
            if (strncmp(line + 1, service, strlen(service)) == 0 && line[strlen(service) + 1] == ']')
            {
                *group_found = true;
            }
            else
            {
                *group_found = false;
            }
            continue;
        }
        // Entries of other sections are skipped without a check, so an error there does not
        // disturb this service.
        if (!*group_found)
        {
            continue;
        }
        char* key = line;
        // The key is everything before the first "=", including any blank in front of it, so "host
        // =x" is not recognised. The value may contain further "=" signs.
        char* val = strchr(line, '=');
        if (val == NULL)
        {
            if (errorMessage)
            {
                appendPQExpBuffer(errorMessage, "syntax error in service file, line %d\n", linenr);
            }
            result = 3;
            break;
        }
        *val++ = '\0';
        // A section may not refer to another service; refusing it also rules out sections that
        // include each other.
        if (strcmp(key, "service") == 0)
        {
            if (errorMessage)
            {
                appendPQExpBuffer(errorMessage,
                                  "nested service specifications not supported in service file, line %d\n",
                                  linenr);
            }
            result = 3;
            break;
        }
        PQconninfoOption* option = conninfo_find(options, key);
        if (option == NULL)
        {
            if (errorMessage)
            {
                appendPQExpBuffer(errorMessage, "syntax error in service file, line %d\n", linenr);
            }
            result = 3;
            break;
        }
        // A value already set is kept, so explicit options win over the service file, and within a
        // section the first of two equal keys counts.
        if (option->val == NULL)
        {
            option->val = strdup(val);
            if (!option->val)
            {
                if (errorMessage)
                {
                    appendPQExpBufferStr(errorMessage, "out of memory\n");
                }
                result = 3;
                break;
            }
        }
    }
    fclose(f);
    return result;
}

// ---------------------------------------------------------------- user and home directory

bool pqGetHomeDirectory(char* buf, int bufsize)
{
    // The directory comes from the user database for the effective user, not from the HOME
    // variable. pw_dir may point into this local buffer, so the text must be copied out before
    // returning. False means there is no entry; a path longer than bufsize is cut.
    char pwdbuf[8192];
    struct passwd pwdstr;
    struct passwd* pwd = NULL;
    (void)pqGetpwuid(geteuid(), &pwdstr, pwdbuf, sizeof(pwdbuf), &pwd);
    if (pwd == NULL || pwd->pw_dir == NULL)
    {
        return false;
    }
    snprintf(buf, bufsize, "%s", pwd->pw_dir);
    return true;
}

// Name of the effective user as a string the caller frees, or NULL. errorMessage may be NULL for
// callers that can live without a name, such as conninfo_add_defaults.
char* pg_fe_getauthname(PQExpBuffer errorMessage)
{
    char* result = NULL;
    const char* name = NULL;
    uid_t user_id = geteuid();
    char pwdbuf[8192];
    struct passwd pwdstr;
    struct passwd* pw = NULL;

    // From here on the function has a single exit, so that the lock is released on every path.
    default_threadlock(1);
    int pwerr = pqGetpwuid(user_id, &pwdstr, pwdbuf, sizeof(pwdbuf), &pw);
    if (pw != NULL)
    {
        name = pw->pw_name;
    }
    else if (errorMessage)
    {
        // A nonzero code means that the lookup itself failed; zero without an entry means that
        // there is no such user.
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
        // The name may lie in the local buffer above, so it must be duplicated before the function
        // returns.
        result = strdup(name);
        if (result == NULL && errorMessage)
        {
            appendPQExpBufferStr(errorMessage, "out of memory\n");
        }
    }
    default_threadlock(0);
    return result;
}

// ---------------------------------------------------------------- the record and the check

bool fillPGconn(pg_conn* conn, PQconninfoOption* connOptions)
{
    // Copies the parsed options into the string fields of conn. An option without a value leaves
    // its field as it is. Fields copied before a failure stay set and belong to conn.
    for (const InternalOption* option = s_options; option->keyword; option++)
    {
        if (option->connofs < 0)
        {
            // These options have no field in pg_conn; "service", for instance, has done its work
            // once the service file is read.
            continue;
        }
        const char* tmp = conninfo_getval(connOptions, option->keyword);
        if (tmp)
        {
            char** connmember = connField(conn, *option);
            // The previous string is released first, so filling the same record again does not
            // leak.
            free(*connmember);
            *connmember = strdup(tmp);
            if (*connmember == NULL)
            {
                appendPQExpBufferStr(&conn->errorMessage, "out of memory\n");
                return false;
            }
        }
    }
    return true;
}

int count_comma_separated_elems(const char* input)
{
    // There is one element more than there are commas, so an empty string counts as one, and "a,"
    // counts as two with the last one empty.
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

// Cuts the next element off the list and returns it as a string the caller frees. For "a,b" the
// first call gives "a" and sets *more, the second gives "b" and clears it. After the last element
// *startptr lies behind the terminator, so no further call may be made once *more is false. NULL
// means out of memory, not end of list; an empty element comes back as "".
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

// Marks the connection as bad and returns false, so a check can end with a single return
// statement. The message must have been appended before.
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

// Turns the option strings into the connhost array with one entry per host to try, and checks the
// remaining values. The order matters: ports need the host count, the database name falls back to
// the user, and the password lookup needs host, port, database and user. On failure conn is marked
// bad, and what was allocated so far stays attached to it.
bool connectOptions2(pg_conn* conn)
{
    // The address list sets the number of entries when there is one, then the host list. With
    // neither there is a single entry, which becomes the local socket below.
    if (conn->pghostaddr != NULL && conn->pghostaddr[0] != '\0')
    {
        conn->nconnhost = count_comma_separated_elems(conn->pghostaddr);
    }
    else if (conn->pghost != NULL && conn->pghost[0] != '\0')
    {
        conn->nconnhost = count_comma_separated_elems(conn->pghost);
    }
    else
    {
        conn->nconnhost = 1;
    }
    // Zeroed memory leaves host, address, port and password at NULL for whatever the lists do not
    // supply.
    conn->connhost = (pg_conn_host*)calloc(conn->nconnhost, sizeof(pg_conn_host));
    if (conn->connhost == NULL)
    {
        return oom(conn);
    }

    if (conn->pghostaddr != NULL && conn->pghostaddr[0] != '\0')
    {
        char* s = conn->pghostaddr;
        bool more = true;
        for (int i = 0; i < conn->nconnhost && more; i++)
        {
            conn->connhost[i].hostaddr = parse_comma_separated_list(&s, &more);
            if (conn->connhost[i].hostaddr == NULL)
            {
                return oom(conn);
            }
        }
    }
    if (conn->pghost != NULL && conn->pghost[0] != '\0')
    {
        int nhosts = count_comma_separated_elems(conn->pghost);
        // With both lists given, entry n of one describes entry n of the other, so their lengths
        // must agree: two names with one address are refused.
        if (conn->pghostaddr != NULL && conn->pghostaddr[0] != '\0' && nhosts != conn->nconnhost)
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
            if (conn->connhost[i].host == NULL)
            {
                return oom(conn);
            }
        }
    }

    for (int i = 0; i < conn->nconnhost; i++)
    {
        pg_conn_host* ch = &conn->connhost[i];
        // The address goes first: when an entry has both, the host name does not decide the type.
        // Otherwise a leading "/" marks a socket directory, and an entry with neither falls back
        // to the socket in /tmp.
        if (ch->hostaddr != NULL && ch->hostaddr[0] != '\0')
        {
            ch->type = CHT_HOST_ADDRESS;
        }
        else if (ch->host != NULL && ch->host[0] != '\0')
        {
            ch->type = ch->host[0] == '/' ? CHT_UNIX_SOCKET : CHT_HOST_NAME;
        }
        else
        {
            // An empty element of the host list is an allocated empty string, so it must be freed
            // before it is replaced.
            free(ch->host);
            ch->host = strdup("/tmp");
            if (ch->host == NULL)
            {
                return oom(conn);
            }
            ch->type = CHT_UNIX_SOCKET;
        }
    }

    if (conn->pgport != NULL && conn->pgport[0] != '\0')
    {
        char* s = conn->pgport;
        bool more = true;
        int i;
        for (i = 0; i < conn->nconnhost && more; i++)
        {
            conn->connhost[i].port = parse_comma_separated_list(&s, &more);
            if (conn->connhost[i].port == NULL)
            {
                return oom(conn);
            }
        }
        // A single port applies to every host. With "5433" and three hosts the loop above stops
        // after one round with more cleared, and the port is copied to the other two.
        if (i == 1 && !more)
        {
            for (i = 1; i < conn->nconnhost; i++)
            {
                conn->connhost[i].port = strdup(conn->connhost[0].port);
                if (conn->connhost[i].port == NULL)
                {
                    return oom(conn);
                }
            }
        }
        else if (more || i != conn->nconnhost)
        {
            // Any other difference is refused: "5433,5434" with three hosts stops at i = 2, and
            // with one host it stops while more is still set.
            appendPQExpBuffer(&conn->errorMessage, "could not match %d port numbers to %d hosts\n",
                              count_comma_separated_elems(conn->pgport), conn->nconnhost);
            return failCheck(conn);
        }
    }

    // This time the lookup gets a message buffer, since no connection can be described without a
    // user name.
    if (conn->pguser == NULL || conn->pguser[0] == '\0')
    {
        free(conn->pguser);
        conn->pguser = pg_fe_getauthname(&conn->errorMessage);
        if (!conn->pguser)
        {
            return failCheck(conn);
        }
    }
    // The database is named after the user by default, so this has to follow the step that settles
    // the user.
    if (conn->dbName == NULL || conn->dbName[0] == '\0')
    {
        free(conn->dbName);
        conn->dbName = strdup(conn->pguser);
        if (!conn->dbName)
        {
            return oom(conn);
        }
    }

    // An explicit password makes the password file unnecessary, and it is then not read at all.
    if (conn->pgpass == NULL || conn->pgpass[0] == '\0')
    {
        if (conn->pgpassfile == NULL || conn->pgpassfile[0] == '\0')
        {
            char homedir[4096];
            // Without a home directory no path is built, and the connection simply goes on without
            // a password file.
            if (pqGetHomeDirectory(homedir, sizeof(homedir)))
            {
                free(conn->pgpassfile);
                // Two extra characters, for the slash and the terminator.
                size_t n = strlen(homedir) + strlen(PGPASSFILE) + 2;
                conn->pgpassfile = (char*)malloc(n);
                if (!conn->pgpassfile)
                {
                    return oom(conn);
                }
                snprintf(conn->pgpassfile, n, "%s/%s", homedir, PGPASSFILE);
            }
        }
        if (conn->pgpassfile != NULL && conn->pgpassfile[0] != '\0')
        {
            for (int i = 0; i < conn->nconnhost; i++)
            {
                // The lookup prefers the host name over the numeric address, so file entries are
                // written with the name the user connects to.
                const char* pwhost = conn->connhost[i].host;
                if (pwhost == NULL || pwhost[0] == '\0')
                {
                    pwhost = conn->connhost[i].hostaddr;
                }
                // Looked up per host, since different hosts may have different passwords. NULL
                // means no match and is not an error.
                conn->connhost[i].password =
                    passwordFromFile(pwhost, conn->connhost[i].port, conn->dbName, conn->pguser, conn->pgpassfile);
            }
        }
    }

    if (conn->sslmode)
    {
        // An unknown mode is refused outright, so a misspelling cannot change how the connection
        // is protected.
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
        // Happens when the options were parsed without defaults; the strict built-in mode applies
        // then too.
        conn->sslmode = strdup(DefaultSSLMode);
        if (!conn->sslmode)
        {
            return oom(conn);
        }
    }

    // "auto" is a request, not an encoding name, so it is replaced by the name of the encoding
    // that belongs to the current locale.
    if (conn->client_encoding_initial && strcmp(conn->client_encoding_initial, "auto") == 0)
    {
        free(conn->client_encoding_initial);
        conn->client_encoding_initial =
            dupOrNull(pg_encoding_to_char(pg_get_encoding_from_locale(NULL, true)));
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

    // Set only at the end, after the checks above have passed.
    conn->options_valid = true;
    return true;
}

// ---------------------------------------------------------------- password file

static const char* pwdfMatchesString(const char* buf, const char* token)
{
    // Compares one colon-terminated field of a password file line with token. On a match it
    // returns the start of the next field, otherwise NULL, so calls can be chained along the line:
    // "db1:5433:x" with token "db1" gives "5433:x".
    const char* tbuf = buf;
    const char* ttok = token;
    bool bslash = false;
    if (buf == NULL || token == NULL)
    {
        return NULL;
    }
    // The wildcard has to fill the whole field; "*" in the middle of a text is compared literally.
    if (tbuf[0] == '*' && tbuf[1] == ':')
    {
        return tbuf + 2;
    }
    while (*tbuf != 0)
    {
        // A backslash is skipped and the following character taken literally, so a\:b in the file
        // matches the token "a:b". bslash keeps that colon from being seen as the end of the
        // field.
        if (*tbuf == '\\' && !bslash)
        {
            tbuf++;
            bslash = true;
        }
        if (*tbuf == ':' && *ttok == 0 && !bslash)
        {
            return tbuf + 1;
        }
        bslash = false;
        // The token is used up but the field goes on: "db10" in the file must not match the token
        // "db1".
        if (*ttok == 0)
        {
            return NULL;
        }
        if (*tbuf == *ttok)
        {
            tbuf++;
            ttok++;
        }
        else
        {
            return NULL;
        }
    }
    return NULL;
}

// Returns the password from the first line whose host, port, database and user all match, as a
// string the caller frees. NULL covers everything else, from a missing file to no matching line,
// so having no password file is not an error.
char* passwordFromFile(const char* hostname, const char* port, const char* dbname, const char* username,
                       const char* pgpassfile)
{
    if (dbname == NULL || dbname[0] == '\0' || username == NULL || username[0] == '\0')
    {
        return NULL;
    }
    // Connections through the default socket directory are looked up under "localhost"; other
    // socket directories are looked up under their path.
    if (hostname == NULL || hostname[0] == '\0' || strcmp(hostname, "/tmp") == 0)
    {
        hostname = DefaultHost;
    }
    if (port == NULL || port[0] == '\0')
    {
        port = DEF_PGPORT_STR;
    }
    struct stat stat_buf;
    // A file that does not exist is the normal case and gives no warning.
    if (stat(pgpassfile, &stat_buf) != 0)
    {
        return NULL;
    }
    if (!S_ISREG(stat_buf.st_mode))
    {
        fprintf(stderr, "WARNING: password file is not a plain file\n");
        return NULL;
    }
    // Any permission bit for group or others disqualifies the file: 0640 is ignored with a
    // warning, 0600 is accepted.
    if (stat_buf.st_mode & (S_IRWXG | S_IRWXO))
    {
        fprintf(stderr,
                "WARNING: password file has group or world access; permissions should be u=rw (0600) or less\n");
        return NULL;
    }
    FILE* fp = fopen(pgpassfile, "re");
    if (fp == NULL)
    {
        return NULL;
    }
    char buf[320];
    char* ret = NULL;
    while (!feof(fp) && !ferror(fp))
    {
        if (fgets(buf, sizeof(buf), fp) == NULL)
        {
            break;
        }
        size_t len = strlen(buf);
        if (len == 0)
        {
            continue;
        }
        // Strips LF or CRLF, so that the line end does not become part of the password in the last
        // field.
        if (buf[len - 1] == '\n')
        {
            buf[--len] = '\0';
            if (len > 0 && buf[len - 1] == '\r')
            {
                buf[--len] = '\0';
            }
        }
        if (len == 0)
        {
            continue;
        }
        const char* t;
        // The fields are compared in the order host, port, database, user, each starting where the
        // previous match ended. If they all match, t points at the password.
        if ((t = pwdfMatchesString(buf, hostname)) == NULL || (t = pwdfMatchesString(t, port)) == NULL ||
            (t = pwdfMatchesString(t, dbname)) == NULL || (t = pwdfMatchesString(t, username)) == NULL)
        {
            continue;
        }
        ret = strdup(t);
        if (ret)
        {
            // the password runs to the next unescaped colon, escapes removed
            char* p1 = ret;
            char* p2 = ret;
            while (*p1 && *p1 != ':')
            {
                if (*p1 == '\\' && p1[1] != '\0')
                {
                    ++p1;
                }
                *p2++ = *p1++;
            }
            *p2 = '\0';
        }
        // The first matching line decides, so specific entries have to stand above those with
        // wildcards.
        break;
    }
    fclose(fp);
    // The buffer still holds a line with a password. A plain memset before the return could be
    // optimised away; explicit_bzero is not.
    explicit_bzero(buf, sizeof(buf));
    return ret;
}

// Called with a failed login in conn->result, it adds the name of the password file, so the user
// can see that the rejected password came from there and not from the options.
void pgpassfileWarning(pg_conn* conn)
{
    // The range test on whichhost comes before the array access, since there may be no current
    // host. A password in that entry is one that connectOptions2 read from the password file.
    if (conn->password_needed && conn->whichhost >= 0 && conn->whichhost < conn->nconnhost &&
        conn->connhost[conn->whichhost].password != NULL && conn->result)
    {
        // "C" selects the SQLSTATE field, and 28P01 is the code for an invalid password. Other
        // errors get no hint, because the file has nothing to do with them.
        const char* sqlstate = PQresultErrorField(conn->result, 'C');
        if (sqlstate && strcmp(sqlstate, "28P01") == 0)
        {
            appendPQExpBuffer(&conn->errorMessage, "password retrieved from file \"%s\"\n", conn->pgpassfile);
        }
    }
}

// Appends value as a quoted SQL string literal, doubling each single quote inside: it's becomes
// 'it''s'. Backslashes are copied unchanged, so the result is meant for a server that reads them
// as ordinary characters. value must not be NULL.
void appendQuotedLiteral(PQExpBuffer buf, const char* value)
{
    appendPQExpBufferChar(buf, '\'');
    for (const char* p = value; *p; p++)
    {
        if (*p == '\'')
        {
            appendPQExpBufferChar(buf, '\'');
        }
        appendPQExpBufferChar(buf, *p);
    }
    appendPQExpBufferChar(buf, '\'');
}
