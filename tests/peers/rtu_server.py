#!/usr/bin/python3
"""A Modbus RTU server from Debian's python3-pymodbus, written by others than
us, for the tool's tests: it serves one station on a serial device and prints
"ready" once it listens.

Usage: rtu_server.py DEVICE [--station N] [--baud N] [--direction TENTHS]
                           [--coefficient N] [--registers N]

Holding and input registers 0 .. N-1 hold the direction in register 0,
register i (i >= 1) holds 100 + i, and register 5 the range coefficient.
Reads beyond N answer with the exception "illegal data address".
"""
import argparse
import asyncio
import sys

from pymodbus.datastore import (ModbusSequentialDataBlock, ModbusServerContext,
                                ModbusSlaveContext)
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.server.async_io import ModbusSerialServer


async def serve(args):
    values = [100 + i for i in range(args.registers)]
    values[0] = args.direction
    if args.registers > 5:
        values[5] = args.coefficient
    # pymodbus addresses data blocks from 1 when zero_mode is off; zero_mode
    # makes request address 0 the block's first value.
    block = lambda: ModbusSequentialDataBlock(0, list(values))
    store = ModbusSlaveContext(hr=block(), ir=block(), zero_mode=True)
    context = ModbusServerContext(slaves={args.station: store}, single=False)
    server = ModbusSerialServer(context, framer=ModbusRtuFramer, port=args.device,
                                baudrate=args.baud, bytesize=8, parity="N",
                                stopbits=1, ignore_missing_slaves=True)
    await server.start()
    print("ready", flush=True)
    await server.serve_forever()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("device")
    parser.add_argument("--station", type=int, default=1)
    parser.add_argument("--baud", type=int, default=9600)
    parser.add_argument("--direction", type=int, default=1800)
    parser.add_argument("--coefficient", type=int, default=1000)
    parser.add_argument("--registers", type=int, default=24)
    args = parser.parse_args()
    try:
        asyncio.run(serve(args))
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
