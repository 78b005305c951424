#!/usr/bin/env python3
"""The raw peer of the byte tests.

    bytes_peer.py echo PORT          TCP: sends back what arrives
    bytes_peer.py flood PORT         TCP: sends without a pause until the
                                     client ends the connection (at most 2 GiB)
    bytes_peer.py close PORT TEXT    TCP: once a byte arrived, sends TEXT and
                                     its end in one segment
    bytes_peer.py udp PORT1 PORT2    UDP: once a "hi" came to each port, sends
                                     "one" from PORT1, "two" from PORT2 and
                                     "a NUL b" from PORT1 back to its sender

Prints "ready" once it listens.
"""
import socket
import sys

role = sys.argv[1]


def tcp_listener(port):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", port))
    s.listen(4)
    return s


if role == "echo":
    listener = tcp_listener(int(sys.argv[2]))
    print("ready", flush=True)
    conn, _ = listener.accept()
    while True:
        data = conn.recv(65536)
        if not data:
            break
        conn.sendall(data)
elif role == "flood":
    listener = tcp_listener(int(sys.argv[2]))
    print("ready", flush=True)
    conn, _ = listener.accept()
    block = b"x" * (1 << 20)
    try:
        for _ in range(2048):
            conn.sendall(block)
    except OSError:
        pass  # the client ended the connection
elif role == "close":
    listener = tcp_listener(int(sys.argv[2]))
    print("ready", flush=True)
    conn, _ = listener.accept()
    conn.recv(1)
    # Corked, the text waits for the end, and both leave together: the
    # client sees the text and the close at once, however loaded the machine.
    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_CORK, 1)
    conn.sendall(sys.argv[3].encode("latin-1"))
    conn.shutdown(socket.SHUT_WR)
    while conn.recv(4096):
        pass
elif role == "udp":
    first = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    first.bind(("127.0.0.1", int(sys.argv[2])))
    second = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    second.bind(("127.0.0.1", int(sys.argv[3])))
    print("ready", flush=True)
    data1, client1 = first.recvfrom(100)
    data2, client2 = second.recvfrom(100)
    if data1 != b"hi" or data2 != b"hi" or client1 != client2:
        print("FAIL got %r from %r and %r from %r" % (data1, client1, data2, client2), flush=True)
    # Back to back, well within the time that would merge a TCP message.
    first.sendto(b"one", client1)
    second.sendto(b"two", client1)
    first.sendto(b"a\x00b", client1)
    print("sent", flush=True)
