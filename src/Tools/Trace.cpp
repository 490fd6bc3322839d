// The trace channel.

#include "Tools/KadroBuf.h"
#include "Tools/KadroTools.h"
#include "Tools/KadroTrace.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

// Writes leveled trace lines, stack traces and hex dumps to a file or stderr, as one environment
// variable directs. The mode word starts as unread; a static object, or the first trace call if
// that comes earlier, parses the variable, opens the stream and then publishes the mode. Lines are
// built in memory and leave through kadro_trace_write, which takes a mutex and a file lock when
// locking was asked for. The mode, the saved mode and the stream are shared by the whole process,
// and SIGPROF swaps the two modes to pause or resume tracing. The trace entry points restore
// errno, so callers may trace between a failing call and their own error check.
volatile int kadro_trace_mode = KADRO_TRACE_UNREAD;
const size_t buf_local_max = 4096;

namespace
{
    const char* const TRACE_VARIABLE = "TR4CE";
    // Deeper stacks are cut at this many frames.
    const int MAX_FRAMES = 1024;

    // Zero means not yet set. It is set once, so elapsed times keep their origin if the variable
    // is read again.
    double s_traceStartTime = 0;
    // The mode that the next SIGPROF brings in. It starts at 0, so the first signal turns tracing
    // off and the second restores it.
    volatile int s_savedMode = 0;
    // Stays null until a nonzero mode is read; Locked does nothing while it is null.
    FILE* s_traceFile = nullptr;
    pthread_mutex_t s_traceLock;
    // Tells whether s_traceLock has been initialized; the mutex must not be touched before that.
    bool s_hasTraceLock = false;
    bool s_streamConfigured = false;
    // Static because the stream goes on using this buffer after setvbuf returns.
    char s_lineBuffer[4096];

    int Flags()
    {
        return KADRO_TRACE_FLAGS(kadro_trace_mode);
    }

    double Now()
    {
        struct timeval tv;
        gettimeofday(&tv, nullptr);
        return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) / 1e6;
    }

    // Folds the thread id into the four hex digits of the trace field by XOR of its two low 16-bit
    // halves: 0x12345 gives 0x2345 ^ 0x0001 = 0x2344. Two threads can share a value, so it is a
    // hint and not a key.
    unsigned ThreadField()
    {
        unsigned long id = static_cast<unsigned long>(gettid());
        return static_cast<unsigned>((id & 0xFFFF) ^ ((id >> 16) & 0xFFFF));
    }

    // Covers trace calls made by static constructors that run before s_traceSwitchReader is built.
    void EnsureRead()
    {
        if (kadro_trace_mode == KADRO_TRACE_UNREAD)
            _kadro_trace_check();
    }

    bool LevelAllows(int in_level)
    {
        // The mode is read once, so a SIGPROF between the two tests cannot mix an old and a new
        // value. The test for 0 matters for a request at level 0, which the comparison alone would
        // let through.
        int mode = kadro_trace_mode;
        return mode != 0 && KADRO_TRACE_LEVEL(mode) >= in_level;
    }

    // Builds one line (see the header of this file for the layout) and writes it.
    void WriteLine(char const* in_functionName, char const* in_fileName, int in_line, char const* in_format,
                   va_list in_arguments, bool in_appendError, int in_errno, bool in_flush)
    {
        unsigned char local[4096];
        BUF buf;
        buf_init_borrowed(&buf, local, sizeof(local));

        char const* name = in_functionName ? in_functionName : "?";
        // A name that starts with a quoted scope loses it: "`anonymous namespace'::Run" is shown
        // as "::Run".
        if (name[0] == '`')
        {
            char const* quoteColon = strstr(name, "':");
            if (quoteColon)
                name = quoteColon + 1;
        }
        buf_printf(&buf, "%s:%d\t", name, in_line);
        buf_vprintf(&buf, in_format, in_arguments);

        size_t formatLength = strlen(in_format);
        // A format that ends in a space or colon asks for the error name: "err = %d " with errno
        // 11 on Linux ends in "err = 11 EAGAIN". The format itself is tested, not the formatted
        // text, and an errno of 0 adds nothing.
        if (in_appendError && formatLength > 0)
        {
            char last = in_format[formatLength - 1];
            if (last == ' ' || last == ':')
                buf_printf(&buf, "%s", errname(in_errno));
        }

        int flags = Flags();
        if (flags & (KADRO_TRACE_TIMEOFDAY | KADRO_TRACE_ELAPSED | KADRO_TRACE_THREAD | KADRO_TRACE_LOCKED))
            buf_append(&buf, "\t", 1);
        if (flags & KADRO_TRACE_TIMEOFDAY)
        {
            time_t now = time(nullptr);
            struct tm local_tm;
            // The reentrant form is used because several threads may build lines at once.
            localtime_r(&now, &local_tm);
            buf_printf(&buf, " %02d:%02d:%02d", local_tm.tm_hour, local_tm.tm_min, local_tm.tm_sec);
        }
        if (flags & KADRO_TRACE_ELAPSED)
            buf_printf(&buf, " @%.5f", Now() - s_traceStartTime);
        if (flags & KADRO_TRACE_THREAD)
            buf_printf(&buf, " #%04X", ThreadField());
        if (flags & KADRO_TRACE_PROCESS)
            buf_printf(&buf, " pid:%u", static_cast<unsigned>(getpid()));
        if (!(flags & KADRO_TRACE_NOFILE))
        {
            char const* file = in_fileName ? in_fileName : "?";
            char const* slash = strrchr(file, '/');
            // Shows only the part after the last slash, so a full __FILE__ path stays short.
            buf_printf(&buf, " %s", slash ? slash + 1 : file);
        }
        // An empty format leaves the line open, and the next write continues it.
        if (formatLength > 0)
            buf_append(&buf, "\n", 1);

        // The whole line goes out in a single write, so the locks are taken once and lines of
        // other threads cannot split it.
        kadro_trace_write(buf.data + buf.get, buf_unread(&buf), in_flush);
        buf_free(&buf);
    }

    // The attribute lets the compiler check the arguments from the eighth on against the format in
    // the seventh.
    void WriteLineV(char const* in_functionName, char const* in_fileName, int in_line, bool in_appendError,
                    int in_errno, bool in_flush, char const* in_format, ...) __attribute__((format(printf, 7, 8)));

    void WriteLineV(char const* in_functionName, char const* in_fileName, int in_line, bool in_appendError,
                    int in_errno, bool in_flush, char const* in_format, ...)
    {
        va_list arguments;
        va_start(arguments, in_format);
        WriteLine(in_functionName, in_fileName, in_line, in_format, arguments, in_appendError, in_errno, in_flush);
        va_end(arguments);
    }

    // A trace file that cannot be written (a full disk, a lost lock) is no reason to
    // end the application: say so once and stop tracing.
    void TraceFileFailed(char const* in_where, char const* in_action)
    {
        // True if tracing was on or merely paused by SIGPROF, which is what limits the message to
        // one.
        bool first = kadro_trace_mode != 0 || s_savedMode != 0;
        // Cleared too, or the next SIGPROF would swap tracing back in on the broken file.
        s_savedMode = 0;
        kadro_trace_mode = 0;
        if (first)
            fprintf(stderr, "%s: Failed to %s the tracefile, tracing stopped.\n", in_where, in_action);
    }

    // flock belongs to the open file, which the threads of this process share: it keeps out
    // processes that opened the file themselves, while s_traceLock keeps out the other threads. A
    // wait interrupted by a signal is started again.
    bool LockFile(bool in_lock)
    {
        int result;
        do
            result = flock(fileno(s_traceFile), in_lock ? LOCK_EX : LOCK_UN);
        while (result != 0 && errno == EINTR);
        return result == 0;
    }

    // Runs in_write with the trace lock and the file lock held when they exist.
    template <class TWrite>
    void Locked(TWrite in_write)
    {
        if (!s_traceFile)
            return;
        // The mutex is taken before the file lock and released after it. Without the mutex, one
        // thread's unlock would drop the file lock while another is still writing.
        if (s_hasTraceLock)
        {
            pthread_mutex_lock(&s_traceLock);
            if (!LockFile(true))
            {
                pthread_mutex_unlock(&s_traceLock);
                TraceFileFailed("kadro_trace_lock_file", "lock");
                return;
            }
        }
        char const* where = nullptr;
        char const* action = nullptr;
        in_write(where, action);
        if (s_hasTraceLock)
        {
            // The unlock comes first in the condition so that it runs even after a failed write.
            // The earlier failure is the one reported.
            if (!LockFile(false) && !where)
            {
                where = "kadro_trace_lock_file";
                action = "unlock";
            }
            pthread_mutex_unlock(&s_traceLock);
        }
        // Reported only after both locks are released.
        if (where)
            TraceFileFailed(where, action);
    }

    void FlushTrace()
    {
        Locked(
            [](char const*& out_where, char const*& out_action)
            {
                if (fflush(s_traceFile) != 0)
                {
                    out_where = "kadro_trace_flush";
                    out_action = "flush";
                }
            });
    }

    // The trace file holds what the process traces, possibly secrets of the caller's
    // data: private to the user, never through a symbolic link, not inherited by children.
    FILE* OpenTraceFile(char const* in_path)
    {
        // O_APPEND places each write at the current end of the file, so processes that share it do
        // not overwrite one another.
        int fd = open(in_path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return nullptr;
        FILE* file = fdopen(fd, "ae");
        if (!file)
        {
            // close may change errno, which the caller turns into the reason it prints.
            int error = errno;
            close(fd);
            errno = error;
        }
        return file;
    }

    // Writes one line per frame, with the raw address when there are no symbols. Lines for the
    // trace also carry the thread field, and only the last one asks for a flush.
    void WriteFrames(void* const* in_frames, int in_count, char** in_symbols, FILE* in_stream, bool in_toTrace)
    {
        char line[1024];
        for (int i = 0; i < in_count; ++i)
        {
            int length;
            if (in_symbols)
                length = in_toTrace ? snprintf(line, sizeof(line), "\tat %s #%04X\n", in_symbols[i], ThreadField())
                                    : snprintf(line, sizeof(line), "\tat %s\n", in_symbols[i]);
            else
                length = in_toTrace ? snprintf(line, sizeof(line), "\tat %p #%04X\n", in_frames[i], ThreadField())
                                    : snprintf(line, sizeof(line), "\tat %p\n", in_frames[i]);
            if (length < 0)
                continue;
            // snprintf reports the full length: for 1500 wanted characters, size becomes 1023 and
            // line[1022] is overwritten with the newline, so a cut line still ends properly.
            size_t size = static_cast<size_t>(length) < sizeof(line) ? static_cast<size_t>(length) : sizeof(line) - 1;
            if (size < static_cast<size_t>(length))
                line[size - 1] = '\n';
            if (in_toTrace)
                kadro_trace_write(line, size, i == in_count - 1);
            else
                fwrite(line, 1, size, in_stream);
        }
    }

    struct TraceSwitchReader
    {
        // Runs during static initialization, so the variable is normally read before main. The
        // test skips the work if an earlier trace call has already done it.
        TraceSwitchReader()
        {
            if (kadro_trace_mode == KADRO_TRACE_UNREAD)
                _kadro_trace_check();
        }
    };
    TraceSwitchReader s_traceSwitchReader;
}

// Parses a value of the form level, letters, colon, path. "3ft:out.log" gives level 3 with the
// flush and thread flags, written to out.log. A missing variable, or one without a leading nonzero
// number, turns tracing off before any handler or file is set up.
extern "C" void _kadro_trace_check(void)
{
    int savedErrno = errno;
    char const* value = getenv(TRACE_VARIABLE);
    if (!value)
    {
        kadro_trace_mode = 0;
        errno = savedErrno;
        return;
    }
    int mode = atoi(value);
    if (mode == 0)
    {
        kadro_trace_mode = 0;
        errno = savedErrno;
        return;
    }
    if (s_traceStartTime == 0)
        s_traceStartTime = Now();

    char const* colon = strchr(value, ':');
    // Letters are searched only before the colon, so those in the path do not count:
    // "2n:trace.log" sets n alone, although the path contains t and l.
    size_t flagPartLength = colon ? static_cast<size_t>(colon - value) : strlen(value);
    static const struct
    {
        char letter;
        int bit;
    } s_letters[] = {{'f', KADRO_TRACE_FLUSH},    {'s', KADRO_TRACE_ELAPSED}, {'t', KADRO_TRACE_THREAD},
                     {'n', KADRO_TRACE_NOFILE},   {'p', KADRO_TRACE_PROCESS}, {'l', KADRO_TRACE_LOCKED},
                     {'T', KADRO_TRACE_TIMEOFDAY}};
    for (auto const& entry : s_letters)
    {
        // Flags are kept above the low eight bits of the mode, hence the shift here and the shifts
        // back below.
        if (memchr(value, entry.letter, flagPartLength))
            mode |= entry.bit << 8;
    }

    // The handler is installed first to learn the previous one, then put back if that was not the
    // default. SA_SIGINFO is tested first because such a handler is not held in sa_handler. An
    // ignored signal stays ignored as well.
    struct sigaction ours;
    struct sigaction previous;
    memset(&ours, 0, sizeof(ours));
    ours.sa_handler = on_sigprof;
    sigemptyset(&ours.sa_mask);
    // An application's own handler wins over ours.
    if (sigaction(SIGPROF, &ours, &previous) == 0 &&
        ((previous.sa_flags & SA_SIGINFO) || previous.sa_handler != SIG_DFL))
        sigaction(SIGPROF, &previous, nullptr);

    // A stream from an earlier read is kept, even if the variable now names another path.
    if (!s_traceFile)
    {
        if (colon)
        {
            s_traceFile = OpenTraceFile(colon + 1);
            if (!s_traceFile)
            {
                fprintf(stderr, "Failed to open \"%s\" for %s, reverting to stderr: %s\n", colon + 1, TRACE_VARIABLE,
                        errname(errno));
            }
        }
        if (!s_traceFile)
        {
            s_traceFile = stderr;
            // Without a trace file of its own, the process drops the lock flag, so stderr is never
            // locked.
            mode &= ~(KADRO_TRACE_LOCKED << 8);
        }
    }
    else if (s_traceFile == stderr)
    {
        mode &= ~(KADRO_TRACE_LOCKED << 8);
    }

    // The buffering of a stream may be set only before its first use: once per process.
    bool configureStream = !s_streamConfigured;
    s_streamConfigured = true;
    if ((mode >> 8) & KADRO_TRACE_LOCKED)
    {
        // Unbuffered, so the text reaches the file while the locks are held. Buffered text could
        // be written after the unlock, in the middle of another process's output.
        if (configureStream)
            setvbuf(s_traceFile, nullptr, _IONBF, 0);
        if (!s_hasTraceLock)
        {
            pthread_mutexattr_t attributes;
            pthread_mutexattr_init(&attributes);
            // Recursive, so a thread that already holds the lock can take it again without
            // deadlock.
            pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
            pthread_mutex_init(&s_traceLock, &attributes);
            pthread_mutexattr_destroy(&attributes);
            s_hasTraceLock = true;
        }
    }
    else if (((mode >> 8) & KADRO_TRACE_FLUSH) && configureStream)
    {
        setvbuf(s_traceFile, s_lineBuffer, _IOLBF, sizeof(s_lineBuffer));
    }

    // Published only once the stream and mutex are ready, and before the call below: with the mode
    // still unread, kadro_trace would come back into this function without end.
    kadro_trace_mode = mode;
    if (!((mode >> 8) & KADRO_TRACE_NOFILE))
        kadro_trace(1, "_kadro_trace_check", __FILE__, __LINE__, "Starting to trace with %s=\"%s\" from PID=%d\n",
                    TRACE_VARIABLE, value, static_cast<int>(getpid()));
    errno = savedErrno;
}

extern "C" void kadro_trace(int in_level, char const* in_functionName, char const* in_fileName, int in_line,
                            char const* in_format, ...)
{
    EnsureRead();
    // Checked before the argument list is started, so a disabled level costs little.
    // kadro_trace_va checks again because it can be called directly.
    if (!LevelAllows(in_level))
        return;
    va_list arguments;
    va_start(arguments, in_format);
    kadro_trace_va(in_level, in_functionName, in_fileName, in_line, in_format, arguments);
    va_end(arguments);
}

extern "C" void kadro_trace_va(int in_level, char const* in_functionName, char const* in_fileName, int in_line,
                               char const* in_format, va_list in_arguments)
{
    // Taken before anything can change errno. The value serves twice: for the error name at the
    // end of the line, and to give the caller its errno back.
    int savedErrno = errno;
    EnsureRead();
    if (LevelAllows(in_level))
        WriteLine(in_functionName, in_fileName, in_line, in_format, in_arguments, true, savedErrno, true);
    errno = savedErrno;
}

// Does not check the level, so callers must have done so. Flushing needs both in_flush and the
// flush flag; a length of 0 writes nothing but can still flush.
extern "C" void kadro_trace_write(void const* in_text, size_t in_length, bool in_flush)
{
    Locked(
        [&](char const*& out_where, char const*& out_action)
        {
            if (in_length > 0 && fwrite(in_text, 1, in_length, s_traceFile) != in_length)
            {
                out_where = "kadro_trace_write";
                out_action = "write to";
            }
            else if (in_flush && (Flags() & KADRO_TRACE_FLUSH) && fflush(s_traceFile) != 0)
            {
                out_where = "kadro_trace_flush";
                out_action = "flush";
            }
        });
}

extern "C" void kadro_trace_lock_file(bool in_lock)
{
    // Requires that the lock flag was in effect at some time, as that creates the mutex; otherwise
    // the process ends. This call takes only the file lock, not the mutex.
    if (!s_hasTraceLock)
        kadro_tool_fail("kadro_trace_lock_file", __LINE__, "kadro_trace_lock");
    if (!LockFile(in_lock))
        TraceFileFailed("kadro_trace_lock_file", in_lock ? "lock" : "unlock");
}

extern "C" void kadro_trace_abort(char const* in_where, char const* in_action)
{
    fprintf(stderr, "%s: Failed to %s the tracefile, aborting...\n", in_where, in_action);
    fflush(nullptr);
    abort();
}

extern "C" void on_sigprof(int)
{
    // Swapping the unread mark would park it in s_savedMode and leave 0 behind, so the variable
    // would not be read until a second signal.
    if (kadro_trace_mode == KADRO_TRACE_UNREAD)
        return;
    // Mode 3 with 0 saved becomes 0 with 3 saved, and the next signal reverses it. The handler
    // touches only these two integers, with no locks or stdio.
    int current = kadro_trace_mode;
    kadro_trace_mode = s_savedMode;
    s_savedMode = current;
}

extern "C" void kadro_tstack(int in_level, char const* in_functionName, char const* in_fileName, int in_line)
{
    int savedErrno = errno;
    EnsureRead();
    if (!LevelAllows(in_level))
        return;
    // Error names are switched off here, because the colon at the end of this format would
    // otherwise append one.
    WriteLineV(in_functionName, in_fileName, in_line, false, 0, false, "Current stack trace:");
    void* frames[MAX_FRAMES];
    int count = backtrace(frames, MAX_FRAMES);
    char** symbols = backtrace_symbols(frames, count);
    if (!symbols)
    {
        static const char failed[] = "do_kadro_stack: backtrace_symbols() failed.\n";
        kadro_trace_write(failed, sizeof(failed) - 1, false);
    }
    WriteFrames(frames, count, symbols, nullptr, true);
    // backtrace_symbols returns one allocated block, so a single free releases all the strings,
    // and freeing null is harmless.
    free(symbols);
    errno = savedErrno;
}

// Ignores the trace mode and takes no trace lock: the frames go straight to in_stream, which the
// caller keeps open.
extern "C" void kadro_stack(FILE* in_stream)
{
    int savedErrno = errno;
    void* frames[MAX_FRAMES];
    int count = backtrace(frames, MAX_FRAMES);
    char** symbols = backtrace_symbols(frames, count);
    fputs("Current stack trace:\n", in_stream);
    if (!symbols)
        fputs("do_kadro_stack: backtrace_symbols() failed.\n", in_stream);
    WriteFrames(frames, count, symbols, in_stream, false);
    free(symbols);
    errno = savedErrno;
}

// Writes a header with label and length, then rows of 32 bytes as text and hex: 40 bytes give one
// row of 32 and one of 8. A length of 0 or below, such as a failed receive's -1, gives the header
// alone.
extern "C" void kadro_tdump(int in_level, char const* in_functionName, char const* in_fileName, int in_line,
                            unsigned char const* in_data, int in_length, char const* in_label)
{
    int savedErrno = errno;
    EnsureRead();
    if (!LevelAllows(in_level))
    {
        errno = savedErrno;
        return;
    }
    char const* label = in_label ? in_label : "";
    size_t labelLength = strlen(label);
    // The 4 extra bytes hold two parentheses, a space and the terminator: "buf" becomes "(buf) "
    // in 7 bytes. If the allocation fails, the header simply lacks its label.
    char* labelPart = static_cast<char*>(malloc(labelLength + 4));
    if (labelPart)
    {
        if (labelLength > 0)
            snprintf(labelPart, labelLength + 4, "(%s) ", label);
        else
            labelPart[0] = '\0';
    }
    WriteLineV(in_functionName, in_fileName, in_line, false, 0, false, "%s[%d]", labelPart ? labelPart : "", in_length);
    free(labelPart);

    char rowEnd[16];
    // Rows are separate writes, so other threads' output can fall between them; the thread field
    // on each row tells them apart.
    if (Flags() & KADRO_TRACE_THREAD)
        snprintf(rowEnd, sizeof(rowEnd), " #%04X\n", ThreadField());
    else
        snprintf(rowEnd, sizeof(rowEnd), "\n");

    for (int offset = 0; offset < in_length; offset += 32)
    {
        // 2 + 33 + 1 + 32 * 3 + 1 + row end
        char row[2 + 33 + 1 + 97 + 16];
        size_t at = 0;
        row[at++] = ' ';
        row[at++] = ' ';
        int present = in_length - offset < 32 ? in_length - offset : 32;
        // Runs over all 32 columns and pads a short row with spaces, so the bar lines up. The hex
        // part after it is not padded.
        for (int i = 0; i < 32; ++i)
        {
            if (i == 16)
                row[at++] = ' ';
            if (i < present)
            {
                unsigned char byte = in_data[offset + i];
                // Only printable ASCII is shown as itself: 0x41 appears as A, while a newline
                // (0x0A) becomes a dot and cannot break the row.
                row[at++] = (byte >= 0x20 && byte < 0x7F) ? static_cast<char>(byte) : '.';
            }
            else
            {
                row[at++] = ' ';
            }
        }
        row[at++] = '|';
        static const char hex[] = "0123456789ABCDEF";
        for (int i = 0; i < present; ++i)
        {
            if (i == 16)
                row[at++] = ' ';
            unsigned char byte = in_data[offset + i];
            row[at++] = ' ';
            // The high half comes first: 0x4F is written as 4, then F.
            row[at++] = hex[byte >> 4];
            row[at++] = hex[byte & 0xF];
        }
        size_t endLength = strlen(rowEnd);
        memcpy(row + at, rowEnd, endLength);
        at += endLength;
        kadro_trace_write(row, at, false);
    }
    // The rows were written without flushing, so one flush here covers the whole dump.
    if (Flags() & KADRO_TRACE_FLUSH)
        FlushTrace();
    errno = savedErrno;
}
