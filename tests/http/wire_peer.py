#!/usr/bin/env python3
"""A raw HTTP peer for the framing tests: each path sends exact bytes, with
pauses, stalls and closes that a library server would smooth over.

    wire_peer.py PORT [FULLPORT]

It reads a request up to its empty line and its Content-Length body, then
acts by the path. GET /wsdl serves fixtures/calc.wsdl whose service address
is /nothing here, a path answered by a close without a byte (GET /wsdl-silent
serves it with /silent, which never answers). Prints "ready"
once it listens. With FULLPORT it also listens there with a backlog that
one connection of its own fills and never accepts, so that a connect to that
port is not answered.
"""
import os
import socket
import sys
import threading
import time

PORT = int(sys.argv[1])
HERE = os.path.dirname(os.path.abspath(__file__))
WSDL_TEXT = open(os.path.join(HERE, "fixtures", "calc.wsdl"), encoding="utf-8").read()
WSDL = {path: WSDL_TEXT.replace("LOCATION", "http://127.0.0.1:%d%s" % (PORT, service)).encode("utf-8")
        for path, service in (("/wsdl", "/nothing"), ("/wsdl-silent", "/silent"))}
SOAP_NS = "http://schemas.xmlsoap.org/soap/envelope/"


def soap_answer(inner, ns=SOAP_NS, prolog=""):
    return ('<?xml version="1.0" encoding="utf-8"?>%s<soap:Envelope xmlns:soap="%s" xmlns:tns="urn:calc">'
            '<soap:Body><tns:AddResponse>%s</tns:AddResponse></soap:Body></soap:Envelope>'
            % (prolog, ns, inner)).encode("utf-8")


# Answers of a SOAP service that misbehaves, served at /soap-NAME; the WSDL
# at /wsdl-soap-NAME names that address.
LAUGHS = "".join('<!ENTITY l%d "&l%d;&l%d;&l%d;&l%d;&l%d;&l%d;&l%d;&l%d;&l%d;&l%d;">' % ((i,) + (i - 1,) * 10)
                 for i in range(1, 10))
SOAP_ANSWERS = {
    "malformed": soap_answer("<return>3</return>")[:-30],
    "wrong-ns": soap_answer("<return>3</return>", ns="urn:not-soap"),
    "undeclared": soap_answer("<return>3</return><tns:Surprise><x>1</x></tns:Surprise>"),
    "deep": soap_answer("<return>" + "<a>" * 100000 + "1" + "</a>" * 100000 + "</return>"),
    # Just past the bound of an answer that is parsed (16 MiB).
    "wide": soap_answer("<return>" + "<a/>" * 4194304 + "</return>"),
    "laughs": soap_answer("<return>&l9;</return>", prolog='<!DOCTYPE x [<!ENTITY l0 "ha">' + LAUGHS + "]>"),
    "system-entity": soap_answer("<return>&e;</return>",
                                 prolog='<!DOCTYPE x [<!ENTITY e SYSTEM "file:///etc/hostname">]>'),
}
# A description just past the bound of a parsed document (16 MiB).
WSDL["/wsdl-soap-wide-wsdl"] = WSDL["/wsdl"].replace(b"</wsdl:definitions>", b"<x/>" * 4194304 + b"</wsdl:definitions>")
for name in SOAP_ANSWERS:
    WSDL["/wsdl-soap-" + name] = WSDL_TEXT.replace(
        "LOCATION", "http://127.0.0.1:%d/soap-%s" % (PORT, name)).encode("utf-8")
# How long a stalled peer keeps its connection (the client ends it first).
HOLD = 30
# The header block of each connection's last request.
HEADS = {}


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            return None, b""
        data += chunk
    head, body = data.split(b"\r\n\r\n", 1)
    HEADS[id(conn)] = head
    lines = head.decode("latin-1").split("\r\n")
    length = 0
    for line in lines[1:]:
        name, _, value = line.partition(":")
        if name.strip().lower() == "content-length":
            length = int(value.strip())
    while len(body) < length:
        chunk = conn.recv(4096)
        if not chunk:
            break
        body += chunk
    return lines[0].split(" ")[1], body


def hold(conn):
    """Keeps the connection open without a byte until the client closes it."""
    conn.settimeout(HOLD)
    try:
        while conn.recv(4096):
            pass
    except OSError:
        pass


def send_parts(conn, *parts):
    """Sends bytes and pauses (numbers, in seconds) in order."""
    for part in parts:
        if isinstance(part, (int, float)):
            time.sleep(part)
        else:
            conn.sendall(part)


def serve(conn):
    try:
        path, body = read_request(conn)
        if path is None:
            return
        if path == "/nothing":
            pass  # the close, without a byte
        elif path == "/longer":
            # More bytes than announced, then the connection stays open: the
            # body ends at its length, not at the close.
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabcdef")
            hold(conn)
        elif path == "/pauses":
            # No length: pauses longer than the old quiet time end nothing.
            send_parts(conn, b"HTTP/1.0 200 OK\r\n\r\none", 0.6, b"two", 0.6, b"three")
        elif path == "/chunked":
            # Sizes in both cases, an extension, chunks split anywhere, a
            # trailer; the connection stays open after the last chunk.
            send_parts(conn, b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n",
                       0.1, b"5;name=value\r\npe", 0.1, b"dia\r\nb\r\n in ch", 0.1, b"unks.\r\n",
                       0.1, b"0\r\nX-Trailer: 1\r\n\r\n")
            hold(conn)
        elif path == "/chunked-keep":
            # A chunked answer that keeps its connection for the next request.
            conn.sendall(b"HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nTransfer-Encoding: chunked\r\n\r\n"
                         b"3\r\none\r\n0\r\n\r\n")
            path, body = read_request(conn)
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n" + (b"two" if path else b"???"))
            hold(conn)
        elif path == "/chunked-cut":
            conn.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabc")
        elif path == "/chunked-bad":
            conn.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n")
            hold(conn)
        elif path == "/chunked-huge":
            # A chunk size past any body a client holds, then silence.
            conn.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7fffffffffffffff\r\nabc")
            hold(conn)
        elif path == "/chunked-wrap":
            # A chunk size of more digits than 64 bits hold.
            conn.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                         b"10000000000000003\r\nabc\r\n0\r\n\r\n")
            hold(conn)
        elif path == "/chunked-endless":
            # A chunk size line that never ends.
            conn.sendall(b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + b"0" * 200000)
            hold(conn)
        elif path == "/continue":
            # An interim answer, then the answer.
            send_parts(conn, b"HTTP/1.1 100 Continue\r\n\r\n", 0.2,
                       b"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nanswer")
            hold(conn)
        elif path == "/header-bytes":
            # Header values with a NUL, a lone CR and bytes that are not UTF-8.
            conn.sendall(b"HTTP/1.0 200 OK\r\nX-Nul: a\x00b\r\nX-Cr: c\rd\r\nX-Latin: caf\xe9\xff\r\n"
                         b"Content-Length: 2\r\n\r\nok")
        elif path == "/bad-utf8":
            # Declared UTF-8, with a Latin-1 byte, a cut sequence and an encoded surrogate.
            body = b"caf\xe9 \xe2\x82 \xed\xa0\x80 ok"
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\n"
                         b"Content-Length: %d\r\n\r\n" % len(body) + body)
        elif path == "/elsewhere":
            # A redirect to another host name of this machine, then to another scheme.
            conn.sendall(b"HTTP/1.0 302 Found\r\nLocation: http://localhost:%d/rooted\r\n\r\n" % PORT)
        elif path == "/spaced":
            # A Location with a blank and a lone CR in its path.
            conn.sendall(b"HTTP/1.0 302 Found\r\nLocation: /raw a\rb\r\nContent-Length: 0\r\n\r\n")
        elif path == "/to-ftp":
            conn.sendall(b"HTTP/1.0 302 Found\r\nLocation: ftp://127.0.0.1:%d/rooted\r\n\r\n" % PORT)
        elif path.startswith("/raw"):
            # The request's header block, its line ends shown as "|" and
            # other control bytes as "^" and their hex.
            head = HEADS.pop(id(conn), b"").replace(b"\r\n", b"|")
            text = b"".join(b"^%02x" % c if c < 32 or c == 127 else bytes([c]) for c in head)
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % len(text) + text)
        elif path == "/a/b/relative":
            conn.sendall(b"HTTP/1.0 302 Found\r\nLocation: ../landed?x=1\r\nContent-Length: 0\r\n\r\n")
        elif path == "/a/landed?x=1":
            conn.sendall(b"HTTP/1.0 301 Moved\r\nLocation: /rooted\r\nContent-Length: 0\r\n\r\n")
        elif path == "/rooted":
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\nlanded")
        elif path == "/nul":
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\na\x00b\x00c")
        elif path == "/nul-utf8":
            body = "\u20ac\x00\u00e9".encode("utf-8")
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\n"
                         b"Content-Length: %d\r\n\r\n" % len(body) + body)
        elif path == "/echo":
            text = body.hex().encode()
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % len(text) + text)
        elif path == "/empty":
            # No body at all: complete at once although the connection stays.
            conn.sendall(b"HTTP/1.1 204 No Content\r\nConnection: keep-alive\r\n\r\n")
            hold(conn)
        elif path == "/unfinished-close":
            conn.sendall(b"HTTP/1.0 200 OK\r\nX-A: ")
        elif path == "/unfinished-silence":
            conn.sendall(b"HTTP/1.0 200 OK\r\nX-A: ")
            hold(conn)
        elif path == "/silent":
            hold(conn)
        elif path == "/stall":
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n01234")
            hold(conn)
        elif path == "/drip":
            # A byte every 0.4 s for about 4 s: longer in all than the
            # silence bound the test sets, never silent that long.
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n")
            for c in b"0123456789":
                time.sleep(0.4)
                conn.sendall(bytes([c]))
            hold(conn)
        elif path == "/trickle":
            # A byte every 0.3 s for 30 s: never silent, never whole in time.
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n")
            for _ in range(100):
                time.sleep(0.3)
                conn.sendall(b"x")
            hold(conn)
        elif path.startswith("/soap-") and path[6:] in SOAP_ANSWERS:
            answer = SOAP_ANSWERS[path[6:]]
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: %d\r\n\r\n"
                         % len(answer) + answer)
        elif path in WSDL:
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: %d\r\n\r\n"
                         % len(WSDL[path]) + WSDL[path])
        else:
            conn.sendall(b"HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n")
    except OSError:
        pass
    finally:
        HEADS.pop(id(conn), None)
        conn.close()


def listen(port, backlog):
    """A loopback listener on the port, reusable at once after a run."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", port))
    s.listen(backlog)
    return s


listener = listen(PORT, 16)
if len(sys.argv) > 2:
    full = listen(int(sys.argv[2]), 0)
    filler = socket.create_connection(("127.0.0.1", int(sys.argv[2])))
print("ready", flush=True)
while True:
    conn, _ = listener.accept()
    threading.Thread(target=serve, args=(conn,), daemon=True).start()
