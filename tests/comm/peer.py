#!/usr/bin/python3
"""A foreign peer of the framed sockets, for the socket tests.

It speaks the wire format from its description alone: the 10-byte handshake,
frames of big-endian words (kind and marker 0x1234, payload length, payload,
and for kind 2 the file length and bytes), reliable-UDP packets whose marker
word is little-endian, and the binary form of values (a 4-byte tag, then the
payload: texts with their byte length, arrays as a count and (name, value)
pairs, floating-point values little-endian, everything else big-endian).

Usage: peer.py ROLE PORT SCENARIO [DIR]
  ROLE: tcp-server | tcp-client | udp-server | udp-client
It prints what it checks, one line each, and exits 0 when every check held.
Listeners bind loopback only.
"""
import os
import socket
import struct
import sys
import time

HANDSHAKE = b"MorvaneTCP"


class Func:
    def __init__(self, text):
        self.text = text


class Blob:
    def __init__(self, data):
        self.data = data


# --- the binary form of values ------------------------------------------------------

def enc(v):
    if v is None:
        return struct.pack(">i", 1)
    if isinstance(v, bool):
        return struct.pack(">iB", 16, 1 if v else 0)
    if isinstance(v, int):
        return struct.pack(">ii", 8, v)
    if isinstance(v, float):
        return struct.pack(">i", 13) + struct.pack("<d", v)
    if isinstance(v, str):
        b = v.encode("utf-16-le")
        return struct.pack(">ii", 3, len(b)) + b
    if isinstance(v, Func):
        b = v.text.encode("latin-1")
        return struct.pack(">ii", 22, len(b)) + b
    if isinstance(v, Blob):
        return struct.pack(">ii", 17, len(v.data)) + v.data
    if isinstance(v, dict):
        out = struct.pack(">ii", 23, len(v))
        for k, x in v.items():
            n = k.encode("latin-1")
            out += struct.pack(">i", len(n)) + n + enc(x)
        return out
    if isinstance(v, list):
        out = struct.pack(">ii", 18, len(v))
        for i, x in enumerate(v):
            n = str(i).encode()
            out += struct.pack(">i", len(n)) + n + enc(x)
        return out
    raise TypeError(v)


def dec(b, p=0):
    (tag,) = struct.unpack_from(">i", b, p)
    p += 4
    if tag in (0, 1, 10, 11, 19, 20):
        return None, p
    if tag in (2, 22):
        (n,) = struct.unpack_from(">i", b, p)
        t = b[p + 4:p + 4 + n].decode("latin-1")
        return (Func(t) if tag == 22 else t), p + 4 + n
    if tag == 3:
        (n,) = struct.unpack_from(">i", b, p)
        return b[p + 4:p + 4 + n].decode("utf-16-le"), p + 4 + n
    if tag in (4, 5, 16):
        return b[p], p + 1
    if tag in (6, 7):
        return struct.unpack_from(">h" if tag == 6 else ">H", b, p)[0], p + 2
    if tag in (8, 9, 15):
        return struct.unpack_from(">i" if tag == 8 else ">I", b, p)[0], p + 4
    if tag == 12:
        return struct.unpack_from("<f", b, p)[0], p + 4
    if tag == 13:
        return struct.unpack_from("<d", b, p)[0], p + 8
    if tag == 17:
        (n,) = struct.unpack_from(">i", b, p)
        return Blob(b[p + 4:p + 4 + n]), p + 4 + n
    if tag in (18, 23):
        (count,) = struct.unpack_from(">i", b, p)
        p += 4
        out = {}
        for _ in range(count):
            (n,) = struct.unpack_from(">i", b, p)
            name = b[p + 4:p + 4 + n].decode("latin-1")
            p += 4 + n
            out[name], p = dec(b, p)
        return out, p
    raise ValueError("tag %d" % tag)


def pattern(n, seed):
    return bytes((i * 7 + seed) & 0xFF for i in range(n))


# --- TCP frames ---------------------------------------------------------------------

def recv_exact(s, n):
    data = b""
    while len(data) < n:
        chunk = s.recv(n - len(data))
        if not chunk:
            raise EOFError("peer closed after %d of %d bytes" % (len(data), n))
        data += chunk
    return data


def read_frame(s):
    head = recv_exact(s, 8)
    word, n = struct.unpack(">II", head)
    payload = recv_exact(s, n)
    kind = word >> 28
    data = None
    if kind == 2:
        (m,) = struct.unpack(">I", recv_exact(s, 4))
        data = recv_exact(s, m) if m else b""
    return head, kind, payload, data


def frame(value, kind=1, data=None, raw=None):
    payload = raw if raw is not None else enc(value)
    out = struct.pack(">II", (kind << 28) | 0x1234, len(payload)) + payload
    if kind == 2:
        out += struct.pack(">I", len(data)) + data
    return out


def closed(s):
    """Whether the other end closes the connection (a reset counts)."""
    try:
        return s.recv(1) == b""
    except ConnectionResetError:
        return True


def check(cond, text):
    print(("ok " if cond else "FAIL ") + text, flush=True)
    if not cond:
        sys.exit(1)


# --- scenarios: our application is the client ----------------------------------------

def tcp_server(port, scenario, folder):
    ls = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    ls.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    ls.bind(("127.0.0.1", port))
    ls.listen(4)
    ls.settimeout(30)
    print("ready", flush=True)
    if scenario == "silent":
        # Accepts and never sends the handshake: the client drops each
        # connection and tries again on a new one.
        seen = 0
        while seen < 2:
            c, _ = ls.accept()
            seen += 1
            c.settimeout(10)
            try:
                check(closed(c), "silent: client dropped connection %d" % seen)
            except socket.timeout:
                check(False, "silent: client kept the connection")
            c.close()
        return
    c, _ = ls.accept()
    c.settimeout(30)
    c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    if scenario == "split-handshake":
        for ch in HANDSHAKE:
            c.sendall(bytes([ch]))
            time.sleep(0.01)
    else:
        c.sendall(HANDSHAKE)
    if scenario in ("full", "split-handshake"):
        head, kind, payload, _ = read_frame(c)
        expect = enc("abc")
        check(head == b"\x10\x00\x12\x34" + struct.pack(">I", len(expect)), "abc header " + head.hex())
        check(payload == expect, "abc payload " + payload.hex())
        if scenario == "split-handshake":
            c.close()
            return
        head, kind, payload, data = read_frame(c)
        check(kind == 2 and dec(payload)[0] == "withfile", "kind 2 value")
        check(data == pattern(10000, 1), "kind 2 file of %d bytes equal" % len(data))
        c.sendall(frame("fromserver", 2, pattern(10000, 2)))
        c.sendall(frame("empty", 2, b""))
        c.sendall(frame(None, 3, raw=b"\x01\x02\x03"))
        c.sendall(frame({"f": Func("function f() { cout.printLine('PWNED'); }"), "g": 7}))
        c.sendall(frame(Func("function () { cout.printLine('PWNED'); }")))
        # Every byte of a frame in a send of its own.
        for ch in frame("split"):
            c.sendall(bytes([ch]))
            time.sleep(0.002)
        c.sendall(frame("bye"))
        head, kind, payload, _ = read_frame(c)
        check(dec(payload)[0] == "done", "client said done")
        c.close()
        return
    if scenario == "keys":
        # The refused value never arrives: the first frame is the next one,
        # its Latin-1 key one byte a character, its text value whole.
        head, kind, payload, _ = read_frame(c)
        check(payload[8:15] == b"\0\0\0\x06M\xfcl", "keys: key bytes " + payload.hex())
        check(dec(payload)[0] == {"Müller": "ключ"}, "keys: value %r" % (dec(payload)[0],))
        c.sendall(frame("keys"))
        head, kind, payload, _ = read_frame(c)
        check(dec(payload)[0] == "done", "keys: client said done")
        c.close()
        return
    if scenario == "objects":
        # Objects whose keys are the names of the conversions and of the
        # prototype: they arrive as data and change nothing else.
        c.sendall(frame({"toString": "x", "valueOf": 5, "__proto__": "p", "a": {"b": 1}}))
        c.sendall(frame({}))
        c.sendall(frame("bye"))
        head, kind, payload, _ = read_frame(c)
        check(dec(payload)[0] == "done", "objects: client said done")
        head, kind, payload, _ = read_frame(c)
        check(dec(payload)[0] == {"toString": "x", "valueOf": 5, "__proto__": "p", "a": {"b": 1}},
              "objects: echoed %r" % (dec(payload)[0],))
        c.close()
        return
    if scenario == "bad-marker":
        c.sendall(struct.pack(">II", 0x10001235, 4) + b"\0\0\0\1")
        check(closed(c), "bad-marker: client closed")
        return
    if scenario == "huge":
        c.sendall(struct.pack(">II", 0x10001234, 0xFFFFFFF0))
        check(closed(c), "huge: client closed")
        return
    if scenario == "zero":
        c.sendall(struct.pack(">II", 0x10001234, 0))
        check(closed(c), "zero: client closed")
        return
    if scenario == "garbage":
        c.sendall(frame(None, 1, raw=b"\x00\x00\x00\x63garbage"))
        check(closed(c), "garbage: client closed")
        return
    if scenario == "cut":
        # A frame cut short: the client loses it and reports the remote close.
        whole = frame("never", 2, pattern(100, 3))
        c.sendall(whole[:len(whole) - 10])
        time.sleep(0.2)
        c.close()
        return
    if scenario == "close":
        time.sleep(0.2)
        c.close()
        if folder == "maintain":
            c2, _ = ls.accept()
            c2.sendall(HANDSHAKE)
            c2.sendall(frame("again"))
            head, kind, payload, _ = read_frame(c2)
            check(dec(payload)[0] == "done", "maintain: reconnected client said done")
            c2.close()
        return
    raise SystemExit("unknown scenario " + scenario)


# --- scenarios: our application is the server ----------------------------------------

def tcp_client(port, scenario, folder):
    deadline = time.time() + 20
    while True:
        try:
            c = socket.create_connection(("127.0.0.1", port), timeout=30)
            break
        except ConnectionRefusedError:
            if time.time() > deadline:
                raise
            time.sleep(0.05)
    c.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    check(recv_exact(c, 10) == HANDSHAKE, "handshake first")
    if scenario == "echo":
        c.sendall(frame("abc"))
        _, kind, payload, _ = read_frame(c)
        check(dec(payload)[0] == "echo:abc", "echo of abc")
        c.sendall(frame("file", 2, pattern(10000, 4)))
        _, kind, payload, _ = read_frame(c)
        check(dec(payload)[0] == "echo:file", "echo of file")
        c.sendall(struct.pack(">II", 0x10001235, 4) + b"\0\0\0\1")
        check(closed(c), "bad marker ends the connection")
        return
    if scenario == "quit":
        c.sendall(frame("quit"))
        _, kind, payload, _ = read_frame(c)
        check(dec(payload)[0] == "echo:quit", "echo of quit")
        c.close()
        return
    raise SystemExit("unknown scenario " + scenario)


# --- reliable UDP ---------------------------------------------------------------------

def udp_packet(value, kind=1, raw=None):
    payload = raw if raw is not None else enc(value)
    return struct.pack("<I", (kind << 28) | 0x1234) + payload


def udp_events(host, until, seconds=20):
    import enet
    deadline = time.time() + seconds
    while time.time() < deadline:
        ev = host.service(100)
        if ev.type == enet.EVENT_TYPE_NONE:
            continue
        if until(ev):
            return ev
    check(False, "udp: timed out")


def udp_server(port, scenario, folder):
    import enet
    host = enet.Host(enet.Address(b"127.0.0.1", port), 4, 1, 0, 0)
    print("ready", flush=True)
    ev = udp_events(host, lambda e: e.type == enet.EVENT_TYPE_CONNECT)
    peer = ev.peer
    ev = udp_events(host, lambda e: e.type == enet.EVENT_TYPE_RECEIVE)
    check(ev.packet.data[:4] == b"\x34\x12\x00\x10", "udp marker " + ev.packet.data[:4].hex())
    check(ev.packet.data[4:] == enc("abc"), "udp abc payload")
    peer.send(0, enet.Packet(b"\x99\x99", enet.PACKET_FLAG_RELIABLE))          # no marker: dropped
    peer.send(0, enet.Packet(udp_packet(None, 2, b"\x05\x06"), enet.PACKET_FLAG_RELIABLE))
    peer.send(0, enet.Packet(udp_packet(None, 1, b"\x00\x00\x00\x63"), enet.PACKET_FLAG_RELIABLE))
    peer.send(0, enet.Packet(udp_packet({"f": Func("function f() { cout.printLine('PWNED'); }")}),
                             enet.PACKET_FLAG_RELIABLE))
    peer.send(0, enet.Packet(udp_packet("pong"), enet.PACKET_FLAG_RELIABLE))
    ev = udp_events(host, lambda e: e.type == enet.EVENT_TYPE_RECEIVE)
    check(dec(ev.packet.data[4:])[0] == "done", "udp client said done")
    udp_events(host, lambda e: e.type == enet.EVENT_TYPE_DISCONNECT)
    print("ok udp client disconnected", flush=True)


def udp_client(port, scenario, folder):
    import enet
    host = enet.Host(None, 1, 1, 0, 0)
    peer = host.connect(enet.Address(b"127.0.0.1", port), 1)
    udp_events(host, lambda e: e.type == enet.EVENT_TYPE_CONNECT)
    peer.send(0, enet.Packet(udp_packet("abc"), enet.PACKET_FLAG_RELIABLE))
    ev = udp_events(host, lambda e: e.type == enet.EVENT_TYPE_RECEIVE)
    check(ev.packet.data[:4] == b"\x34\x12\x00\x10", "udp reply marker")
    check(dec(ev.packet.data[4:])[0] == "echo:abc", "udp echo of abc")
    peer.send(0, enet.Packet(udp_packet("stop"), enet.PACKET_FLAG_RELIABLE))
    udp_events(host, lambda e: e.type == enet.EVENT_TYPE_DISCONNECT)
    print("ok udp server stopped the peer", flush=True)


def main():
    role, port, scenario = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    folder = sys.argv[4] if len(sys.argv) > 4 else ""
    {"tcp-server": tcp_server, "tcp-client": tcp_client,
     "udp-server": udp_server, "udp-client": udp_client}[role](port, scenario, folder)


if __name__ == "__main__":
    main()
