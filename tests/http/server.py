#!/usr/bin/env python3
"""The HTTP peer of the client tests: Python's http.server on loopback.

    server.py PORT DIR

Each path is one behaviour. /echo answers with what arrived: the request
line, every header line in the order and letter case it came, and the body
in hex, so the tests compare the request bytes exactly. Bodies the tests
compare with cmp are also written to DIR. Prints "ready" once it listens.
"""
import http.server
import os
import socket
import socketserver
import sys
import time

PORT = int(sys.argv[1])
DIR = sys.argv[2]
BASE = "http://127.0.0.1:%d" % PORT
BIG = bytes((i * 7 + 3) & 0xFF for i in range(300000))
connections = 0


class Handler(http.server.BaseHTTPRequestHandler):
    # HTTP/1.1 lets a "Connection: keep-alive" request of HTTP/1.0 keep its
    # connection; each answer says itself whether it does.
    protocol_version = "HTTP/1.1"

    def setup(self):
        global connections
        super().setup()
        connections += 1
        self.connection_number = connections
        self.served = 0

    def log_message(self, *args):
        pass

    def raw(self, data, close=True):
        self.wfile.write(data)
        self.wfile.flush()
        if close:
            self.close_connection = True

    def answer(self, code, body=b"", headers=(), reason=None, keep=False):
        self.send_response(code, reason)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Connection", "Keep-Alive" if keep else "close")
        if body is not None:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body:
            self.wfile.write(body)
        self.close_connection = not keep

    def do_GET(self):
        self.handle_request()

    def do_POST(self):
        self.handle_request()

    def handle_request(self):
        self.served += 1
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        path = self.path
        if path.startswith("/echo"):
            text = self.requestline + "\n"
            for name, value in self.headers.items():
                text += "%s: %s\n" % (name, value)
            text += "body " + body.hex()
            self.answer(200, text.encode())
        elif path.startswith("/keep"):
            # "keep-alive" in another letter case; the answer tells which
            # connection and which request on it this was.
            text = "conn %d req %d" % (self.connection_number, self.served)
            self.answer(200, text.encode(), keep=True)
        elif path.startswith("/r/"):
            # /r/301.302.303: each code redirects to the rest of the list.
            codes = path[3:].split(".")
            if codes == [""]:
                self.answer(200, b"landed")
            else:
                self.answer(int(codes[0]), b"moved", [("Location", BASE + "/r/" + ".".join(codes[1:]))])
        elif path == "/loop":
            self.answer(302, b"", [("location", BASE + "/loop")])
        elif path == "/code/304":
            self.answer(304, None)
        elif path == "/code/307":
            self.answer(307, b"temporary", [("Location", BASE + "/echo")])
        elif path == "/pause":
            # Content-Length 10, sent in two parts with a pause longer than
            # the client's quiet time between them.
            self.send_response(200)
            self.send_header("Content-Length", "10")
            self.send_header("Connection", "close")
            self.end_headers()
            self.raw(b"01234", close=False)
            time.sleep(0.7)
            self.raw(b"56789")
        elif path == "/after":
            # A complete body, then bytes that belong to no response.
            self.raw(b"HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 3\r\n\r\nabc", close=False)
            time.sleep(0.4)
            self.raw(b"XYZ")
        elif path == "/nolength":
            self.raw(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nuntil the end")
        elif path == "/short":
            self.raw(b"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n0123")
        elif path == "/split":
            # The header block in pieces, the first body bytes with its end.
            for piece in (b"HTTP/1.0 200 Fine\r\nConte", b"nt-Length: 6\r\nX-A: 1\r\n\r", b"\nbod", b"y!!"):
                self.raw(piece, close=False)
                time.sleep(0.05)
            self.close_connection = True
        elif path == "/big":
            with open(os.path.join(DIR, "big.bin"), "wb") as f:
                f.write(BIG)
            self.answer(200, BIG)
        elif path == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", "3000")
            self.send_header("Connection", "close")
            self.end_headers()
            for i in range(3):
                self.raw(b"x" * 1000, close=False)
                if i < 2:
                    time.sleep(1.3)
            self.close_connection = True
        elif path == "/latin":
            self.answer(200, "caf\u00e9".encode("latin-1"), [("Content-Type", "text/plain")])
        elif path == "/utf8":
            self.answer(200, "caf\u00e9 \u20ac".encode("utf-8"), [("Content-Type", "text/plain; charset=UTF-8")])
        elif path == "/huge":
            self.raw(b"HTTP/1.0 200 OK\r\nContent-Length: 99999999999999\r\n\r\nabc")
        elif path == "/negative":
            self.raw(b"HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\nabc")
        elif path == "/endless":
            try:
                self.raw(b"HTTP/1.0 200 OK\r\n", close=False)
                for _ in range(20000):
                    self.raw(b"X-Filler: " + b"y" * 50 + b"\r\n", close=False)
            except OSError:
                pass
            self.close_connection = True
        elif path.startswith("/length/"):
            # An announced length as the path gives it, then three bytes.
            self.raw(b"HTTP/1.0 200 OK\r\nContent-Length: " + path[8:].encode() + b"\r\n\r\nabc")
        elif path.startswith("/status/"):
            self.raw(b"HTTP/1.0 " + path[8:].encode() + b" OK\r\nContent-Length: 2\r\n\r\nok")
        elif path == "/nothttp":
            # Another protocol's greeting, then the connection stays open: the
            # client must not wait for a header block or the silence bound.
            self.raw(b"SSH-2.0-Peer\r\n\r\nhello", close=False)
            time.sleep(5)
            self.close_connection = True
        elif path == "/farport":
            # 65616 is 80 in 16 bits.
            self.answer(302, b"", [("Location", "http://127.0.0.1:65616/echo")])
        elif path == "/noreason":
            self.raw(b"HTTP/1.0 200\r\nContent-Length: 2\r\n\r\nok")
        elif path == "/garbage":
            self.raw(bytes(range(256)) * 4)
        elif path == "/cut":
            self.raw(b"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n0123456789")
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\x00\x00\x00\x00\x00\x00\x00")
        elif path == "/count":
            self.answer(200, ("served %d" % connections).encode())
        else:
            self.answer(404, b"no such path")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


server = Server(("127.0.0.1", PORT), Handler)
print("ready", flush=True)
server.serve_forever()
