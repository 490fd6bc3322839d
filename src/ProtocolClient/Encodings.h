#ifndef KADRO_PROTOCOLCLIENT_ENCODINGS_H
#define KADRO_PROTOCOLCLIENT_ENCODINGS_H

// Encoding names and numbers, the locale's encoding, and the character
// length and screen width rules of every encoding.

#include <stdbool.h>
#include <stdint.h>

#define PG_ENCODING_COUNT 42
#define PG_SQL_ASCII 0
#define PG_UTF8 6

int pg_char_to_encoding(const char* name);
const char* pg_encoding_to_char(int encoding);
char* clean_encoding_name(const char* key, char* newkey);
int pg_get_encoding_from_locale(const char* ctype, bool write_message);
int pg_encoding_mblen(int encoding, const char* mbstr);
int pg_encoding_dsplen(int encoding, const char* mbstr);
int pg_encoding_max_length(int encoding);
int pg_utf_mblen(const unsigned char* s);
uint32_t utf8_to_unicode(const unsigned char* c);
unsigned char* unicode_to_utf8(uint32_t c, unsigned char* utf8string);
bool pg_utf8_islegal(const unsigned char* source, int length);
int ucs_wcwidth(uint32_t ucs);

#endif
