// Defaults of the options the caller did not give: service files, the
// environment, compiled defaults and the login name.

#include "ConnectOptions.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#ifndef KADRO_PQ_SYSCONFDIR
#define KADRO_PQ_SYSCONFDIR "/etc/postgresql-common"
#endif

// ---------------------------------------------------------------- defaults and service files

/// A copy of in_value becomes the option's value.
static bool setDefaultValue(PQconninfoOption* io_option, const char* in_value, PQExpBuffer errorMessage)
{
    // The previous pointer is overwritten without being freed, so callers must pass an option
    // whose val is still null. conninfo_add_defaults makes sure of this by skipping options that
    // already have a value.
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

// Fills each option whose val is null, taking the first source that has a value: service file, the
// option's environment variable, PGREQUIRESSL for sslmode, the compiled default, then the login
// name for user. The array must end with an entry whose keyword is null. On false, options filled
// so far keep their values.
bool conninfo_add_defaults(PQconninfoOption* options, PQExpBuffer errorMessage)
{
    // A service failure ends the call only when there is a buffer to report it in. With a null
    // errorMessage the remaining defaults are still applied.
    if (parseServiceInfo(options, errorMessage) != 0 && errorMessage)
    {
        return false;
    }
    for (PQconninfoOption* option = options; option->keyword != nullptr; option++)
    {
        if (option->val != nullptr)
        {
            continue;
        }
        if (option->envvar != nullptr)
        {
            // A variable that is set but empty still counts: getenv returns a non-null pointer, so
            // the empty text is stored and the compiled default is not used.
            const char* tmp = getenv(option->envvar);
            if (tmp != nullptr)
            {
                if (!setDefaultValue(option, tmp, errorMessage))
                {
                    return false;
                }
                continue;
            }
        }
        // This has to come before the compiled default, which would otherwise win. Only the first
        // character of PGREQUIRESSL is tested.
        if (strcmp(option->keyword, "sslmode") == 0)
        {
            const char* requiresslenv = getenv("PGREQUIRESSL");
            if (requiresslenv != nullptr && requiresslenv[0] == '1')
            {
                if (!setDefaultValue(option, "require", errorMessage))
                {
                    return false;
                }
                continue;
            }
        }
        if (option->compiled != nullptr)
        {
            if (!setDefaultValue(option, option->compiled, errorMessage))
            {
                return false;
            }
            continue;
        }
        if (strcmp(option->keyword, "user") == 0)
        {
            option->val = pg_fe_getauthname(nullptr);
            continue;
        }
    }
    return true;
}

// Returns 0 when no service is requested or its group was read, 3 when no file defines the group,
// and otherwise the status of parseServiceFile. The service option takes precedence over
// PGSERVICE.
int parseServiceInfo(PQconninfoOption* options, PQExpBuffer errorMessage)
{
    const char* service = conninfo_getval(options, "service");
    char serviceFile[8300];
    const char* env;
    bool group_found = false;
    int status;
    struct stat stat_buf;

    if (service == nullptr)
    {
        service = getenv("PGSERVICE");
    }
    if (service == nullptr)
    {
        return 0;
    }
    // A file named by PGSERVICEFILE is opened without a stat check, so a missing one is an error.
    // A missing file in the home directory just moves the search on to the system-wide file.
    if ((env = getenv("PGSERVICEFILE")) != nullptr)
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
    // The system-wide file is consulted only if this one parsed without error and lacked the
    // group; groups from the two files are never merged.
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

// Returns 0 on success, even if the group is absent, 1 if the file cannot be opened, 2 for an
// overlong line and 3 for other errors. The caller must set *group_found to false beforehand.
// Options set before an error keep their values.
int parseServiceFile(const char* serviceFile, const char* service, PQconninfoOption* options, PQExpBuffer errorMessage,
                     bool* group_found)
{
    int linenr = 0;
    char buf[256];
    FILE* f = fopen(serviceFile, "re");
    if (f == nullptr)
    {
        if (errorMessage)
        {
            appendPQExpBufferStr(errorMessage, "service file not found\n");
        }
        return 1;
    }
    int result = 0;
    while (fgets(buf, sizeof(buf), f) != nullptr)
    {
        linenr++;
        // fgets stores at most 255 characters here, so a length of 255 means the buffer is full
        // and the line may continue. The newline counts towards that length.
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
            if (*group_found)
            {
                break; // the group has ended
            }
            // The bracket check rejects longer names that share a prefix. For service "prod",
            // "[prod]" has ']' at index 5, while "[production]" has 'u' there.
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
        if (!*group_found)
        {
            continue;
        }
        char* key = line;
        // Splits at the first '=', so "options=-c a=b" gives the value "-c a=b". Spaces around the
        // '=' are not trimmed and stay in the key or value.
        char* val = strchr(line, '=');
        if (val == nullptr)
        {
            if (errorMessage)
            {
                appendPQExpBuffer(errorMessage, "syntax error in service file, line %d\n", linenr);
            }
            result = 3;
            break;
        }
        *val++ = '\0';
        if (strcmp(key, "service") == 0)
        {
            if (errorMessage)
            {
                appendPQExpBuffer(errorMessage,
                                  "nested service specifications not supported in service file, line %d\n", linenr);
            }
            result = 3;
            break;
        }
        PQconninfoOption* option = conninfo_find(options, key);
        if (option == nullptr)
        {
            if (errorMessage)
            {
                appendPQExpBuffer(errorMessage, "syntax error in service file, line %d\n", linenr);
            }
            result = 3;
            break;
        }
        // Values already present win, so the caller's settings override the file and the first of
        // two duplicate keys counts.
        if (option->val == nullptr)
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
