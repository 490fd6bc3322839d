#ifndef KADRO_PROTOCOLCLIENT_SASLPREP_H
#define KADRO_PROTOCOLCLIENT_SASLPREP_H

// SASLprep (the stringprep profile for user names and passwords) and the NFKC
// normalisation it needs.

#include <stdint.h>

/// Longest input accepted by pg_saslprep, in bytes.
#define SASLPREP_MAX_INPUT 1024

typedef enum
{
    SASLPREP_SUCCESS = 0,
    SASLPREP_OOM = -1,          ///< out of memory, or input too long
    SASLPREP_INVALID_UTF8 = -2, ///< input is not valid UTF-8
    SASLPREP_PROHIBITED = -3    ///< a prohibited character, an empty result or a bidi failure
} pg_saslprep_rc;

/// Prepares in_input; on success *out_output is an owned (malloc'ed) text.
pg_saslprep_rc pg_saslprep(const char* in_input, char** out_output);

/// NFKC of a zero-terminated array of code points, as an owned (malloc'ed)
/// zero-terminated array; NULL when out of memory.
uint32_t* unicode_normalize_kc(const uint32_t* in_input);

#endif
