/* Counts of one measured stretch of a timing program: the mutex locks and allocations of every
 * thread while a stretch is open, and, under callgrind, the stretch's instructions in a dump of
 * its own. Loaded two ways:
 *
 *   LD_PRELOAD=libkadro_cost_probe.so prog   its malloc and pthread_mutex_lock stand in front of
 *                                            the C library's and count (no valgrind)
 *   valgrind --tool=callgrind prog           only the marks: the program (or Python, through
 *                                            ctypes) opens this library itself, nothing counts,
 *                                            each stretch is zeroed at its start and dumped at
 *                                            its end under its own name
 *
 * kadro_cost_begin(name) opens a stretch, kadro_cost_pause() and kadro_cost_resume() leave out a
 * part of it (the instructions of the calling thread, the counts of all; pausing twice is one
 * pause), and
 * kadro_cost_end(name, n) closes it and prints "cost | name | n | locks | allocations" on standard
 * error (counts of "-" when nothing was put in front of the C library). */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>

#if defined(__has_include)
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif
#endif
#ifndef CALLGRIND_ZERO_STATS
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name) ((void)(name))
#define CALLGRIND_TOGGLE_COLLECT
#endif

/* The build hides symbols by default; these must be seen to stand in front of the C library. */
#define PROBE_EXPORT __attribute__((visibility("default")))

static atomic_int s_counting;
static atomic_int s_interposed;
static atomic_long s_locks;
static atomic_long s_allocations;

extern void* __libc_malloc(size_t);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);

static void CountAllocation(void)
{
    atomic_store_explicit(&s_interposed, 1, memory_order_relaxed);
    if (atomic_load_explicit(&s_counting, memory_order_relaxed))
        atomic_fetch_add_explicit(&s_allocations, 1, memory_order_relaxed);
}

static void CountLock(void)
{
    if (atomic_load_explicit(&s_counting, memory_order_relaxed))
        atomic_fetch_add_explicit(&s_locks, 1, memory_order_relaxed);
}

PROBE_EXPORT void* malloc(size_t size)
{
    CountAllocation();
    return __libc_malloc(size);
}

PROBE_EXPORT void* calloc(size_t count, size_t size)
{
    CountAllocation();
    return __libc_calloc(count, size);
}

PROBE_EXPORT void* realloc(void* pointer, size_t size)
{
    CountAllocation();
    return __libc_realloc(pointer, size);
}

PROBE_EXPORT void* aligned_alloc(size_t alignment, size_t size)
{
    CountAllocation();
    return __libc_memalign(alignment, size);
}

PROBE_EXPORT int posix_memalign(void** out, size_t alignment, size_t size)
{
    CountAllocation();
    void* const pointer = __libc_memalign(alignment, size);
    if (NULL == pointer)
        return 12; /* ENOMEM */
    *out = pointer;
    return 0;
}

/* The C library's own lock functions, found once (dlsym may allocate, which is fine here). */
typedef int (*MutexFunction)(pthread_mutex_t*);
typedef int (*RwlockFunction)(pthread_rwlock_t*);

PROBE_EXPORT int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    static MutexFunction next;
    if (NULL == next)
        next = (MutexFunction)dlsym(RTLD_NEXT, "pthread_mutex_lock");
    CountLock();
    return next(mutex);
}

PROBE_EXPORT int pthread_mutex_trylock(pthread_mutex_t* mutex)
{
    static MutexFunction next;
    if (NULL == next)
        next = (MutexFunction)dlsym(RTLD_NEXT, "pthread_mutex_trylock");
    CountLock();
    return next(mutex);
}

PROBE_EXPORT int pthread_rwlock_rdlock(pthread_rwlock_t* lock)
{
    static RwlockFunction next;
    if (NULL == next)
        next = (RwlockFunction)dlsym(RTLD_NEXT, "pthread_rwlock_rdlock");
    CountLock();
    return next(lock);
}

PROBE_EXPORT int pthread_rwlock_wrlock(pthread_rwlock_t* lock)
{
    static RwlockFunction next;
    if (NULL == next)
        next = (RwlockFunction)dlsym(RTLD_NEXT, "pthread_rwlock_wrlock");
    CountLock();
    return next(lock);
}

/* Whether the calling thread paused: callgrind's switch toggles, so pausing twice must not
 * switch collection back on. */
static _Thread_local int t_paused;

PROBE_EXPORT void kadro_cost_begin(char const* name)
{
    (void)name;
    atomic_store(&s_locks, 0);
    atomic_store(&s_allocations, 0);
    atomic_store(&s_counting, !t_paused);
    CALLGRIND_ZERO_STATS;
}

PROBE_EXPORT void kadro_cost_pause(void)
{
    if (t_paused)
        return;
    t_paused = 1;
    CALLGRIND_TOGGLE_COLLECT;
    atomic_store(&s_counting, 0);
}

PROBE_EXPORT void kadro_cost_resume(void)
{
    if (!t_paused)
        return;
    t_paused = 0;
    atomic_store(&s_counting, 1);
    CALLGRIND_TOGGLE_COLLECT;
}

PROBE_EXPORT void kadro_cost_end(char const* name, long count)
{
    CALLGRIND_DUMP_STATS_AT(name);
    atomic_store(&s_counting, 0);
    if (atomic_load(&s_interposed))
        fprintf(stderr, "cost | %s | %ld | %ld | %ld\n", name, count, atomic_load(&s_locks),
                atomic_load(&s_allocations));
    else
        fprintf(stderr, "cost | %s | %ld | - | -\n", name, count);
}
