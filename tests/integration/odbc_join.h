/*
 * Bounded joins for the helper programs' threads: a thread that has not ended within its bound
 * ends the run with stuck=<step>, so no wait of a test goes unbounded. The including file defines
 * _GNU_SOURCE before its first include (pthread_timedjoin_np).
 */
#ifndef KADRO_TESTS_INTEGRATION_ODBC_JOIN_H
#define KADRO_TESTS_INTEGRATION_ODBC_JOIN_H

#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

/* Waits at most in_ms for the thread; 1 when it has ended (and is joined). */
static inline int join_within(pthread_t in_thread, long in_ms)
{
    struct timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += in_ms / 1000;
    until.tv_nsec += (in_ms % 1000) * 1000000;
    if (until.tv_nsec >= 1000000000)
    {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000;
    }
    return 0 == pthread_timedjoin_np(in_thread, NULL, &until);
}

/* Joins the thread; one still running after in_ms ends the run at once (exit code 3) with
 * stuck=<in_step>: nothing could join it, and the process could not end while it runs. */
static inline void join_bounded(pthread_t in_thread, long in_ms, const char* in_step)
{
    if (join_within(in_thread, in_ms))
        return;
    printf("stuck=%s\n", in_step);
    fflush(stdout);
    _exit(3);
}

/* Milliseconds of the monotonic clock. */
static inline long join_now_ms(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

/* Waits at most in_ms for the thread whose id in_tid comes to hold to sleep in the kernel (waiting
 * for a lock or for the server) before in_returned is set; 1 when seen asleep. */
static inline int thread_seen_asleep(atomic_int* in_tid, atomic_int* in_returned, long in_ms)
{
    struct timespec pause = {0, 1000000};
    long const begun = join_now_ms();
    while (!atomic_load(in_returned) && join_now_ms() - begun < in_ms)
    {
        int const tid = atomic_load(in_tid);
        if (0 != tid)
        {
            char path[64];
            char line[512] = {0};
            FILE* stat;
            snprintf(path, sizeof path, "/proc/self/task/%d/stat", tid);
            stat = fopen(path, "r");
            if (NULL != stat)
            {
                const char* end;
                size_t const got = fread(line, 1, sizeof line - 1, stat);
                fclose(stat);
                line[got] = '\0';
                /* "<id> (<name>) <state> ...": the name may hold spaces and parentheses. */
                end = strrchr(line, ')');
                if (NULL != end && 'S' == end[2] && !atomic_load(in_returned))
                    return 1;
            }
        }
        nanosleep(&pause, NULL);
    }
    return 0;
}

#endif
