#!/usr/bin/python3
"""A Modbus client from Debian's python3-pymodbus, written by others than us,
for the simulated sensor's TCP tests: it reads or writes registers of one
unit over Modbus TCP (pymodbus's socket framer) or over RTU over TCP (its RTU
framer on a TCP socket), and prints one line per register read.

Usage: tcp_client.py HOST PORT --framing mbap|rtu [--unit N]
                     (read|read-input) REGISTER COUNT | write REGISTER VALUE

Prints "register R = V" for each register read, "wrote R = V" after a write
answered with its echo; exits 1 with the reason when the sensor does not
answer or answers with an exception.
"""
import argparse
import sys

from pymodbus.client import ModbusTcpClient
from pymodbus.framer.rtu_framer import ModbusRtuFramer
from pymodbus.framer.socket_framer import ModbusSocketFramer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("host")
    parser.add_argument("port", type=int)
    parser.add_argument("--framing", choices=["mbap", "rtu"], required=True)
    parser.add_argument("--unit", type=int, default=1)
    parser.add_argument("action", choices=["read", "read-input", "write"])
    parser.add_argument("register", type=int)
    parser.add_argument("amount", type=int)
    args = parser.parse_args()

    framer = ModbusSocketFramer if args.framing == "mbap" else ModbusRtuFramer
    client = ModbusTcpClient(args.host, port=args.port, framer=framer, timeout=5, retries=0)
    if not client.connect():
        print(f"cannot connect to {args.host}:{args.port}", flush=True)
        return 1
    try:
        if args.action == "write":
            reply = client.write_register(args.register, args.amount, slave=args.unit)
        elif args.action == "read":
            reply = client.read_holding_registers(args.register, args.amount, slave=args.unit)
        else:
            reply = client.read_input_registers(args.register, args.amount, slave=args.unit)
        if reply is None or reply.isError():
            print(f"no valid answer: {reply}", flush=True)
            return 1
        if args.action == "write":
            print(f"wrote {reply.address} = {reply.value}", flush=True)
        else:
            for offset, value in enumerate(reply.registers):
                print(f"register {args.register + offset} = {value}", flush=True)
    finally:
        client.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
