// The password file: its permission rules, its line format and the hint
// given when a password taken from it fails.

#include "ConnectOptions.h"

#include "Results.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

// Looks up a password in a file of colon-separated lines holding host, port, database, user and
// password. passwordFromFile first refuses a file that is not regular or that others may access,
// then passes each line through pwdfMatchesString four times, every match handing on the start of
// the next field. The first line that matches all four wins, so specific lines must stand before
// wildcard ones. pgpassfileWarning later names the file if the server rejects a password taken
// from it.
#define DefaultHost "localhost"

// ---------------------------------------------------------------- password file

static const char* pwdfMatchesString(const char* buf, const char* token)
{
    const char* tbuf = buf;
    const char* ttok = token;
    bool bslash = false;
    if (buf == nullptr || token == nullptr)
    {
        return nullptr;
    }
    // A star matches any token only when it is the whole field; "*x:" is compared literally.
    if (tbuf[0] == '*' && tbuf[1] == ':')
    {
        return tbuf + 2;
    }
    while (*tbuf != 0)
    {
        // A backslash makes the next character literal, so the field "a\:b" matches the token
        // "a:b" and its inner colon does not end the field.
        if (*tbuf == '\\' && !bslash)
        {
            tbuf++;
            bslash = true;
        }
        // Field and token must end together. For "db:x" and token "db" the result points at "x";
        // for "db1:x" the token runs out at "1" and the match fails below.
        if (*tbuf == ':' && *ttok == 0 && !bslash)
        {
            return tbuf + 1;
        }
        bslash = false;
        if (*ttok == 0)
        {
            return nullptr;
        }
        if (*tbuf == *ttok)
        {
            tbuf++;
            ttok++;
        }
        else
        {
            return nullptr;
        }
    }
    // The line ended without a colon after the field, so there is no further field to return.
    return nullptr;
}

// Returns a copy the caller must free, or null when nothing usable is found; a missing file is no
// error and gives no message.
char* passwordFromFile(const char* hostname, const char* port, const char* dbname, const char* username,
                       const char* pgpassfile)
{
    if (dbname == nullptr || dbname[0] == '\0' || username == nullptr || username[0] == '\0')
    {
        return nullptr;
    }
    // Lines for the default socket directory are written under the name of the local host.
    if (hostname == nullptr || hostname[0] == '\0' || strcmp(hostname, "/tmp") == 0)
    {
        hostname = DefaultHost;
    }
    if (port == nullptr || port[0] == '\0')
    {
        port = DEF_PGPORT_STR;
    }
    struct stat stat_buf;
    if (stat(pgpassfile, &stat_buf) != 0)
    {
        return nullptr;
    }
    if (!S_ISREG(stat_buf.st_mode))
    {
        fprintf(stderr, "WARNING: password file is not a plain file\n");
        return nullptr;
    }
    // Any group or world bit is enough to refuse: mode 0640 has the group read bit set.
    if (stat_buf.st_mode & (S_IRWXG | S_IRWXO))
    {
        fprintf(stderr,
                "WARNING: password file has group or world access; permissions should be u=rw (0600) or less\n");
        return nullptr;
    }
    FILE* fp = fopen(pgpassfile, "re");
    if (fp == nullptr)
    {
        return nullptr;
    }
    char buf[320];
    char* ret = nullptr;
    while (!feof(fp) && !ferror(fp))
    {
        if (fgets(buf, sizeof(buf), fp) == nullptr)
        {
            break;
        }
        size_t len = strlen(buf);
        if (len == 0)
        {
            continue;
        }
        // The last line may lack a newline. A carriage return is removed only before one, so files
        // with either line ending work.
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
        if ((t = pwdfMatchesString(buf, hostname)) == nullptr || (t = pwdfMatchesString(t, port)) == nullptr ||
            (t = pwdfMatchesString(t, dbname)) == nullptr || (t = pwdfMatchesString(t, username)) == nullptr)
        {
            continue;
        }
        // t now points at the password field. The loop ends after this line even if the copy
        // fails.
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
        break;
    }
    fclose(fp);
    // The buffer held passwords in plain text; unlike memset, this call is not optimised away
    // before the return.
    explicit_bzero(buf, sizeof(buf));
    return ret;
}

// Adds the hint only if a password was asked for, the current host has one from the file, and the
// server's error code is 28P01, its code for a wrong password.
void pgpassfileWarning(pg_conn* conn)
{
    if (conn->password_needed && conn->whichhost >= 0 && conn->whichhost < conn->nconnhost &&
        conn->connhost[conn->whichhost].password != nullptr && conn->result)
    {
        const char* sqlstate = PQresultErrorField(conn->result, 'C');
        if (sqlstate && strcmp(sqlstate, "28P01") == 0)
        {
            appendPQExpBuffer(&conn->errorMessage, "password retrieved from file \"%s\"\n", conn->pgpassfile);
        }
    }
}
