#!/usr/bin/python3
"""The lines Pyrova sends, sent with pyserial (Debian's python3-serial): a peer of scripts/bench.

    pyserial_peer.py DEVICE BAUD LINES

Opens DEVICE at BAUD, sends each line of the LINES file (see peer_lines.py), reads one reply line
where one is due, and prints one RESULT line per phase: its time and the bytes each way.
"""
import serial

import peer_lines


def send(port, data, expects_reply):
    port.write(data)
    return port.readline() if expects_reply else b""


def main():
    device, baud, lines = peer_lines.arguments(__doc__)
    peer_lines.run_phases("pyserial", baud, lines,
                          lambda: serial.Serial(device, baud, timeout=70), send,
                          lambda port: port.close())


if __name__ == "__main__":
    main()
