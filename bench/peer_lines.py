"""What the peers of scripts/bench share: the lines to send, each reply's check, the results.

A lines file holds one line a row, "PHASE Q TEXT" (a query: one reply line comes back) or
"PHASE W TEXT" (nothing comes back); '#' starts a comment. TEXT is as the simulated
instrument's transcript shows it: \\xNN and \\\\ stand for one byte.
"""
import re
import sys
import time


def unescape(text):
    return re.sub(rb"\\(x[0-9A-Fa-f]{2}|\\)",
                  lambda m: b"\\" if m.group(1) == b"\\" else bytes([int(m.group(1)[1:], 16)]),
                  text.encode("latin-1"))


def read_lines(path):
    """[(phase, expects_reply, bytes without the LF)] in file order."""
    lines = []
    with open(path, encoding="latin-1") as file:
        for row in file:
            row = row.rstrip("\n")
            if not row or row.startswith("#"):
                continue
            phase, kind, text = row.split(" ", 2)
            lines.append((int(phase), kind == "Q", unescape(text)))
    return lines


def check_reply(name, line, reply):
    """Stops the peer when a reply is missing, lacks the check values its line asks back
    ("*ESE n;*ESE?" pairs at its end) or its status field ("*ESR?") has an error bit set."""
    if not reply.endswith(b"\n"):
        sys.exit(f"{name}: no reply to {line!r}")
    commands = line.split(b";")
    fields = reply.rstrip(b"\r\n").split(b";")
    asked = []
    while len(commands) >= 2 and commands[-1] == b"*ESE?" and commands[-2].startswith(b"*ESE "):
        asked.insert(0, int(commands[-2][5:]))
        commands = commands[:-2]
    got = fields[len(fields) - len(asked):] if asked else []
    if [int(field) for field in got] != asked:
        sys.exit(f"{name}: {line!r} gave {reply!r}, not its check values")
    if commands and commands[-1] == b"*ESR?" and int(fields[-len(asked) - 1]) & 0x3C:
        sys.exit(f"{name}: {line!r} gave {reply!r}")


def run_phases(name, baud, lines, open_port, send, close_port):
    """Times each phase from the end of the one before; the first includes opening the port.
    send(port, data, expects_reply) returns the reply with its LF, or b"" when none is due."""
    results = []
    start = time.perf_counter()
    port = open_port()
    for phase in sorted({p for p, _, _ in lines}):
        out = into = 0
        for _, expects_reply, text in (x for x in lines if x[0] == phase):
            reply = send(port, text + b"\n", expects_reply)
            out += len(text) + 1
            into += len(reply)
            if expects_reply:
                check_reply(name, text, reply)
        now = time.perf_counter()
        results.append(f"RESULT {name} baud={baud} phase={phase} seconds={now - start:.6f} "
                       f"out={out} in={into}")
        start = now
    close_port(port)
    print("\n".join(results), flush=True)


def arguments(doc):
    if len(sys.argv) != 4:
        sys.exit(doc)
    return sys.argv[1], int(sys.argv[2]), read_lines(sys.argv[3])
