/* libmodbus as a Modbus TCP client on one connection: each line of standard input is a unit
 * and a PDU in hex ("9 03 00 00 00 03"), sent with modbus_send_raw_request; each reply is
 * printed as its unit and PDU in hex ("09 83 0A"), or "error: " and libmodbus's own words.
 * Ends at the end of its input. Usage: HOST PORT */
#include <modbus.h>

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The MBAP header before the unit id: transaction, protocol and length. */
#define MBAP_BEFORE_UNIT 6

int main(int argc, char* argv[]) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s HOST PORT\n", argv[0]);
        return 2;
    }
    modbus_t* ctx = modbus_new_tcp(argv[1], atoi(argv[2]));
    if (ctx == NULL || modbus_connect(ctx) != 0) {
        printf("error: %s\n", modbus_strerror(errno));
        return 1;
    }
    modbus_set_response_timeout(ctx, 2, 0);
    char line[1024];
    while (fgets(line, sizeof line, stdin) != NULL) {
        uint8_t request[MODBUS_TCP_MAX_ADU_LENGTH];
        int length = 0;
        for (char* word = strtok(line, " \t\r\n"); word != NULL && length < (int)sizeof request;
             word = strtok(NULL, " \t\r\n")) {
            request[length] = (uint8_t)strtoul(word, NULL, length == 0 ? 10 : 16);
            ++length;
        }
        if (length < 2)
            continue;
        uint8_t reply[MODBUS_TCP_MAX_ADU_LENGTH];
        int got = modbus_send_raw_request(ctx, request, length);
        if (got > 0)
            got = modbus_receive_confirmation(ctx, reply);
        if (got <= MBAP_BEFORE_UNIT) {
            printf("error: %s\n", modbus_strerror(errno));
        } else {
            for (int i = MBAP_BEFORE_UNIT; i < got; ++i)
                printf(i + 1 < got ? "%02X " : "%02X\n", reply[i]);
        }
        fflush(stdout);
    }
    modbus_close(ctx);
    modbus_free(ctx);
    return 0;
}
