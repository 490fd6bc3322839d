// Key=value connection strings and the keyword and value arrays.

#include "ConnectOptions.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

// ---------------------------------------------------------------- key=value strings

static PQconninfoOption* conninfo_parse(const char* conninfo, PQExpBuffer errorMessage, bool use_defaults)
{
    // Reads the pairs from left to right and stores each as soon as it is complete. A failure
    // leaves its message in errorMessage, frees the options and the working copy, and returns
    // null, so the caller never gets a half-filled table.
    PQconninfoOption* options = conninfo_init(errorMessage);
    if (options == nullptr)
    {
        return nullptr;
    }
    // The parser works in a copy because it writes terminators over separators and closes up
    // escaped characters in place.
    char* buf = strdup(conninfo);
    if (buf == nullptr)
    {
        appendPQExpBufferStr(errorMessage, "out of memory\n");
        PQconninfoFree(options);
        return nullptr;
    }
    char* cp = buf;
    while (*cp)
    {
        if (isspace((unsigned char)*cp))
        {
            cp++;
            continue;
        }
        char* pname = cp;
        while (*cp)
        {
            // The name ends at the equals sign or at white space. After white space the scan moves
            // on to the next visible character, so "host = x" yields the name "host" with cp on
            // the equals sign.
            if (*cp == '=')
            {
                break;
            }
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
        // Reached with "host x" or a lone "host". The name is already terminated in the first
        // case, so the message shows just that word.
        if (*cp != '=')
        {
            appendPQExpBuffer(errorMessage, "missing \"=\" after \"%s\" in connection info string\n", pname);
            PQconninfoFree(options);
            free(buf);
            return nullptr;
        }
        *cp++ = '\0';
        // White space after the equals sign is skipped, so an empty value has to be written as ''.
        // In "host= port=5" the host would become "port=5".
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
            // Writing starts on the opening quote, one place behind reading, so the value moves
            // left by one and never overwrites unread text.
            char* cp2 = pval;
            cp++;
            for (;;)
            {
                if (*cp == '\0')
                {
                    appendPQExpBufferStr(errorMessage, "unterminated quoted string in connection info string\n");
                    PQconninfoFree(options);
                    free(buf);
                    return nullptr;
                }
                if (*cp == '\\')
                {
                    cp++;
                    if (*cp != '\0')
                    {
                        *cp2++ = *cp++;
                    }
                    continue;
                }
                // An unescaped quote ends the value. No white space is needed after it: in
                // a='b'c=d the next pair starts at c.
                if (*cp == '\'')
                {
                    *cp2 = '\0';
                    cp++;
                    break;
                }
                *cp2++ = *cp++;
            }
        }
        if (!conninfo_storeval(options, pname, pval, errorMessage, false, false))
        {
            PQconninfoFree(options);
            free(buf);
            return nullptr;
        }
    }
    free(buf);
    if (use_defaults && !conninfo_add_defaults(options, errorMessage))
    {
        PQconninfoFree(options);
        return nullptr;
    }
    return options;
}

// A URI prefix decides the syntax; any other text is read as key=value pairs.
PQconninfoOption* parse_connection_string(const char* connstr, PQExpBuffer errorMessage, bool use_defaults)
{
    if (uri_prefix_length(connstr) != 0)
    {
        return conninfo_uri_parse(connstr, errorMessage, use_defaults);
    }
    return conninfo_parse(connstr, errorMessage, use_defaults);
}

// ---------------------------------------------------------------- keyword arrays

PQconninfoOption* conninfo_array_parse(const char* const* keywords, const char* const* values, PQExpBuffer errorMessage,
                                       bool use_defaults, int expand_dbname)
{
    // The two arrays run in parallel and a null keyword ends them. A first pass looks for a dbname
    // that is itself a connection string, and a second stores the values in array order, so later
    // entries override earlier ones.
    PQconninfoOption* dbname_options = nullptr;
    int i = 0;

    if (expand_dbname)
    {
        while (keywords[i])
        {
            const char* pvalue = values[i];
            if (strcmp(keywords[i], "dbname") == 0 && pvalue)
            {
                if (recognized_connection_string(pvalue))
                {
                    // Defaults are left out here, as they would otherwise overwrite keywords given
                    // earlier in the arrays. They are added once, at the end.
                    dbname_options = parse_connection_string(pvalue, errorMessage, false);
                    if (dbname_options == nullptr)
                    {
                        return nullptr;
                    }
                }
                // Only the first dbname with a non-null value is examined, whether or not it is a
                // connection string.
                break;
            }
            ++i;
        }
    }

    PQconninfoOption* options = conninfo_init(errorMessage);
    if (options == nullptr)
    {
        PQconninfoFree(dbname_options);
        return nullptr;
    }

    i = 0;
    while (keywords[i])
    {
        const char* pname = keywords[i];
        const char* pvalue = values[i];
        // Null and empty values count as not given: they do not clear an earlier value, and an
        // unknown keyword that carries one raises no error.
        if (pvalue != nullptr && pvalue[0] != '\0')
        {
            PQconninfoOption* option = conninfo_find(options, pname);
            if (option == nullptr)
            {
                appendPQExpBuffer(errorMessage, "invalid connection option \"%s\"\n", pname);
                PQconninfoFree(options);
                PQconninfoFree(dbname_options);
                return nullptr;
            }
            if (strcmp(pname, "dbname") == 0 && dbname_options)
            {
                // The string's options take effect at the position of dbname. With host=a, then
                // dbname="host=b port=6000", then port=7000, the result is host b and port 7000.
                for (PQconninfoOption* str_option = dbname_options; str_option->keyword != nullptr; str_option++)
                {
                    if (str_option->val != nullptr)
                    {
                        for (int k = 0; options[k].keyword; k++)
                        {
                            if (strcmp(options[k].keyword, str_option->keyword) == 0)
                            {
                                free(options[k].val);
                                options[k].val = strdup(str_option->val);
                                // After a failed copy the field is null, so freeing the table does
                                // not free the old text a second time.
                                if (!options[k].val)
                                {
                                    appendPQExpBufferStr(errorMessage, "out of memory\n");
                                    PQconninfoFree(options);
                                    PQconninfoFree(dbname_options);
                                    return nullptr;
                                }
                                break;
                            }
                        }
                    }
                }
                // later "dbname" keywords are plain database names
                PQconninfoFree(dbname_options);
                // Cleared so that the cleanup calls further down do not free the table again, and
                // so that the expansion happens once.
                dbname_options = nullptr;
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
                    return nullptr;
                }
            }
        }
        ++i;
    }
    PQconninfoFree(dbname_options);

    // Runs last, when all values from the arrays and from an expanded dbname are in place.
    if (use_defaults && !conninfo_add_defaults(options, errorMessage))
    {
        PQconninfoFree(options);
        return nullptr;
    }
    return options;
}
