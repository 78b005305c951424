#!/usr/bin/python3
"""A debugger of another user: holds 127.0.0.1:50000 and reports what reaches it.

Run as a second user (setpriv). Prints "ready" once the port is held, then one
line per connection ("connect") and per batch received ("batch"), until it is
ended.
"""
import sys

import enet

host = enet.Host(enet.Address(b"127.0.0.1", 50000), 32, 1, 0, 0)
print("ready", flush=True)
while True:
    event = host.service(100)
    if event.type == enet.EVENT_TYPE_CONNECT:
        print("connect", flush=True)
    elif event.type == enet.EVENT_TYPE_RECEIVE:
        print("batch", flush=True)
