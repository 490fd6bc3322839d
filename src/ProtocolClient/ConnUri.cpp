// Connection URIs: postgresql:// and postgres:// with users, host lists,
// IPv6 addresses, a database and percent-encoded query parameters.

#include "ConnectOptions.h"

#include <stdlib.h>
#include <string.h>

// ---------------------------------------------------------------- URIs

int uri_prefix_length(const char* connstr)
{
    // The result is both a yes/no answer and the offset of the rest of the URI: 13 or 11. The
    // length compared and the length returned must change together.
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

bool recognized_connection_string(const char* connstr)
{
    return uri_prefix_length(connstr) != 0 || strchr(connstr, '=') != nullptr;
}

// Returns false for any character that is not a hex digit, the terminator included, and then
// leaves *value alone.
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

// Returns a newly allocated copy that the caller must free, or null with a text in errorMessage.
// The input is not changed: "a%40b" gives "a@b".
char* conninfo_uri_decode(const char* str, PQExpBuffer errorMessage)
{
    // Each three-character token shrinks to one byte and other characters are copied one for one,
    // so the result cannot be longer than the input.
    char* buf = (char*)malloc(strlen(str) + 1);
    if (buf == nullptr)
    {
        appendPQExpBufferStr(errorMessage, "out of memory\n");
        return nullptr;
    }
    char* p = buf;
    const char* q = str;
    for (;;)
    {
        if (*q != '%')
        {
            if (!(*(p++) = *(q++)))
            {
                break;
            }
        }
        else
        {
            int hi, lo;
            ++q;
            // The && keeps the scan inside the string: when it ends right after the percent sign,
            // the first call sees the terminator and fails, so the second is not made.
            if (!(get_hexdigit(*q++, &hi) && get_hexdigit(*q++, &lo)))
            {
                appendPQExpBuffer(errorMessage, "invalid percent-encoded token: \"%s\"\n", str);
                free(buf);
                return nullptr;
            }
            int c = (hi << 4) | lo;
            // A zero byte would end the C string early and hide what follows it, so it is refused.
            if (c == 0)
            {
                appendPQExpBuffer(errorMessage, "forbidden value %%00 in percent-encoded value: \"%s\"\n", str);
                free(buf);
                return nullptr;
            }
            *(p++) = (char)c;
        }
    }
    return buf;
}

// Splits the query part in place, so params must be writable; conninfo_uri_parse_options hands in
// the tail of its own copy. An empty string is valid. Pairs stored before a failing one stay in
// connOptions.
static bool conninfo_uri_parse_params(char* params, PQconninfoOption* connOptions, PQExpBuffer errorMessage)
{
    while (*params)
    {
        char* keyword = params;
        char* value = nullptr;
        char* p = params;
        bool malloced = false;
        for (;;)
        {
            if (*p == '=')
            {
                // A value that contains an equals sign has to spell it %3D: "a=b=c" fails here.
                if (value != nullptr)
                {
                    appendPQExpBuffer(errorMessage, "extra key/value separator \"=\" in URI query parameter: \"%s\"\n",
                                      keyword);
                    return false;
                }
                *p++ = '\0';
                value = p;
            }
            else if (*p == '&' || *p == '\0')
            {
                // p moves past an ampersand but stays on the terminator, so the outer loop sees
                // the end. "a=b&" is therefore accepted, while "a=b&&c=d" fails on the empty piece
                // in the middle.
                if (*p != '\0')
                {
                    *p++ = '\0';
                }
                if (value == nullptr)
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
        // Decoding comes after the split, so %26 or %3D becomes part of the text and not a
        // separator. From here keyword is memory of its own, no longer a pointer into params.
        keyword = conninfo_uri_decode(keyword, errorMessage);
        if (keyword == nullptr)
        {
            return false;
        }
        char* dvalue = conninfo_uri_decode(value, errorMessage);
        if (dvalue == nullptr)
        {
            free(keyword);
            return false;
        }
        malloced = true;
        const char* storeKey = keyword;
        const char* storeVal = dvalue;
        // Other values of ssl go on under their own name. The stored pointers may now be literals,
        // so the frees below use keyword and dvalue.
        if (strcmp(keyword, "ssl") == 0 && strcmp(dvalue, "true") == 0)
        {
            storeKey = "sslmode";
            storeVal = "require";
        }
        // The length before the call shows whether conninfo_storeval wrote a text of its own; the
        // general message is added only when it did not.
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

static bool conninfo_uri_parse_options(PQconninfoOption* options, const char* uri, PQExpBuffer errorMessage)
{
    int prefix_len;
    char* p;
    char* start;
    // Holds the delimiter that a terminator has just overwritten; it decides which part of the URI
    // is read next.
    char prevchar = '\0';
    char* user = nullptr;
    char* host = nullptr;
    bool retval = false;
    PQExpBufferData hostbuf;
    PQExpBufferData portbuf;

    initPQExpBuffer(&hostbuf);
    initPQExpBuffer(&portbuf);
    if (PQExpBufferDataBroken(hostbuf) || PQExpBufferDataBroken(portbuf))
    {
        appendPQExpBufferStr(errorMessage, "out of memory\n");
        goto cleanup;
    }
    {
        // buf has an inner block because a goto may not jump into the scope of an initialised
        // variable. Early exits must free it themselves, as cleanup releases only the two buffers.
        char* buf = strdup(uri);
        if (buf == nullptr)
        {
            appendPQExpBufferStr(errorMessage, "out of memory\n");
            goto cleanup;
        }
        start = buf;
        prefix_len = uri_prefix_length(uri);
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
        if (*p == '@')
        {
            user = start;
            p = user;
            // The scan above has already found an @ ahead, so no test for the end is needed.
            while (*p != ':' && *p != '@')
            {
                ++p;
            }
            prevchar = *p;
            *p = '\0';
            if (*user && !conninfo_storeval(options, "user", user, errorMessage, false, true))
            {
                free(buf);
                goto cleanup;
            }
            if (prevchar == ':')
            {
                const char* passwd = ++p;
                // The password starts after the first colon, so later colons belong to it:
                // "u:a:b@h" gives "a:b".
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

        do
        {
            if (prevchar == ',')
            {
                start = p;
            }
            // The brackets are needed because an IPv6 address contains colons, which would
            // otherwise be read as the start of a port.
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
                host = p;
                while (*p && *p != ':' && *p != '/' && *p != '?' && *p != ',')
                {
                    ++p;
                }
            }
            prevchar = *p;
            *p = '\0';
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
            // Both lists get their comma, even when an entry has no port, so that the nth port
            // belongs to the nth host: "h1,h2:5433" gives "h1,h2" and ",5433".
            appendPQExpBufferChar(&hostbuf, ',');
            appendPQExpBufferChar(&portbuf, ',');
        } while (true);

        // Checked once after the loop, because a failed append marks the buffer broken and the
        // mark stays.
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
        if (strspn(portbuf.data, ",") != portbuf.len &&
            !conninfo_storeval(options, "port", portbuf.data, errorMessage, false, true))
        {
            free(buf);
            goto cleanup;
        }
        // The host loop leaves the end, a slash or a question mark in prevchar, so this branch
        // means a slash.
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

// The caller frees the returned array with PQconninfoFree. Defaults are added after the URI's own
// values, and a failure at either step frees the array and returns null.
PQconninfoOption* conninfo_uri_parse(const char* uri, PQExpBuffer errorMessage, bool use_defaults)
{
    PQconninfoOption* options = conninfo_init(errorMessage);
    if (options == nullptr)
    {
        return nullptr;
    }
    if (!conninfo_uri_parse_options(options, uri, errorMessage))
    {
        PQconninfoFree(options);
        return nullptr;
    }
    if (use_defaults && !conninfo_add_defaults(options, errorMessage))
    {
        PQconninfoFree(options);
        return nullptr;
    }
    return options;
}
