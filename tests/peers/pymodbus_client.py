#!/usr/bin/python3
"""pymodbus, which we did not write, as the Modbus TCP client Home Assistant's modbus
integration makes of it (AsyncModbusTcpClient): on one connection, registers 0 to 2 of each
unit, printed as "UNIT: WORD WORD WORD", "UNIT: exception CODE" or "UNIT: error TEXT".
Usage: pymodbus_client.py PORT UNIT..."""
import asyncio
import logging
import sys

from pymodbus.client import AsyncModbusTcpClient


async def main(port, units):
    client = AsyncModbusTcpClient("127.0.0.1", port=port, timeout=3, retries=0)
    await client.connect()
    for unit in units:
        try:
            reply = await client.read_holding_registers(0, 3, slave=unit)
        except Exception as error:  # pylint: disable=broad-except
            print(f"{unit}: error {error}", flush=True)
            continue
        if reply.isError():
            print(f"{unit}: exception {reply.exception_code}", flush=True)
        else:
            print(f"{unit}: " + " ".join(str(word) for word in reply.registers), flush=True)
    await client.close()


logging.disable(logging.CRITICAL)
asyncio.run(main(int(sys.argv[1]), [int(unit) for unit in sys.argv[2:]]))
