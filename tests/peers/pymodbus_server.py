#!/usr/bin/python3
"""pymodbus, which we did not write, as a Modbus TCP server: unit 1 holds the TLX3097's
registers (21.50 degC, 40.00 %RH, illuminance 321, offsets 0, light scaling 1.0000).
Usage: pymodbus_server.py PORT"""
import logging
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartTcpServer

logging.disable(logging.CRITICAL)
registers = [2150, 4000, 321, 0, 0, 0, 0, 0, 10000]
unit = ModbusSlaveContext(hr=ModbusSequentialDataBlock(0, registers), zero_mode=True)
StartTcpServer(context=ModbusServerContext(slaves={1: unit}, single=False),
               address=("127.0.0.1", int(sys.argv[1])))
