#!/usr/bin/env python3
"""The scale at the far end of the serial line: waits for the till's HELLO,
sends three weighed items (one split across two writes), then has the
till's scanner read a bar code (written into the stand-in scanner library's
FIFO, the second argument), sends END, and checks that every item is
confirmed and the till says BYE."""
import os
import select
import sys
import time


def read_line(fd, seconds=20):
    got = b""
    deadline = time.time() + seconds
    while not got.endswith(b"\r\n") and time.time() < deadline:
        r, _, _ = select.select([fd], [], [], max(0, deadline - time.time()))
        if r:
            got += os.read(fd, 1)
    return got


def expect(fd, wanted):
    got = read_line(fd)
    if got != wanted:
        print("FAIL expected %r got %r" % (wanted, got), flush=True)
        sys.exit(1)


fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
print("ready", flush=True)
expect(fd, b"HELLO\r\n")
os.write(fd, b"ITEM 349 Apples 1kg\r\n")
expect(fd, b"OK 1\r\n")
os.write(fd, b"ITEM 1299 Che")
time.sleep(0.2)
os.write(fd, b"ese\r\nITEM 85 Bread roll\r\n")
expect(fd, b"OK 2\r\n")
expect(fd, b"OK 3\r\n")
# A label is its length (4 bytes, little-endian) and its bytes; the FIFO
# opens once the till's scanner is reading.
label = b"4006381333931"
scanner = os.open(sys.argv[2], os.O_WRONLY)
os.write(scanner, len(label).to_bytes(4, "little") + label)
expect(fd, b"OK 4\r\n")
os.write(fd, b"END\r\n")
expect(fd, b"BYE\r\n")
print("OK", flush=True)
