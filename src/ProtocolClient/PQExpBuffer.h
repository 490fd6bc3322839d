#ifndef KADRO_PROTOCOLCLIENT_PQEXPBUFFER_H
#define KADRO_PROTOCOLCLIENT_PQEXPBUFFER_H

// The growable text buffer: it marks itself broken instead of failing, so
// callers test once at the end.

#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>

typedef struct PQExpBufferData
{
    char* data;
    size_t len;
    size_t maxlen; ///< 0 marks a broken buffer
} PQExpBufferData;

typedef PQExpBufferData* PQExpBuffer;

#define PQExpBufferBroken(str) ((str) == nullptr || (str)->maxlen == 0)
#define PQExpBufferDataBroken(buf) ((buf).maxlen == 0)

void initPQExpBuffer(PQExpBuffer str);
void termPQExpBuffer(PQExpBuffer str);
void resetPQExpBuffer(PQExpBuffer str);
void markPQExpBufferBroken(PQExpBuffer str);
int enlargePQExpBuffer(PQExpBuffer str, size_t needed);
void printfPQExpBuffer(PQExpBuffer str, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void appendPQExpBuffer(PQExpBuffer str, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
bool appendPQExpBufferVA(PQExpBuffer str, const char* fmt, va_list args) __attribute__((format(printf, 2, 0)));
/// appendPQExpBuffer for a va_list, which it leaves unused.
void appendPQExpBufferV(PQExpBuffer str, const char* fmt, va_list args) __attribute__((format(printf, 2, 0)));
/// Drops everything after the first len bytes; a shorter buffer stays as it is.
void truncatePQExpBuffer(PQExpBuffer str, size_t len);
void appendPQExpBufferStr(PQExpBuffer str, const char* data);
void appendPQExpBufferChar(PQExpBuffer str, char ch);
void appendBinaryPQExpBuffer(PQExpBuffer str, const char* data, size_t datalen);

/// Quotes a value for a SET statement: single quotes with embedded quotes doubled.
void appendQuotedLiteral(PQExpBuffer buf, const char* value);

#endif
