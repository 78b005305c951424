#!/usr/bin/python3
"""Another X program for the drag-and-drop tests, written from the XDND
protocol alone (python3-xlib).

  peer.py drop <window id> <x> <y> text <text>
  peer.py drop <window id> <x> <y> files <uri-list text>
  peer.py drop <window id> <x> <y> text-incr <count>
      sends <count> bytes of text ("0123456789" repeated) in INCR chunks
  peer.py drop <window id> <x> <y> text-hex <hex bytes>
      sends the bytes as they are, UTF-8 or not
  peer.py drop <window id> <x> <y> text-late <text>
      sends the text 4 s after it is asked for, as a busy program may
      drags to the window as an XDND source: enter, position at the root
      point x, y, drop when accepted, answer the data requests; prints
      "status <accepted> <action>" and "finished <accepted> <action>".
      A last argument copy, move or link names the action the position asks
      for (copy when left out); a list such as copy,move asks for the first
      and lists them all in XdndActionList, as a source does when no key
      narrows the choice.
  peer.py target <x> <y>
      shows an XdndAware window "DndPeer" at x, y (200 x 150); prints "ready",
      then, for the first drop of UTF-8 text, the action the last position
      asked for and the actions the source listed then ("asked <action>
      listed <actions>") and "dropped <text>", and ends.
  peer.py mute <x> <y>
      the same window, but it never answers: prints "ready", "position" at
      the first position and "leave" when the source gives up, and ends.
"""
import sys
import time

from Xlib import X, Xatom, display
from Xlib.protocol import event

d = display.Display()
root = d.screen().root
A = lambda name: d.intern_atom(name)
XdndAware, XdndEnter, XdndPosition, XdndStatus = A("XdndAware"), A("XdndEnter"), A("XdndPosition"), A("XdndStatus")
XdndLeave, XdndDrop, XdndFinished, XdndSelection = A("XdndLeave"), A("XdndDrop"), A("XdndFinished"), A("XdndSelection")
XdndActionCopy, XdndActionList = A("XdndActionCopy"), A("XdndActionList")
UTF8_TEXT, URI_LIST = A("text/plain;charset=utf-8"), A("text/uri-list")


def send(to, type_, data):
    ev = event.ClientMessage(window=to, client_type=type_, data=(32, data))
    d.send_event(to, ev, event_mask=0)
    d.flush()


def name(atom):
    return d.get_atom_name(atom) if atom else "None"


def next_event(deadline):
    while time.time() < deadline:
        if d.pending_events():
            return d.next_event()
        time.sleep(0.01)
    return None


def send_incr(requestor, prop, type_, data, deadline):
    """Each deletion of the property asks for the next chunk; an empty one ends."""
    chunks = [data[i:i + 4000] for i in range(0, len(data), 4000)] + [b""]
    while chunks:
        ev = next_event(deadline)
        if ev is None:
            return
        if ev.type == X.PropertyNotify and ev.atom == prop and ev.state == X.PropertyDelete:
            requestor.change_property(prop, type_, 8, chunks.pop(0))
            d.flush()


def drop(target, x, y, kind, payload, actions):
    win = root.create_window(-10, -10, 1, 1, 0, X.CopyFromParent, X.InputOnly, X.CopyFromParent)
    win.set_selection_owner(XdndSelection, X.CurrentTime)
    listed = [A("XdndAction" + a.capitalize()) for a in actions.split(",")]
    if len(listed) > 1:
        win.change_property(XdndActionList, Xatom.ATOM, 32, listed)
    offered = URI_LIST if kind == "files" else UTF8_TEXT
    if kind == "text-incr":
        data = (b"0123456789" * (int(payload) // 10 + 1))[:int(payload)]
    elif kind == "text-hex":
        data = bytes.fromhex(payload)
    else:
        data = payload.encode("utf-8")
    send(target, XdndEnter, [win.id, 5 << 24, offered, 0, 0])
    send(target, XdndPosition, [win.id, 0, (x << 16) | y, X.CurrentTime, listed[0]])
    deadline = time.time() + 60
    accepted = False
    while True:
        ev = next_event(deadline)
        if ev is None:
            print("timeout")
            return 1
        if ev.type == X.SelectionRequest:
            if kind == "text-late":
                time.sleep(4)
            prop = ev.property or ev.target
            ok = ev.target == offered
            incr = ok and kind == "text-incr"
            if incr:
                ev.requestor.change_attributes(event_mask=X.PropertyChangeMask)
                ev.requestor.change_property(prop, A("INCR"), 32, [len(data)])
            elif ok:
                ev.requestor.change_property(prop, offered, 8, data)
            reply = event.SelectionNotify(time=ev.time, requestor=ev.requestor, selection=ev.selection,
                                          target=ev.target, property=prop if ok else X.NONE)
            ev.requestor.send_event(reply, event_mask=0)
            d.flush()
            if incr:
                send_incr(ev.requestor, prop, offered, data, deadline)
        elif ev.type == X.ClientMessage and ev.client_type == XdndStatus:
            accepted = bool(ev.data[1][1] & 1)
            print("status", int(accepted), name(ev.data[1][4]))
            if not accepted:
                send(target, XdndLeave, [win.id, 0, 0, 0, 0])
                return 0
            send(target, XdndDrop, [win.id, 0, X.CurrentTime, 0, 0])
        elif ev.type == X.ClientMessage and ev.client_type == XdndFinished:
            print("finished", ev.data[1][1] & 1, name(ev.data[1][2]))
            return 0


def target(x, y, mute=False):
    win = root.create_window(x, y, 200, 150, 0, X.CopyFromParent, X.InputOutput, X.CopyFromParent,
                             background_pixel=d.screen().white_pixel, override_redirect=True,
                             event_mask=X.PropertyChangeMask)
    win.change_property(XdndAware, Xatom.ATOM, 32, [5])
    win.set_wm_name("DndPeer")
    win.map()
    d.sync()
    print("ready", flush=True)
    source = None
    asked = "asked None listed"
    # A mute peer outlasts the source's bound for a silent target.
    deadline = time.time() + (60 if mute else 30)
    while True:
        ev = next_event(deadline)
        if ev is None:
            print("timeout")
            return 1
        if ev.type != X.ClientMessage:
            continue
        kind = ev.client_type
        if kind == XdndEnter:
            source = ev.data[1][0]
        elif kind == XdndPosition and mute:
            if source is not None:
                print("position", flush=True)
                source = None
        elif kind == XdndLeave and mute:
            print("leave", flush=True)
            return 0
        elif kind == XdndPosition:
            prop = d.create_resource_object("window", source).get_full_property(XdndActionList, Xatom.ATOM)
            asked = " ".join(["asked", name(ev.data[1][4]), "listed"] + [name(a) for a in (prop.value if prop else [])])
            send(source, XdndStatus, [win.id, 1 | 2, 0, 0, XdndActionCopy])
        elif kind == XdndDrop:
            win.convert_selection(XdndSelection, UTF8_TEXT, A("PEER_DATA"), ev.data[1][2])
            d.flush()
            got = None
            while got is None:
                sel = next_event(deadline)
                if sel is None:
                    print("timeout")
                    return 1
                if sel.type == X.SelectionNotify:
                    got = sel
            text = ""
            if got.property != X.NONE:
                prop = win.get_full_property(A("PEER_DATA"), X.AnyPropertyType)
                text = bytes(prop.value).decode("utf-8") if prop else ""
            print(asked)
            print("dropped", text, flush=True)
            send(source, XdndFinished, [win.id, 1, XdndActionCopy, 0, 0])
            return 0


def main():
    if sys.argv[1] == "drop":
        actions = sys.argv[7] if len(sys.argv) > 7 else "copy"
        return drop(int(sys.argv[2], 0), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5], sys.argv[6], actions)
    return target(int(sys.argv[2]), int(sys.argv[3]), sys.argv[1] == "mute")


code = main()
# Ends once the server has taken the last message (the finish, the leave),
# as a program that closes its display does; python-xlib does not on exit.
d.sync()
sys.exit(code)
