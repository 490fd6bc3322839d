/*
 * Declares plain helper functions that work on storage the caller owns; success is reported
 * differently from one to the next, as 1 from pg_set_noblock, 0 from pqGetpwuid and true from
 * pg_strong_random.
 */
#ifndef KADRO_PROTOCOLCLIENT_SUPPORTFUNCTIONS_H
#define KADRO_PROTOCOLCLIENT_SUPPORTFUNCTIONS_H

// Base64 for the SASL exchange and small system helpers.

#include <pwd.h>
#include <stdbool.h>
#include <stddef.h>
#include <sys/types.h>

int pg_b64_encode(const char* src, int len, char* dst);
int pg_b64_decode(const char* src, int len, char* dst);
int pg_b64_enc_len(int srclen);
int pg_b64_dec_len(int srclen);

int pg_strcasecmp(const char* s1, const char* s2);
int pg_set_noblock(int sock);
char* pqStrerror(int errnum, char* strerrbuf, size_t buflen);
int pqGetpwuid(uid_t uid, struct passwd* resultbuf, char* buffer, size_t buflen, struct passwd** result);
bool pg_strong_random(void* buf, size_t len);

#endif
