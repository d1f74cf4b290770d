// What a cache line costs a process that wakes from a sleep: a random chain through a buffer
// followed once a pass, with or without a sleep before each pass. On a virtual machine whose
// caches are cold after the window's 22-27 ms between wake-ups, every line a tick touches costs
// this much.
#define _POSIX_C_SOURCE 200809L
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { LineBytes = 64, Passes = 100 };

// Where the last walk ended, so that the compiler keeps the walks.
volatile uint64_t chainEnd;

static double threadMicroseconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

// Each line holds the index of the next, in a random order that the prefetcher cannot follow.
static uint64_t* randomChain(size_t lines) {
    uint64_t* buffer = aligned_alloc(LineBytes, lines * LineBytes);
    size_t* order = malloc(lines * sizeof *order);
    if (!buffer || !order)
        exit(1);
    for (size_t i = 0; i < lines; ++i)
        order[i] = i;
    srand(1);
    for (size_t i = lines - 1; i > 0; --i) {
        const size_t j = (size_t)rand() % (i + 1);
        const size_t t = order[i];
        order[i] = order[j];
        order[j] = t;
    }
    for (size_t i = 0; i < lines; ++i)
        buffer[order[i] * (LineBytes / sizeof *buffer)] = order[(i + 1) % lines];
    free(order);
    return buffer;
}

int main(void) {
    const int kib[] = {64, 256, 1024};
    const int sleepMs[] = {0, 1, 10, 25};
    for (size_t k = 0; k < sizeof kib / sizeof *kib; ++k) {
        const size_t lines = (size_t)kib[k] * 1024 / LineBytes;
        uint64_t* chain = randomChain(lines);
        for (size_t s = 0; s < sizeof sleepMs / sizeof *sleepMs; ++s) {
            double spent = 0;
            uint64_t at = 0;
            for (int pass = 0; pass < Passes; ++pass) {
                if (sleepMs[s]) {
                    const struct timespec pause = {0, sleepMs[s] * 1000000L};
                    nanosleep(&pause, NULL);
                }
                const double start = threadMicroseconds();
                for (size_t i = 0; i < lines; ++i)
                    at = chain[at * (LineBytes / sizeof *chain)];
                spent += threadMicroseconds() - start;
            }
            chainEnd = at;
            printf("cache.ns_per_line.%dkib.sleep_%dms %.1f\n", kib[k], sleepMs[s],
                   spent * 1000.0 / Passes / (double)lines);
        }
        free(chain);
    }
    return 0;
}
