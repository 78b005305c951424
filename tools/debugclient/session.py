"""One debug session with an application over reliable UDP.

The debugger listens (loopback, port 50000 unless told otherwise); the
application, started with _debug_mode=clientwait _debug_address=HOST,
connects and asks for a session. Every batch travels as one reliable packet
on channel 0: the little-endian word 0x10001234, then the batch in the binary
value form. "DebugOut" batches (the application's debug output) are kept
apart from the protocol's batches.
"""
import struct
import time

import enet

from valueform import Named, decode, encode

MARKER = struct.pack("<I", 0x10001234)


class SessionError(Exception):
    pass


class Session:
    def __init__(self, port=50000, address=b"127.0.0.1"):
        self.host = enet.Host(enet.Address(address, port), 32, 1, 0, 0)
        self.peer = None
        self.pending = []
        self.output = b""
        self.output_batches = []
        self.disconnected = False

    def _service(self, ms):
        ev = self.host.service(ms)
        if ev.type == enet.EVENT_TYPE_CONNECT:
            self.peer = ev.peer
        elif ev.type == enet.EVENT_TYPE_DISCONNECT:
            self.disconnected = True
        elif ev.type == enet.EVENT_TYPE_RECEIVE:
            data = ev.packet.data
            if data[:4] != MARKER:
                raise SessionError("packet without the marker: %r" % data[:8])
            batch = decode(data[4:])
            if not isinstance(batch, Named):
                raise SessionError("a batch that is not an array: %r" % (batch,))
            if any(n.lower() == "debugout" for n in batch.names()):
                if len(batch) != 1:
                    raise SessionError("debug output shares its batch: %r" % batch.names())
                self.output += bytes(batch.get("DebugOut"))
                self.output_batches.append(batch)
            else:
                self.pending.append(batch)

    def receive(self, seconds=20, until=None):
        """The next protocol batch (that satisfies until, skipping others)."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            while self.pending:
                batch = self.pending.pop(0)
                if until is None or until(batch):
                    return batch
            self._service(50)
        raise SessionError("no batch within %d s" % seconds)

    def wait_for(self, name, seconds=20):
        return self.receive(seconds, lambda b: any(n.lower() == name.lower() for n in b.names()))

    def idle(self, seconds):
        """Services the connection for a while; answers the batches that came."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            self._service(50)
        got, self.pending = self.pending, []
        return got

    def send(self, *messages):
        """Sends one batch of (name, value) messages."""
        if self.peer is None:
            raise SessionError("no application connected")
        packet = enet.Packet(MARKER + encode(Named(messages)), enet.PACKET_FLAG_RELIABLE)
        self.peer.send(0, packet)
        self.host.flush()
