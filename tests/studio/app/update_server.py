#!/usr/bin/env python3
"""The studio's update server in the tests: Python's http.server on loopback.

    update_server.py DIR

Answers GET /<name> with the file DIR/<name>; DIR/<name>.status, when it
exists, holds the status code to answer with. Every request is counted in
DIR/requests.log (one path a line). Prints the port once it listens.
"""
import http.server
import os
import sys

DIR = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        name = self.path.lstrip("/")
        with open(os.path.join(DIR, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        path = os.path.join(DIR, os.path.basename(name))
        status = 200
        if os.path.exists(path + ".status"):
            with open(path + ".status") as f:
                status = int(f.read().strip())
        body = b""
        if os.path.exists(path):
            with open(path, "rb") as f:
                body = f.read()
        elif status == 200:
            status = 404
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
