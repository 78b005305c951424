#!/usr/bin/env python3
"""The device on the far end of a serial line: opens the pseudo-terminal it
is given, checks the bytes the application sends and answers with bytes of
its own. Prints "ready" once the line is open, "FAIL ..." on a mismatch."""
import os
import select
import sys
import termios
import time


def read_exactly(fd, count, seconds=20):
    got = b""
    deadline = time.time() + seconds
    while len(got) < count:
        left = deadline - time.time()
        if left <= 0:
            break
        r, _, _ = select.select([fd], [], [], left)
        if r:
            chunk = os.read(fd, count - len(got))
            if not chunk:
                break
            got += chunk
    return got


def expect(fd, wanted):
    got = read_exactly(fd, len(wanted))
    if got != wanted:
        print("FAIL expected %r got %r" % (wanted, got), flush=True)
        sys.exit(1)


def main():
    path, scenario = sys.argv[1], sys.argv[2]
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
    print("ready", flush=True)
    if scenario == "exchange":
        expect(fd, b"hel\x00lo w\xf6rldA" + b"li\x00ne\r\n" + b"\x41\xff")
        os.write(fd, bytes([65, 66, 0, 67, 68]))
        expect(fd, b"got 5\r\n")
    elif scenario == "autostart":
        expect(fd, b"hi\r\n")
    elif scenario == "unheld":
        expect(fd, b"open\r\n")
        # The application collects right after its "open"; the answer comes
        # after that, so that it is heard by a port nothing holds any more
        # rather than delivered by the collecting call itself.
        time.sleep(1.0)
        os.write(fd, b"ping")
    elif scenario == "vanish":
        # Every byte value, a break, then an ack and gone.
        os.write(fd, bytes(range(256)))
        termios.tcsendbreak(fd, 0)
        expect(fd, b"ack")
        os.close(fd)
    print("OK", flush=True)


main()
