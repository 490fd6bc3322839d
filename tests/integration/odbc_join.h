/*
 * Bounded joins for the helper programs' threads: a thread that has not ended within its bound
 * ends the run with stuck=<step>, so no wait of a test goes unbounded. The including file defines
 * _GNU_SOURCE before its first include (pthread_timedjoin_np).
 */
#ifndef KADRO_TESTS_INTEGRATION_ODBC_JOIN_H
#define KADRO_TESTS_INTEGRATION_ODBC_JOIN_H

#include <pthread.h>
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

#endif
