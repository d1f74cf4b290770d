/* A Modbus RTU slave made by libmodbus, as an independent peer for the tool's frames.
 * Usage: tlx3097-libmodbus-slave DEVICE ADDRESS [REGISTER0 REGISTER1 ...]
 * Prints "ready" once it listens, then answers until the line goes away or it is killed. */
#include <errno.h>
#include <modbus.h>
#include <stdio.h>
#include <stdlib.h>

enum { RegisterCount = 9 };

int main(int argc, char** argv) {
    if (argc < 3 || argc > 3 + RegisterCount) {
        fprintf(stderr, "usage: %s DEVICE ADDRESS [REGISTER0 ... REGISTER8]\n", argv[0]);
        return 2;
    }
    modbus_t* ctx = modbus_new_rtu(argv[1], 9600, 'N', 8, 1);
    modbus_mapping_t* map = modbus_mapping_new(0, 0, RegisterCount, 0);
    if (ctx == NULL || map == NULL) {
        fprintf(stderr, "libmodbus: %s\n", modbus_strerror(errno));
        return 1;
    }
    modbus_set_slave(ctx, atoi(argv[2]));
    for (int i = 3; i < argc; ++i)
        map->tab_registers[i - 3] = (uint16_t)strtoul(argv[i], NULL, 0);
    if (modbus_connect(ctx) != 0) {
        fprintf(stderr, "connect %s: %s\n", argv[1], modbus_strerror(errno));
        return 1;
    }
    printf("ready\n");
    fflush(stdout);

    uint8_t request[MODBUS_RTU_MAX_ADU_LENGTH];
    for (;;) {
        const int n = modbus_receive(ctx, request);
        if (n > 0)
            modbus_reply(ctx, request, n, map);
        else if (n < 0 && errno < MODBUS_ENOBASE && errno != ETIMEDOUT)
            break; /* the line itself failed, not just a bad or partial frame */
    }
    modbus_mapping_free(map);
    modbus_close(ctx);
    modbus_free(ctx);
    return 0;
}
