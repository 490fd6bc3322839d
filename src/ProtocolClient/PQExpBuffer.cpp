// Growable text buffer that marks itself broken instead of failing, so callers
// check once at the end.

#include "PQExpBuffer.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Builds text in a heap block that grows by doubling, with a terminator kept after the last byte.
// Appends reach enlargePQExpBuffer to make room; if that fails, the buffer drops its text and
// points at this shared empty string with maxlen 0. From then on appends do nothing while data
// still reads as an empty text, so a caller can run many appends and test once. Only a reset or a
// new init makes a broken buffer usable again.
static const char s_oom_buffer[1] = "";
// The cast only lets data point at the constant; the byte must never be written or freed, which is
// why the functions compare against this pointer.
static char* const s_oom_buffer_ptr = (char*)s_oom_buffer;

#define INITIAL_EXPBUFFER_SIZE 256

// Can be called repeatedly, since the shared string and null are not freed. The text gathered so
// far is lost.
void markPQExpBufferBroken(PQExpBuffer str)
{
    if (str->data != s_oom_buffer_ptr && str->data != nullptr)
    {
        free(str->data);
    }
    str->data = s_oom_buffer_ptr;
    str->len = 0;
    str->maxlen = 0;
}

// Overwrites data without freeing it, so the buffer must not own a block at this point.
void initPQExpBuffer(PQExpBuffer str)
{
    str->data = (char*)malloc(INITIAL_EXPBUFFER_SIZE);
    if (str->data == nullptr)
    {
        markPQExpBufferBroken(str);
        return;
    }
    str->maxlen = INITIAL_EXPBUFFER_SIZE;
    str->len = 0;
    str->data[0] = '\0';
}

void termPQExpBuffer(PQExpBuffer str)
{
    // A freed buffer reads as broken, so a later use of it stays safe.
    markPQExpBufferBroken(str);
}

// Keeps a working block and only empties it; a broken buffer gets a new block, which clears the
// error state.
void resetPQExpBuffer(PQExpBuffer str)
{
    if (str == nullptr)
    {
        return;
    }
    if (str->data != s_oom_buffer_ptr && str->data != nullptr && str->maxlen > 0)
    {
        str->len = 0;
        str->data[0] = '\0';
    }
    else
    {
        initPQExpBuffer(str);
    }
}

// Makes room for needed more bytes plus a terminator. Returns 1 when they fit and 0 when the
// buffer is broken; the block may move, so pointers into data do not survive the call.
int enlargePQExpBuffer(PQExpBuffer str, size_t needed)
{
    if (PQExpBufferBroken(str))
    {
        return 0;
    }
    // Tested before the addition below, so needed + len + 1 can neither wrap nor exceed INT_MAX.
    if (needed >= ((size_t)INT_MAX - str->len))
    {
        markPQExpBufferBroken(str);
        return 0;
    }
    needed += str->len + 1;
    if (needed <= str->maxlen)
    {
        return 1;
    }
    // With maxlen 256, len 250 and 300 more bytes, 551 are needed; 512 is too small, so 1024 is
    // allocated.
    size_t newlen = (str->maxlen > 0) ? (2 * str->maxlen) : 64;
    while (needed > newlen)
    {
        newlen = 2 * newlen;
    }
    // The cap still suffices, because needed is at most INT_MAX here.
    if (newlen > (size_t)INT_MAX)
    {
        newlen = INT_MAX;
    }
    char* newdata = (char*)realloc(str->data, newlen);
    if (newdata != nullptr)
    {
        str->data = newdata;
        str->maxlen = newlen;
        return 1;
    }
    // A failed realloc leaves the old block alive, and this frees it.
    markPQExpBufferBroken(str);
    return 0;
}

// One formatting attempt. True means finished, either appended or broken; false means the buffer
// has grown and the caller must try again with a fresh argument list.
bool appendPQExpBufferVA(PQExpBuffer str, const char* fmt, va_list args)
{
    size_t needed;
    if (str->maxlen > str->len + 16)
    {
        size_t avail = str->maxlen - str->len - 1;
        errno = 0;
        int nprinted = vsnprintf(str->data + str->len, avail, fmt, args);
        if (nprinted < 0 && errno != 0 && errno != ENOMEM)
        {
            markPQExpBufferBroken(str);
            return true;
        }
        // One byte is always kept free, so "fits" means strictly below avail - 1.
        if (nprinted >= 0 && (size_t)nprinted < avail - 1)
        {
            str->len += nprinted;
            return true;
        }
        if (nprinted >= 0 && (size_t)nprinted > avail - 1)
        {
            if (nprinted > INT_MAX - 2)
            {
                markPQExpBufferBroken(str);
                return true;
            }
            // With maxlen 256 and len 200, avail is 55; an 80-character text asks for 82 bytes, so
            // the block grows to 512 and the next attempt fits.
            needed = nprinted + 2;
        }
        else
        {
            if (avail >= 1073741823)
            {
                needed = INT_MAX;
            }
            else
            {
                needed = avail * 2;
            }
        }
    }
    else
    {
        // More than the 16 free bytes tested above, so the next attempt does format.
        needed = 32;
    }
    if (!enlargePQExpBuffer(str, needed))
    {
        return true;
    }
    return false;
}

void appendPQExpBufferV(PQExpBuffer str, const char* fmt, va_list args)
{
    if (PQExpBufferBroken(str))
    {
        return;
    }
    bool done;
    do
    {
        // Each try formats anew, so it needs its own copy of the arguments.
        va_list attempt;
        va_copy(attempt, args);
        done = appendPQExpBufferVA(str, fmt, attempt);
        va_end(attempt);
    } while (!done);
}

// Empties the buffer first, so the arguments must not point into its old text.
void printfPQExpBuffer(PQExpBuffer str, const char* fmt, ...)
{
    resetPQExpBuffer(str);
    va_list args;
    va_start(args, fmt);
    appendPQExpBufferV(str, fmt, args);
    va_end(args);
}

void appendPQExpBuffer(PQExpBuffer str, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    appendPQExpBufferV(str, fmt, args);
    va_end(args);
}

void truncatePQExpBuffer(PQExpBuffer str, size_t len)
{
    if (!PQExpBufferBroken(str) && len <= str->len)
    {
        str->len = len;
        str->data[str->len] = '\0';
    }
}

void appendPQExpBufferStr(PQExpBuffer str, const char* data)
{
    appendBinaryPQExpBuffer(str, data, strlen(data));
}

void appendPQExpBufferChar(PQExpBuffer str, char ch)
{
    if (!enlargePQExpBuffer(str, 1))
    {
        return;
    }
    str->data[str->len] = ch;
    str->len++;
    str->data[str->len] = '\0';
}

// Takes zero bytes as well, since the length is given. data must not lie inside this buffer,
// because growing may move the block.
void appendBinaryPQExpBuffer(PQExpBuffer str, const char* data, size_t datalen)
{
    if (!enlargePQExpBuffer(str, datalen))
    {
        return;
    }
    memcpy(str->data + str->len, data, datalen);
    str->len += datalen;
    str->data[str->len] = '\0';
}

void appendQuotedLiteral(PQExpBuffer buf, const char* value)
{
    appendPQExpBufferChar(buf, '\'');
    for (const char* p = value; *p; p++)
    {
        if (*p == '\'')
        {
            appendPQExpBufferChar(buf, '\'');
        }
        appendPQExpBufferChar(buf, *p);
    }
    appendPQExpBufferChar(buf, '\'');
}
