#!/usr/bin/python3
"""Hostile and heavy clients of a framed server (the application limits.xml).

Usage: load_peer.py SCENARIO PORT [PID]
  descriptors  100 idle connections: each is served or refused, none is left
               waiting; when one closes, a new client is served.
  load         500 clients each send 100 values and get every reply once; then
               one client floods numbers for 10 s while the server's memory is
               sampled (PID), a new client is served meanwhile, and every
               number arrived once and in order.
  stall        a frame left unfinished ends its connection at the idle bound;
               while unfinished frames hold the whole room, a new client is
               refused and a second frame waits; it completes once the first
               is gone.
  unread       one client sends strings for the server to echo and never reads
               the answers: the server's memory stays bounded (PID), its
               posts are refused past the bound on queued bytes, a new client
               is served meanwhile, and once the client has gone the memory
               is given back.
  udpflood     one reliable-UDP client sends "start" (the application is then
               busy), 128 MiB in 64 KiB texts and "count": the server's
               memory stays within the delivery backlog's bound while its
               main thread is busy (PID), and every text arrives.
  udpflood-server  the same from a reliable-UDP server to the application's
               client, once it has said "hello".
  udpsteady    one reliable-UDP client sends 4,800 small texts at once to an
               application that takes them slowly but steadily; the
               connection holds and every text arrives.
  starve       two frames that each wait for room the other holds: the one
               that waited longest ends its connection and the other completes;
               a frame longer than the whole room is refused at its header.
It prints what it checks, one line each, and exits 0 when every check held.
"""
import os
import select
import selectors
import socket
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peer import HANDSHAKE, check, dec, enc, frame  # noqa: E402


def connect(port, seconds=20):
    """A connection to the server, retried while it is not listening yet."""
    deadline = time.time() + seconds
    while True:
        s = socket.socket()
        try:
            s.connect(("127.0.0.1", port))
            return s
        except ConnectionRefusedError:
            s.close()
            if time.time() > deadline:
                raise
            time.sleep(0.05)


def greeting(s, seconds=10):
    """'served' when the handshake arrives, 'refused' when the server closes
    first, 'hung' when neither happens in time."""
    s.settimeout(seconds)
    got = b""
    try:
        while len(got) < len(HANDSHAKE):
            chunk = s.recv(len(HANDSHAKE) - len(got))
            if not chunk:
                return "refused"
            got += chunk
    except (ConnectionResetError, BrokenPipeError):
        return "refused"
    except socket.timeout:
        return "hung"
    return "served" if got == HANDSHAKE else "bad handshake"


def read_value(s, seconds=10):
    """The next frame's value, or None when the server closes."""
    s.settimeout(seconds)
    try:
        head = b""
        while len(head) < 8:
            chunk = s.recv(8 - len(head))
            if not chunk:
                return None
            head += chunk
        word, n = struct.unpack(">II", head)
        payload = b""
        while len(payload) < n:
            chunk = s.recv(n - len(payload))
            if not chunk:
                return None
            payload += chunk
    except (ConnectionResetError, BrokenPipeError, socket.timeout):
        return None
    return dec(payload)[0]


def echo_ok(s, text):
    try:
        s.sendall(frame(text))
    except OSError:
        return False
    return read_value(s) == text


def served_client(port, seconds=20):
    """Connects until a client is served (handshake and an echo)."""
    deadline = time.time() + seconds
    while time.time() < deadline:
        s = connect(port)
        if greeting(s) == "served" and echo_ok(s, "hello"):
            return s
        s.close()
        time.sleep(0.05)
    return None


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


# --- descriptors ---------------------------------------------------------------------

def descriptors(port, _pid):
    served, refused = [], 0
    for i in range(100):
        s = connect(port)
        state = greeting(s)
        check(state in ("served", "refused"), "connection %d is served or refused (%s)" % (i, state))
        # A connection whose thread could not start is closed after its
        # handshake: it is refused too.
        if state == "served" and echo_ok(s, "v%d" % i):
            served.append(s)
        else:
            refused += 1
            s.close()
    print("served %d refused %d" % (len(served), refused), flush=True)
    check(len(served) > 0 and refused > 0, "some connections were served and the rest refused")
    served.pop().close()
    fresh = served_client(port)
    check(fresh is not None, "a new client is served once a connection closed")
    for s in served:
        check(echo_ok(s, "still"), "an idle connection is still served")
    fresh.sendall(frame("quit"))
    fresh.close()


# --- load ------------------------------------------------------------------------------

def many_clients(port, clients=500, values=100):
    sel = selectors.DefaultSelector()
    conns = []
    for k in range(clients):
        s = connect(port)
        s.setblocking(False)
        state = {"k": k, "buf": b"", "hs": False, "got": set(), "dup": 0, "odd": 0,
                 "out": b"".join(frame("c%d:%d" % (k, i)) for i in range(values))}
        conns.append((s, state))
        sel.register(s, selectors.EVENT_READ | selectors.EVENT_WRITE, state)
    done = 0
    deadline = time.time() + 120
    while done < clients and time.time() < deadline:
        for key, mask in sel.select(timeout=1):
            s, st = key.fileobj, key.data
            if mask & selectors.EVENT_WRITE and st["hs"]:
                if st["out"]:
                    n = s.send(st["out"])
                    st["out"] = st["out"][n:]
                if not st["out"]:
                    sel.modify(s, selectors.EVENT_READ, st)
            if mask & selectors.EVENT_READ:
                data = s.recv(65536)
                if not data:
                    sel.unregister(s)
                    done += 1
                    continue
                st["buf"] += data
                if not st["hs"]:
                    if len(st["buf"]) < len(HANDSHAKE):
                        continue
                    st["hs"] = st["buf"][:len(HANDSHAKE)] == HANDSHAKE
                    st["buf"] = st["buf"][len(HANDSHAKE):]
                while len(st["buf"]) >= 8:
                    word, n = struct.unpack_from(">II", st["buf"])
                    if len(st["buf"]) < 8 + n:
                        break
                    value = dec(st["buf"][8:8 + n])[0]
                    st["buf"] = st["buf"][8 + n:]
                    if value in st["got"]:
                        st["dup"] += 1
                    elif not value.startswith("c%d:" % st["k"]):
                        st["odd"] += 1
                    st["got"].add(value)
                if len(st["got"]) == values:
                    sel.unregister(s)
                    done += 1
    complete = sum(1 for _, st in conns if len(st["got"]) == values)
    dups = sum(st["dup"] + st["odd"] for _, st in conns)
    for s, _ in conns:
        s.close()
    check(all(st["hs"] for _, st in conns), "every one of %d clients got the handshake" % clients)
    check(complete == clients, "%d of %d clients got all %d replies" % (complete, clients, values))
    check(dups == 0, "no reply duplicated or sent to another client (%d)" % dups)


def stream(f, pid, seconds, next_block, newcomer=True):
    """Sends whole blocks (next_block() gives each) on the non-blocking socket
    for `seconds`, sampling the server's memory (PID); halfway through a new
    client is tried (unless newcomer is False). Answers the peak RSS and
    whether that client was served."""
    peak = rss_kib(pid)
    start = time.time()
    checked = {}

    def try_newcomer():
        s = served_client(port_of(f), 15)
        checked["served"] = s is not None
        if s:
            s.close()

    late = threading.Thread(target=try_newcomer)
    started_late = not newcomer
    next_sample = start
    while time.time() - start < seconds:
        view = memoryview(next_block())
        while view and time.time() - start < seconds + 60:
            now = time.time()
            if now >= next_sample:
                peak = max(peak, rss_kib(pid))
                next_sample = now + 0.05
            if not started_late and now - start > seconds / 2:
                late.start()
                started_late = True
            _, writable, _ = select.select([], [f], [], 0.05)
            if writable:
                try:
                    n = f.send(view)
                except BlockingIOError:
                    n = 0
                view = view[n:]
    if started_late and newcomer:
        late.join()
    return peak, checked.get("served", False)


def port_of(s):
    return s.getpeername()[1]


def refused_clients(port):
    """How many clients the server has refused answers (asked on a new
    connection)."""
    s = served_client(port, 15)
    check(s is not None, "a client asking for the refusals is served")
    s.setblocking(True)
    s.sendall(frame("refused"))
    reply = read_value(s, 30)
    s.close()
    check(reply is not None and str(reply).startswith("refused:"), "the refusals are told (%r)" % (reply,))
    return int(str(reply).split(":")[1])


def flood(port, pid, seconds=10.0):
    f = connect(port)
    check(greeting(f) == "served", "the flooding client is served")
    f.setblocking(False)
    block_frames = 2048
    counter = {"sent": 0}

    def numbers():
        first = counter["sent"]
        counter["sent"] += block_frames
        return b"".join(struct.pack(">IIii", 0x10001234, 8, 8, first + i) for i in range(block_frames))

    peak, served = stream(f, pid, seconds, numbers)
    sent = counter["sent"]
    f.setblocking(True)
    f.sendall(frame("count"))
    drain_start = time.time()
    reply = None
    while reply is None or not str(reply).startswith("count:"):
        peak = max(peak, rss_kib(pid))
        reply = read_value(f, 120)
        if reply is None:
            break
    print("flood: %d numbers in %.1f s, drained %.1f s later; peak RSS %d KiB" %
          (sent, seconds, time.time() - drain_start, peak), flush=True)
    check(served, "a new client was served during the flood")
    check(reply == "count:%d:0" % sent, "every number arrived once and in order (%s of %d)" % (reply, sent))
    return f, peak


def load(port, pid):
    # The bound on the server's resident memory, and on its growth during the flood.
    bound_kib = int(os.environ.get("LOAD_RSS_BOUND_KIB", "196608"))
    growth_kib = int(os.environ.get("LOAD_RSS_GROWTH_KIB", "65536"))
    many_clients(port)
    base = rss_kib(pid)
    f, peak = flood(port, pid)
    print("RSS before the flood %d KiB, peak %d KiB, bounds %d KiB and %d KiB more" %
          (base, peak, bound_kib, growth_kib), flush=True)
    check(peak < bound_kib and peak - base < growth_kib, "the server's memory stayed under the bounds during the flood")
    f.sendall(frame("quit"))
    f.close()


# --- unread ----------------------------------------------------------------------------

def unread(port, pid, seconds=float(os.environ.get("UNREAD_SECONDS", "15"))):
    growth_kib = int(os.environ.get("UNREAD_RSS_GROWTH_KIB", "163840"))
    back_kib = int(os.environ.get("UNREAD_RSS_BACK_KIB", "32768"))
    f = connect(port)
    check(greeting(f) == "served", "the client that never reads is served")
    check(echo_ok(f, "hello"), "its first value is echoed")
    base = rss_kib(pid)
    f.setblocking(False)
    # 30-character strings, as fast as the server takes them.
    block = b"".join(frame("u%029d" % i) for i in range(2048))
    peak, served = stream(f, pid, seconds, lambda: block)
    # With UNREAD_UNTIL_REFUSED the client goes on until the server has
    # refused to queue an answer for it, however long a loaded machine takes.
    if os.environ.get("UNREAD_UNTIL_REFUSED") == "1":
        deadline = time.time() + 150
        while refused_clients(port) == 0:
            check(time.time() < deadline, "the server refused an answer in time")
            peak = max(peak, stream(f, pid, 1.0, lambda: block, newcomer=False)[0])
    print("unread: RSS before %d KiB, peak %d KiB in %.0f s (bound %d KiB more)" % (base, peak, seconds, growth_kib),
          flush=True)
    check(served, "a new client was served while one did not read")
    check(peak - base < growth_kib, "the server's memory stayed bounded while the client did not read")
    f.close()
    # The connection's queue goes with it, and its memory back to the system.
    deadline = time.time() + 60
    now = rss_kib(pid)
    while time.time() < deadline and now - base >= back_kib:
        time.sleep(0.2)
        now = rss_kib(pid)
    print("unread: RSS %d KiB after the client left" % now, flush=True)
    check(now - base < back_kib, "the memory was given back after the client left")
    q = served_client(port)
    check(q is not None, "a new client is served after")
    q.sendall(frame("quit"))
    q.close()


# --- stall -----------------------------------------------------------------------------

def stall(port, _pid):
    mib = 1 << 20
    # A: announces 18 MiB, sends 9 MiB (the server's buffer grows to 16 MiB), stops.
    a = connect(port)
    check(greeting(a) == "served", "the stalling client is served")
    a.sendall(struct.pack(">II", 0x10001234, 18 * mib) + b"\0" * (9 * mib))
    stalled_at = time.time()
    # B: a whole value of 8 MiB, which cannot get its room while A holds its own.
    b = connect(port)
    check(greeting(b) == "served", "the second client is served")
    text = "x" * (4 * mib)
    sender = threading.Thread(target=lambda: b.sendall(frame(text)))
    sender.start()
    # The room is held until the stalled connection ends (the idle bound, 8 s
    # from its last bytes): new clients are tried until one is refused or it
    # has ended, however slowly a loaded machine reads the frames.
    refused = False
    deadline = time.time() + 60
    while time.time() < deadline and not refused:
        if select.select([a], [], [], 0)[0]:
            break  # the stalled connection ended (or spoke) first
        c = connect(port)
        state = greeting(c)
        c.close()
        refused = state == "refused"
        if not refused:
            time.sleep(0.05)
    check(refused, "a new client is refused while unfinished frames hold the room")
    a.settimeout(60)
    try:
        ended = a.recv(1) == b""
    except ConnectionResetError:
        ended = True
    waited = time.time() - stalled_at
    print("the stalled connection ended after %.1f s" % waited, flush=True)
    check(ended and 7.5 <= waited <= 60, "the stalled frame ends its connection at the idle bound")
    sender.join(30)
    check(read_value(b, 30) == "got:%d" % len(text), "the waiting frame completed once the room was free")
    b.close()
    d = served_client(port)
    check(d is not None, "a new client is served again")
    d.sendall(frame("quit"))
    d.close()


def send_until_stalled(s, data, quiet=1.0):
    """Sends until the server stops taking bytes for `quiet` seconds; what is
    left to send."""
    s.setblocking(False)
    view = memoryview(data)
    last = time.time()
    while view and time.time() - last < quiet:
        _, writable, _ = select.select([], [s], [], 0.05)
        if writable:
            try:
                n = s.send(view)
            except BlockingIOError:
                n = 0
            if n:
                view = view[n:]
                last = time.time()
    s.setblocking(True)
    return bytes(view)


def starve(port, _pid):
    mib = 1 << 20
    text = "y" * (8 * mib)
    whole_a, whole_b = frame(text), frame(text)
    a = connect(port)
    b = connect(port)
    check(greeting(a) == "served" and greeting(b) == "served", "both clients are served")
    # A's buffer grows to 16 MiB; B's to 4 MiB, the rest of the room, and B waits for more.
    a.sendall(whole_a[:12 * mib])
    rest_b = send_until_stalled(b, whole_b)
    check(len(rest_b) > 0, "the second frame waits for room")
    # A's last bytes need more room than is left: each waits for the other's.
    a.sendall(whole_a[12 * mib:])

    def finish_b():
        try:
            b.sendall(rest_b)
        except OSError:
            pass

    sender = threading.Thread(target=finish_b)
    sender.start()
    b.settimeout(30)
    try:
        ended = b.recv(1) == b""
    except ConnectionResetError:
        ended = True
    check(ended, "the frame that waited longest for room ends its connection")
    check(read_value(a, 30) == "got:%d" % len(text), "the other frame then completes")
    sender.join(30)
    # A frame longer than the whole room could never be held.
    e = connect(port)
    check(greeting(e) == "served", "a new client is served")
    e.sendall(struct.pack(">II", 0x10001234, 30 * mib))
    check(read_value(e, 10) is None, "a frame longer than the room is refused at its header")
    a.sendall(frame("quit"))
    a.close()


# --- udpflood --------------------------------------------------------------------------

def udpflood(port, pid):
    """Our end is the client: it connects to the application's server."""
    import enet
    host = enet.Host(None, 1, 1, 0, 0)
    host.connect(enet.Address(b"127.0.0.1", port), 1)
    ev = udp_wait(host, (enet.EVENT_TYPE_CONNECT, enet.EVENT_TYPE_DISCONNECT))
    check(ev.type == enet.EVENT_TYPE_CONNECT, "udpflood: connected")
    udp_flood(host, ev.peer, pid)


def udpflood_server(port, pid):
    """Our end is the server: the application's client connects and says hello."""
    import enet
    host = enet.Host(enet.Address(b"127.0.0.1", port), 1, 1, 0, 0)
    print("ready", flush=True)
    ev = udp_wait(host, (enet.EVENT_TYPE_RECEIVE,))
    check(ev.type == enet.EVENT_TYPE_RECEIVE and dec(ev.packet.data[4:])[0] == "hello", "udpflood: the client said hello")
    udp_flood(host, ev.peer, pid)


def udp_wait(host, types, seconds=20):
    """The first event of one of the types, or the last one seen when the time is up."""
    deadline = time.time() + seconds
    ev = host.service(100)
    while ev.type not in types and time.time() < deadline:
        ev = host.service(100)
    return ev


def udp_flood(host, peer, pid):
    """Sends "start" (the application is then busy), 128 MiB in 64 KiB texts and
    "count", sampling the application's memory, then "quit"."""
    import enet
    from peer import udp_packet
    growth_kib = int(os.environ.get("UDPFLOOD_RSS_GROWTH_KIB", "49152"))
    count = 2048
    base = peak = rss_kib(pid)
    reliable = enet.PACKET_FLAG_RELIABLE
    peer.send(0, enet.Packet(udp_packet("start"), reliable))
    text = udp_packet("f" * 32768)
    start = time.time()
    for _ in range(count):
        peer.send(0, enet.Packet(text, reliable))
        host.service(0)
        peak = max(peak, rss_kib(pid))
    peer.send(0, enet.Packet(udp_packet("count"), reliable))
    reply = None
    deadline = time.time() + 120
    while reply is None and time.time() < deadline:
        ev = host.service(10)
        peak = max(peak, rss_kib(pid))
        if ev.type == enet.EVENT_TYPE_DISCONNECT:
            check(False, "udpflood: the application kept the connection")
        if ev.type == enet.EVENT_TYPE_RECEIVE:
            reply = dec(ev.packet.data[4:])[0]
    print("udpflood: %d texts of 64 KiB in %.1f s; RSS before %d KiB, peak %d KiB (bound %d KiB more)" %
          (count, time.time() - start, base, peak, growth_kib), flush=True)
    check(reply == "count:%d" % count, "every text arrived (%s of %d)" % (reply, count))
    check(peak - base < growth_kib, "the application's memory stayed within the backlog while it was busy")
    peer.send(0, enet.Packet(udp_packet("quit"), reliable))
    peer.disconnect_later()
    udp_wait(host, (enet.EVENT_TYPE_DISCONNECT,), 10)


# --- udpsteady ------------------------------------------------------------------------

def udpsteady(port, pid):
    """Our end is the client: it sends 4,800 small texts as fast as the library
    takes them to an application that reads them slowly but steadily, and the
    connection holds until every one has arrived."""
    import enet
    from peer import udp_packet
    host = enet.Host(None, 1, 1, 0, 0)
    host.connect(enet.Address(b"127.0.0.1", port), 1)
    ev = udp_wait(host, (enet.EVENT_TYPE_CONNECT, enet.EVENT_TYPE_DISCONNECT))
    check(ev.type == enet.EVENT_TYPE_CONNECT, "udpsteady: connected")
    peer = ev.peer
    reliable = enet.PACKET_FLAG_RELIABLE
    count = 4800
    start = time.time()
    lost = False
    for i in range(count):
        peer.send(0, enet.Packet(udp_packet("t%d" % i), reliable))
        ev = host.service(0)
        lost = lost or ev.type == enet.EVENT_TYPE_DISCONNECT
    peer.send(0, enet.Packet(udp_packet("count"), reliable))
    reply = None
    deadline = time.time() + 240
    while reply is None and not lost and time.time() < deadline:
        ev = host.service(10)
        lost = ev.type == enet.EVENT_TYPE_DISCONNECT
        if ev.type == enet.EVENT_TYPE_RECEIVE:
            reply = dec(ev.packet.data[4:])[0]
    print("udpsteady: %d texts taken in %.1f s" % (count, time.time() - start), flush=True)
    check(not lost, "udpsteady: the application kept the connection")
    check(reply == "count:%d" % count, "udpsteady: every text arrived (%s of %d)" % (reply, count))
    if not lost:
        peer.send(0, enet.Packet(udp_packet("quit"), reliable))
        peer.disconnect_later()
        udp_wait(host, (enet.EVENT_TYPE_DISCONNECT,), 10)


def main():
    scenario, port = sys.argv[1], int(sys.argv[2])
    pid = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    {"descriptors": descriptors, "load": load, "stall": stall, "starve": starve, "unread": unread,
     "udpflood": udpflood, "udpflood-server": udpflood_server, "udpsteady": udpsteady}[scenario](port, pid)


if __name__ == "__main__":
    main()
