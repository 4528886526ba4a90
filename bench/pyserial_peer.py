#!/usr/bin/python3
"""Pyrova's scan sent by hand with pyserial: the side-by-side peer of scripts/bench.

Opens the port, checks *IDN?, resets, sends Setup Scan's settings one call per line with the
error query at its end (as the driver does with QueryInstrStatus), starts the scan and reads the
ten readings. Like a script someone writes in an afternoon it keeps no cache: the second trigger
and multi-point settings go out in full. --as-driver sends the driver's own lines instead, so only
the per-call cost differs.

    pyserial_peer.py DEVICE BAUD RUNS [--as-driver]

Prints one RESULT line per phase with the median time and the bytes each way.
"""
import statistics
import sys
import time

import serial

CH = ",(@101:110)"
INITIALIZE = ["*IDN?", "*RST;*CLS;*OPC?"]
SETUP = [
    "UNIT:TEMP C",
    f"FUNC TEMP{CH};:TEMP:RANG:AUTO ON{CH};:TEMP:RES 0.0001{CH}",
    f"TEMP:TRAN TC{CH}",
    f"TEMP:TC:TYPE K{CH};:TEMP:TC:RJUN:TYPE INT{CH}",
    f"TEMP:NPLC DEF{CH}",
    f"TEMP:AVER:TCON REP{CH};:TEMP:AVER:COUN 10{CH};:TEMP:AVER:WIND 0.1{CH};:TEMP:AVER ON{CH}",
    "ROUT:TERM REAR",
    "TEMP:TC:CHEC ON",
    "TRIG:SOUR IMM;:TRIG:DEL 0.1",
    "ROUT:SCAN (@101:110);:TRIG:COUN 1;:SAMP:COUN 10;:SAMP:SOUR IMM",
    "TRIG:SOUR IMM;:TRIG:DEL 0",
    "ROUT:SCAN (@101:110);:TRIG:COUN 1;:SAMP:COUN 10;:SAMP:SOUR IMM",
    "DISP ON",
    "ROUT:CHAN:DEL 0.01",
    "ZERO:AUTO ON",
]
# What the driver's cache leaves of the two repeated calls.
AS_DRIVER = SETUP[:10] + ["TRIG:DEL 0"] + SETUP[12:]
START = ["INIT", "FETC?"]


class Line:
    def __init__(self, device, baud):
        self.port = serial.Serial(device, baud, timeout=70)
        self.out = self.into = 0

    def query(self, text):
        data = text.encode("ascii") + b"\n"
        self.port.write(data)
        reply = self.port.readline()
        self.out += len(data)
        self.into += len(reply)
        if not reply.endswith(b"\n"):
            sys.exit(f"pyserial_peer: no reply to {text!r}")
        return reply[:-1].decode("ascii")

    def configure(self, text):
        error = self.query(text + ";:SYST:ERR?")
        if not error.startswith("0,"):
            sys.exit(f"pyserial_peer: {text!r} gave {error}")


def run(device, baud, setup):
    phases = []
    start = time.perf_counter()
    line = Line(device, baud)
    if line.query("*IDN?").split(",")[1:2] != ["QV5318"] or line.query("*RST;*CLS;*OPC?") != "1":
        sys.exit("pyserial_peer: not a QV5318, or its reset failed")
    phases.append((time.perf_counter() - start, line.out, line.into))
    for text in setup:
        line.configure(text)
    phases.append((time.perf_counter() - start, line.out, line.into))
    line.configure("INIT")
    fields = line.query("FETC?;:SYST:ERR?").split(";")
    readings = [float(x) for x in fields[0].split(",")]
    if len(readings) != 10 or not fields[1].startswith("0,"):
        sys.exit(f"pyserial_peer: the scan gave {fields}")
    phases.append((time.perf_counter() - start, line.out, line.into))
    line.port.close()
    # Each phase's own share of the running totals.
    result, before = [], (0.0, 0, 0)
    for phase in phases:
        result.append(tuple(a - b for a, b in zip(phase, before)))
        before = phase
    return result


def main():
    if len(sys.argv) not in (4, 5) or (len(sys.argv) == 5 and sys.argv[4] != "--as-driver"):
        sys.exit(__doc__)
    device, baud, runs = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    mode = "as-driver" if len(sys.argv) == 5 else "naive"
    runs = [run(device, baud, AS_DRIVER if mode == "as-driver" else SETUP) for _ in range(runs)]
    for phase in range(3):
        seconds = statistics.median(r[phase][0] for r in runs)
        _, out, into = runs[-1][phase]
        print(f"RESULT peer-{mode} baud={baud} phase={phase} seconds={seconds:.6f} "
              f"out={out} in={into}")


if __name__ == "__main__":
    main()
