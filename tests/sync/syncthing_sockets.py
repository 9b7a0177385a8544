#!/usr/bin/env python3
"""Every internet socket the given processes hold, one a line: "tcp LOCAL REMOTE" (a listening
socket's remote is 0.0.0.0:0 or [::]:0), read from /proc, so a test can hold a daemon to
loopback whatever its configuration or version would open.

  syncthing_sockets.py PID...
"""
import ipaddress
import os
import struct
import sys


def address(text, width):
    host, port = text.split(":")
    raw = bytes.fromhex(host)
    # /proc prints each 32-bit word in the machine's order.
    words = b"".join(struct.pack("=I", int.from_bytes(raw[i:i + 4], "big")) for i in range(0, len(raw), 4))
    ip = ipaddress.IPv4Address(words) if width == 4 else ipaddress.IPv6Address(words)
    shown = str(ip) if width == 4 else f"[{ip}]"
    return f"{shown}:{int(port, 16)}"


def main(pids):
    inodes = set()
    for pid in pids:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                target = os.readlink(f"/proc/{pid}/fd/{fd}")
            except OSError:
                continue
            if target.startswith("socket:["):
                inodes.add(target[len("socket:["):-1])
    for table, width in (("tcp", 4), ("tcp6", 16), ("udp", 4), ("udp6", 16)):
        try:
            with open(f"/proc/{pids[0]}/net/{table}") as f:
                rows = f.read().splitlines()[1:]
        except FileNotFoundError:
            continue
        for row in rows:
            fields = row.split()
            if fields[9] in inodes:
                print(table.rstrip("6"), address(fields[1], width), address(fields[2], width))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    main(sys.argv[1:])
