#!/usr/bin/env python3
"""Serves the SOAP wizard's descriptions with Python's http.server.

    wsdlserver.py PORT DIR

GET /<name> answers the file DIR/<name> as it is; /missing answers 404 with
a body that is no description; /big answers 30 MB that are no description.
Prints "ready" once it listens.
"""
import functools
import http.server
import socketserver
import sys

PORT = int(sys.argv[1])
DIR = sys.argv[2]


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path == "/big":
            body = b"<definitions>" + b"x" * (30 * 1024 * 1024)
            self.send_response(200)
            self.send_header("Content-Type", "text/xml")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        if self.path == "/missing":
            body = b"<html><body>No description here"
            self.send_response(404)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        super().do_GET()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


server = Server(("127.0.0.1", PORT), functools.partial(Handler, directory=DIR))
print("ready", flush=True)
server.serve_forever()
