// The option table and the option array: making, searching, storing into
// and freeing it, and copying its values into the connection record.

#include "ConnectOptions.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

// TLS is verified unless a weaker mode is named.
#define DefaultSSLMode "verify-full"

namespace
{
    // One row per connection option. conninfo_init copies everything except connofs into the
    // public option array, and fillPGconn uses connofs to find the field of pg_conn that receives
    // the value.
    struct InternalOption
    {
        const char* keyword;
        const char* envvar;
        const char* compiled;
        const char* label;
        const char* dispchar;
        int dispsize;
        ptrdiff_t connofs; ///< -1: used only while parsing
    };

// Byte offset of a field within pg_conn. connField reads the place as a char*, so only fields of
// that type may be named. The signed type leaves room for -1.
#define OFS(field) ((ptrdiff_t)offsetof(pg_conn, field))

    // The single list of known options; conninfo_init, conninfo_find and fillPGconn all follow it.
    // A new option needs a row here and, unless it matters only while parsing, a char* field in
    // pg_conn. A null envvar or compiled text means the option has none. The last row's null
    // keyword ends the walks over this table and over the arrays made from it, so it must stay
    // last.
    const InternalOption s_options[] = {
        {"authtype", "PGAUTHTYPE", "", "Database-Authtype", "D", 20, -1},
        {"service", "PGSERVICE", nullptr, "Database-Service", "", 20, -1},
        {"user", "PGUSER", nullptr, "Database-User", "", 20, OFS(pguser)},
        {"password", "PGPASSWORD", nullptr, "Database-Password", "*", 20, OFS(pgpass)},
        {"passfile", "PGPASSFILE", nullptr, "Database-Password-File", "", 64, OFS(pgpassfile)},
        {"connect_timeout", "PGCONNECT_TIMEOUT", nullptr, "Connect-timeout", "", 10, OFS(connect_timeout)},
        {"dbname", "PGDATABASE", nullptr, "Database-Name", "", 20, OFS(dbName)},
        {"host", "PGHOST", nullptr, "Database-Host", "", 40, OFS(pghost)},
        {"hostaddr", "PGHOSTADDR", nullptr, "Database-Host-IP-Address", "", 45, OFS(pghostaddr)},
        {"port", "PGPORT", DEF_PGPORT_STR, "Database-Port", "", 6, OFS(pgport)},
        {"client_encoding", "PGCLIENTENCODING", nullptr, "Client-Encoding", "", 10, OFS(client_encoding_initial)},
        {"tty", "PGTTY", "", "Backend-Debug-TTY", "D", 40, OFS(pgtty)},
        {"options", "PGOPTIONS", "", "Backend-Debug-Options", "D", 40, OFS(pgoptions)},
        {"client_protocol_version", nullptr, nullptr, "Extended-Protocol-Version", "", 60,
         OFS(client_protocol_version)},
        {"application_name", "PGAPPNAME", nullptr, "Application-Name", "", 64, OFS(appname)},
        {"fallback_application_name", nullptr, nullptr, "Fallback-Application-Name", "", 64, OFS(fbappname)},
        {"keepalives", nullptr, nullptr, "TCP-Keepalives", "", 1, OFS(keepalives)},
        {"keepalives_idle", nullptr, nullptr, "TCP-Keepalives-Idle", "", 10, OFS(keepalives_idle)},
        {"keepalives_interval", nullptr, nullptr, "TCP-Keepalives-Interval", "", 10, OFS(keepalives_interval)},
        {"keepalives_count", nullptr, nullptr, "TCP-Keepalives-Count", "", 10, OFS(keepalives_count)},
        {"proxyhost", nullptr, nullptr, "Proxy-host", "", 40, OFS(proxyhost)},
        {"proxyport", nullptr, nullptr, "Proxy-port", "", 40, OFS(proxyport)},
        {"proxyauthtype", nullptr, nullptr, "Proxy-auth-type", "", 40, OFS(proxyauthtype)},
        {"proxycredentials", nullptr, nullptr, "Proxy-credentials", "", 40, OFS(proxycredentials)},
        {"min_tls", nullptr, "2", "Min-TLS", "", 1, OFS(min_tls)},
        {"driver_version", nullptr, nullptr, "Driver-Version", "", 64, OFS(driver_version)},
        {"os_version", nullptr, nullptr, "OS-Version", "", 64, OFS(os_version)},
        {"plugin_name", nullptr, nullptr, "Backend-Debug-Plugin-Name", "", 64, OFS(plugin_name)},
        {"sslmode", "PGSSLMODE", DefaultSSLMode, "SSL-Mode", "", 12, OFS(sslmode)},
        {"sslcompression", "PGSSLCOMPRESSION", "0", "SSL-Compression", "", 1, OFS(sslcompression)},
        {"sslcert", "PGSSLCERT", nullptr, "SSL-Client-Cert", "", 64, OFS(sslcert)},
        {"sslkey", "PGSSLKEY", nullptr, "SSL-Client-Key", "", 64, OFS(sslkey)},
        {"sslrootcert", "PGSSLROOTCERT", nullptr, "SSL-Root-Certificate", "", 64, OFS(sslrootcert)},
        {"ssldefaultrootcert", "PGSSLDEFAULTROOTCERT", nullptr, "SSL-Default-Root-Certificate", "", 64,
         OFS(ssldefaultrootcert)},
        {"sslcrl", "PGSSLCRL", nullptr, "SSL-Revocation-List", "", 64, OFS(sslcrl)},
        {"requirepeer", "PGREQUIREPEER", nullptr, "Require-Peer", "", 10, OFS(requirepeer)},
        {"replication", nullptr, nullptr, "Replication", "D", 5, OFS(replication)},
        {"target_session_attrs", "PGTARGETSESSIONATTRS", "any", "Target-Session-Attrs", "", 11,
         OFS(target_session_attrs)},
        {nullptr, nullptr, nullptr, nullptr, nullptr, 0, -1},
    };

#undef OFS

    // Gives the address of the field, so the caller can both free the old text and store a new
    // one. It must not be called for a row whose offset is -1, which would point before the
    // record.
    char** connField(pg_conn* conn, const InternalOption& in_option)
    {
        return (char**)((char*)conn + in_option.connofs);
    }

}

// Frees only the values and the array itself, because the other texts belong to the constant
// table. The walk stops at the null keyword, so the array must still have its closing entry. Null
// is accepted.
void PQconninfoFree(PQconninfoOption* connOptions)
{
    if (connOptions == nullptr)
    {
        return;
    }
    for (PQconninfoOption* option = connOptions; option->keyword != nullptr; option++)
    {
        free(option->val);
    }
    free(connOptions);
}

// Builds a fresh array filled with defaults, which the caller releases with PQconninfoFree. Null
// means that no array could be made or filled; no message reaches the caller.
PQconninfoOption* PQconndefaults(void)
{
    PQExpBufferData errorMessage;
    // Needed only because conninfo_init reports through a buffer; its text is thrown away.
    initPQExpBuffer(&errorMessage);
    PQconninfoOption* options = conninfo_init(&errorMessage);
    termPQExpBuffer(&errorMessage);
    // Without an error buffer a service that cannot be read leaves its options unset.
    if ((options != nullptr) && !conninfo_add_defaults(options, nullptr))
    {
        // The array may already hold some values, so it is released as a whole.
        PQconninfoFree(options);
        return nullptr;
    }
    return options;
}

// Makes an array with one entry per table row and all values null. Callers store into it with
// conninfo_storeval and release it with PQconninfoFree.
PQconninfoOption* conninfo_init(PQExpBuffer errorMessage)
{
    // Counts the closing row too, so the copy gets its own null keyword and can be walked without
    // a length.
    size_t count = sizeof(s_options) / sizeof(s_options[0]);
    PQconninfoOption* options = (PQconninfoOption*)calloc(count, sizeof(PQconninfoOption));
    if (options == nullptr)
    {
        appendPQExpBufferStr(errorMessage, "out of memory\n");
        return nullptr;
    }
    for (size_t i = 0; i < count; i++)
    {
        // the table's texts are constant and never freed
        options[i].keyword = (char*)s_options[i].keyword;
        options[i].envvar = (char*)s_options[i].envvar;
        options[i].compiled = (char*)s_options[i].compiled;
        options[i].val = nullptr;
        options[i].label = (char*)s_options[i].label;
        options[i].dispchar = (char*)s_options[i].dispchar;
        options[i].dispsize = s_options[i].dispsize;
    }
    return options;
}

// Linear search with an exact, case-sensitive comparison. The result points into the array itself,
// which lets conninfo_storeval replace the value in place.
PQconninfoOption* conninfo_find(PQconninfoOption* connOptions, const char* keyword)
{
    for (PQconninfoOption* option = connOptions; option->keyword != nullptr; option++)
    {
        if (strcmp(option->keyword, keyword) == 0)
        {
            return option;
        }
    }
    return nullptr;
}

// Null stands both for an unknown keyword and for an option with no value. The text still belongs
// to the array and is gone once another value is stored for that option.
const char* conninfo_getval(PQconninfoOption* connOptions, const char* keyword)
{
    PQconninfoOption* option = conninfo_find(connOptions, keyword);
    return option ? option->val : nullptr;
}

// Stores a copy of value and returns the entry, or null if nothing was stored. With ignoreMissing
// an unknown keyword gives null without a message, so a null does not always come with an error
// text. Neither keyword nor value may be null.
PQconninfoOption* conninfo_storeval(PQconninfoOption* connOptions, const char* keyword, const char* value,
                                    PQExpBuffer errorMessage, bool ignoreMissing, bool uri_decode)
{
    // An older keyword expressed through sslmode. Only the first character counts: "1" becomes
    // "require", while "0" or an empty text becomes "prefer". Both replacements are constants and
    // are copied below like any other value.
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
    if (option == nullptr)
    {
        if (!ignoreMissing)
        {
            appendPQExpBuffer(errorMessage, "invalid connection option \"%s\"\n", keyword);
        }
        return nullptr;
    }
    char* value_copy;
    if (uri_decode)
    {
        // The decoder gets errorMessage itself, so nothing is added here when it fails.
        value_copy = conninfo_uri_decode(value, errorMessage);
        if (value_copy == nullptr)
        {
            return nullptr;
        }
    }
    else
    {
        value_copy = strdup(value);
        if (value_copy == nullptr)
        {
            appendPQExpBufferStr(errorMessage, "out of memory\n");
            return nullptr;
        }
    }
    // The old value goes only after the copy exists. A failed copy therefore leaves the option as
    // it was, and value may even be the option's own old text.
    free(option->val);
    option->val = value_copy;
    return option;
}

// Copies each set option into its field of conn. An option without a value leaves the field
// untouched, and on false the fields copied before the failure keep their new values.
bool fillPGconn(pg_conn* conn, PQconninfoOption* connOptions)
{
    for (const InternalOption* option = s_options; option->keyword; option++)
    {
        // Options such as "service" have no field in the record.
        if (option->connofs < 0)
        {
            continue;
        }
        const char* tmp = conninfo_getval(connOptions, option->keyword);
        if (tmp)
        {
            char** connmember = connField(conn, *option);
            // Releases what an earlier fill left there. If the copy then fails, the field is null
            // and not a dangling pointer.
            free(*connmember);
            *connmember = strdup(tmp);
            if (*connmember == nullptr)
            {
                appendPQExpBufferStr(&conn->errorMessage, "out of memory\n");
                return false;
            }
        }
    }
    return true;
}
