#ifndef KADRO_PROTOCOLCLIENT_CONNECTOPTIONS_H
#define KADRO_PROTOCOLCLIENT_CONNECTOPTIONS_H

// Connection options: the option table, keyword arrays, connection strings
// and URIs, defaults (service file, environment, login name, password file)
// and the check that turns the options into the list of hosts to try.

#include "ConnRecord.h"

#include <stdbool.h>

PQconninfoOption* conninfo_init(PQExpBuffer errorMessage);
PQconninfoOption* conninfo_array_parse(const char* const* keywords, const char* const* values, PQExpBuffer errorMessage,
                                       bool use_defaults, int expand_dbname);
PQconninfoOption* parse_connection_string(const char* connstr, PQExpBuffer errorMessage, bool use_defaults);
bool recognized_connection_string(const char* connstr);
int uri_prefix_length(const char* connstr);
PQconninfoOption* conninfo_storeval(PQconninfoOption* connOptions, const char* keyword, const char* value,
                                    PQExpBuffer errorMessage, bool ignoreMissing, bool uri_decode);
PQconninfoOption* conninfo_find(PQconninfoOption* connOptions, const char* keyword);
const char* conninfo_getval(PQconninfoOption* connOptions, const char* keyword);
bool conninfo_add_defaults(PQconninfoOption* options, PQExpBuffer errorMessage);
int parseServiceInfo(PQconninfoOption* options, PQExpBuffer errorMessage);
int parseServiceFile(const char* serviceFile, const char* service, PQconninfoOption* options, PQExpBuffer errorMessage,
                     bool* group_found);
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
/// Percent-decodes a URI piece as an owned text; NULL with a message.
char* conninfo_uri_decode(const char* str, PQExpBuffer errorMessage);
/// Parses a connection URI (its prefix included) into a new option array.
PQconninfoOption* conninfo_uri_parse(const char* uri, PQExpBuffer errorMessage, bool use_defaults);

#endif
