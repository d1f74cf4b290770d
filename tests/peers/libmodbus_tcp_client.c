/* libmodbus as a Modbus TCP client: one modbus_read_registers call to HOST:PORT at UNIT, then
 * the words on one line ("2150 4000 321"), or "error: " and libmodbus's own words. */
#include <modbus.h>

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char* argv[]) {
    if (argc != 6) {
        fprintf(stderr, "usage: %s HOST PORT UNIT START COUNT\n", argv[0]);
        return 2;
    }
    const int count = atoi(argv[5]);
    uint16_t words[125];
    if (count < 1 || count > 125)
        return 2;
    modbus_t* ctx = modbus_new_tcp(argv[1], atoi(argv[2]));
    if (ctx == NULL || modbus_set_slave(ctx, atoi(argv[3])) != 0 || modbus_connect(ctx) != 0) {
        printf("error: %s\n", modbus_strerror(errno));
        return 1;
    }
    modbus_set_response_timeout(ctx, 2, 0);
    const int rc = modbus_read_registers(ctx, atoi(argv[4]), count, words);
    if (rc != count) {
        printf("error: %s\n", modbus_strerror(errno));
    } else {
        for (int i = 0; i < count; ++i)
            printf(i + 1 < count ? "%u " : "%u\n", words[i]);
    }
    modbus_close(ctx);
    modbus_free(ctx);
    return rc == count ? 0 : 1;
}
