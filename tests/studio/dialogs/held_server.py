#!/usr/bin/env python3
"""A server on loopback that takes a request and never answers it.

    held_server.py

Prints the port once it listens, then for each connection it takes, one
after another: "GET <path>" once the request has come, and "closed" once
the client has closed the connection (the answer it waited for never came).
"""
import http.server


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        print("GET " + self.path, flush=True)
        # Held: nothing is sent; reading ends when the client goes.
        while self.rfile.read(1):
            pass
        print("closed", flush=True)
        self.close_connection = True


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
