#!/usr/bin/python3
"""pymodbus, which we did not write, as a Modbus/TCP Security client (AsyncModbusTlsClient, as
Home Assistant's modbus integration makes it) with a client certificate and the socket framer
(the MBAP header, as the standard keeps it; the TLS framer of pymodbus 3.0 leaves it out). Each
request on one connection, its result on a line: "read UNIT: WORD WORD WORD", "write UNIT: ok",
or "...: exception CODE", "...: error"; "connect: refused" when no connection is made.
Usage: pymodbus_tls_client.py PORT CA CERT|- KEY|- read:UNIT | write:UNIT:REGISTER:VALUE ..."""
import asyncio
import logging
import ssl
import sys

from pymodbus.client import AsyncModbusTlsClient
from pymodbus.framer.socket_framer import ModbusSocketFramer


async def main(port, ca, cert, key, requests):
    context = ssl.create_default_context(ssl.Purpose.SERVER_AUTH, cafile=ca)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    if cert != "-":
        context.load_cert_chain(cert, key)
    client = AsyncModbusTlsClient("127.0.0.1", port=port, framer=ModbusSocketFramer,
                                  sslctx=context, server_hostname="localhost", timeout=3,
                                  retries=0)
    await client.connect()
    if not client.connected:
        print("connect: refused", flush=True)
        return 0
    for request in requests:
        kind, unit, *rest = request.split(":")
        try:
            if kind == "read":
                reply = await client.read_holding_registers(0, 3, slave=int(unit))
            else:
                reply = await client.write_register(int(rest[0], 0), int(rest[1]),
                                                    slave=int(unit))
        except Exception:  # pylint: disable=broad-except
            print(f"{kind} {unit}: error", flush=True)
            continue
        if reply.isError():
            code = getattr(reply, "exception_code", None)
            print(f"{kind} {unit}: " + (f"exception {code}" if code is not None else "error"),
                  flush=True)
        elif kind == "read":
            print(f"read {unit}: " + " ".join(str(word) for word in reply.registers), flush=True)
        else:
            print(f"write {unit}: ok", flush=True)
    await client.close()
    return 0


logging.disable(logging.CRITICAL)
sys.exit(asyncio.run(main(int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4],
                          sys.argv[5:])))
