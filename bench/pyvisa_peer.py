#!/usr/bin/python3
"""The lines Pyrova sends, sent with pyvisa over pyvisa-py (Debian's python3-pyvisa-py), as a
Python user would pick it: a peer of scripts/bench.

    pyvisa_peer.py DEVICE BAUD LINES

Opens DEVICE at BAUD as an ASRL resource with LF termination both ways, writes each line of the
LINES file (see peer_lines.py), reads one reply line where one is due, and prints one RESULT line
per phase: its time and the bytes each way. The resource manager is made before the clock starts,
as a library is loaded before Pyrova's clock starts.
"""
import pyvisa

import peer_lines


def send(port, data, expects_reply):
    # write and query add the LF (the write termination) and strip the reply's.
    text = data[:-1].decode("latin-1")
    if not expects_reply:
        port.write(text)
        return b""
    return port.query(text).encode("latin-1") + b"\n"


def main():
    device, baud, lines = peer_lines.arguments(__doc__)
    manager = pyvisa.ResourceManager("@py")

    def open_port():
        return manager.open_resource(f"ASRL{device}::INSTR", baud_rate=baud,
                                     read_termination="\n", write_termination="\n",
                                     timeout=70000, encoding="latin-1")

    peer_lines.run_phases("pyvisa", baud, lines, open_port, send, lambda port: port.close())
    manager.close()


if __name__ == "__main__":
    main()
