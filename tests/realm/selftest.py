#!/usr/bin/env python3
"""Run under launch.py: checks the realm's address file and control connection."""

import os
import socket
import sys


def main():
    addresses = {}
    with open(os.environ["VD_REALM_UNIX"], encoding="ascii") as lines:
        for line in lines:
            key, value = line.split()
            addresses[key] = value
    host, port = addresses["control"].rsplit(":", 1)
    with socket.create_connection((host, int(port)), timeout=10) as conn:
        stream = conn.makefile("rwb")
        for command, expect in (("realm ping", "ok"), ("nosuch thing", "err no server nosuch")):
            stream.write((command + "\n").encode())
            stream.flush()
            reply = stream.readline().decode().strip()
            if reply != expect:
                print("%s: got %r expected %r" % (command, reply, expect))
                return 1
    for key, value in addresses.items():
        # Endpoints are "host:port"; host-table entries ("dns:NAME") list addresses, "-" for none.
        if not key.startswith("dns:"):
            hosts = [value]
        else:
            hosts = value.split(",") if value != "-" else []
        for host in hosts:
            if not host.startswith("127."):
                print("%s is %s, not loopback" % (key, host))
                return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
