/* libmodbus as the master of the simulated sensor: COUNT reads of 3 registers from station 1,
 * back to back, timed from the call to its return; prints "key value" lines like the window
 * bench. */
#include <modbus.h>

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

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
    if (argc != 3) {
        fprintf(stderr, "usage: %s DEVICE COUNT\n", argv[0]);
        return 2;
    }
    const int count = atoi(argv[2]);
    modbus_t* ctx = modbus_new_rtu(argv[1], 9600, 'N', 8, 1);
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
    printf("libmodbus.count %d\n", measured);
    printf("libmodbus.lost %d\n", failed);
    printf("libmodbus.median_us %.1f\n", percentile(micros, measured, 50));
    printf("libmodbus.p99_us %.1f\n", percentile(micros, measured, 99));
    printf("libmodbus.cpu_us_per_trip %.1f\n", cpu / (count + WarmUpReads));
    printf("libmodbus.shown %.2f\n", (double)(int16_t)registers[0] / 100.0);
    free(micros);
    return 0;
}
