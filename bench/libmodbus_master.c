/* libmodbus as the master of the simulated sensor: COUNT reads of 3 registers from station 1,
 * back to back, timed from the call to its return; prints "key value" lines like the window
 * bench. With PAUSE_US, each read waits that long after the one before (untimed), as the strict
 * master waits for the line's frame gap; its figures are then named libmodbus_paused. DEVICE
 * tcp://HOST:PORT reads over Modbus TCP (modbus_new_tcp); the figures are named libmodbus_tcp. */
#include <modbus.h>

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

/* Same warm-up as the window bench: the first reads are not counted. */
enum { WarmUpReads = 10 };

static double clock_us(clockid_t clock) {
    struct timespec ts;
    clock_gettime(clock, &ts);
    return (double)ts.tv_sec * 1e6 + (double)ts.tv_nsec / 1e3;
}

static int by_value(const void* a, const void* b) {
    const double x = *(const double*)a;
    const double y = *(const double*)b;
    return (x > y) - (x < y);
}

/* Nearest rank, as the window bench computes it. */
static double percentile(const double* sorted, int n, double p) {
    int rank = (int)(p / 100.0 * n + 0.999999);
    if (rank < 1)
        rank = 1;
    if (rank > n)
        rank = n;
    return n > 0 ? sorted[rank - 1] : 0.0;
}

int main(int argc, char* argv[]) {
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: %s DEVICE COUNT [PAUSE_US]\n", argv[0]);
        return 2;
    }
    const int count = atoi(argv[2]);
    const int pause_us = argc == 4 ? atoi(argv[3]) : 0;
    const char* name = pause_us > 0 ? "libmodbus_paused" : "libmodbus";
    modbus_t* ctx = NULL;
    char host[256];
    int port = 0;
    if (sscanf(argv[1], "tcp://%255[^:]:%d", host, &port) == 2) {
        name = "libmodbus_tcp";
        ctx = modbus_new_tcp(host, port);
    } else {
        ctx = modbus_new_rtu(argv[1], 9600, 'N', 8, 1);
    }
    if (ctx == NULL || modbus_set_slave(ctx, 1) != 0 || modbus_connect(ctx) != 0) {
        fprintf(stderr, "%s: %s\n", argv[1], modbus_strerror(errno));
        return 1;
    }
    /* Generous: a slow reply is measured, not lost. */
    modbus_set_response_timeout(ctx, 1, 0);

    double* micros = malloc(sizeof(double) * (size_t)(count > 0 ? count : 1));
    int measured = 0;
    int failed = 0;
    uint16_t registers[3];
    const double cpu_start = clock_us(CLOCK_PROCESS_CPUTIME_ID);
    for (int i = 0; i < count + WarmUpReads; ++i) {
        if (pause_us > 0)
            usleep((useconds_t)pause_us);
        const double start = clock_us(CLOCK_MONOTONIC);
        const int rc = modbus_read_registers(ctx, 0, 3, registers);
        const double elapsed = clock_us(CLOCK_MONOTONIC) - start;
        if (rc != 3)
            ++failed;
        else if (i >= WarmUpReads)
            micros[measured++] = elapsed;
    }
    const double cpu = clock_us(CLOCK_PROCESS_CPUTIME_ID) - cpu_start;
    modbus_close(ctx);
    modbus_free(ctx);

    qsort(micros, (size_t)measured, sizeof(double), by_value);
    printf("%s.count %d\n", name, measured);
    printf("%s.lost %d\n", name, failed);
    printf("%s.median_us %.1f\n", name, percentile(micros, measured, 50));
    printf("%s.p99_us %.1f\n", name, percentile(micros, measured, 99));
    printf("%s.cpu_us_per_trip %.1f\n", name, cpu / (count + WarmUpReads));
    printf("%s.shown %.2f\n", name, (double)(int16_t)registers[0] / 100.0);
    free(micros);
    return 0;
}
