#!/usr/bin/env python3
"""A system-tray manager for tests, written from the desktop's tray protocol.

It owns _NET_SYSTEM_TRAY_S<screen>, announces itself with MANAGER on the root
window and docks every window that asks with SYSTEM_TRAY_REQUEST_DOCK: the
icon is reparented into a row of 24x24 slots of the manager's own window
(at the top right of the screen) and mapped. What it does goes to stdout,
one line each:

  ready <manager window>
  docked <icon window> <x> <y>        root coordinates of the slot's centre
  name <icon window> <units> <text>   the icon's _NET_WM_NAME (UTF-16 units)
  undocked <icon window>

It runs until it is killed.
"""
import select
import sys

from Xlib import X, Xatom, display
from Xlib.protocol import event

SLOT = 24


def say(*words):
    print(*words, flush=True)


def main():
    d = display.Display()
    screen = d.screen()
    root = screen.root
    selection = d.intern_atom("_NET_SYSTEM_TRAY_S%d" % d.get_default_screen())
    opcode = d.intern_atom("_NET_SYSTEM_TRAY_OPCODE")
    manager_atom = d.intern_atom("MANAGER")
    net_wm_name = d.intern_atom("_NET_WM_NAME")
    xembed_info = d.intern_atom("_XEMBED_INFO")

    width = screen.width_in_pixels
    tray = root.create_window(width - 8 * SLOT, 0, 8 * SLOT, SLOT, 0, screen.root_depth,
                              background_pixel=screen.white_pixel, override_redirect=True,
                              event_mask=X.SubstructureNotifyMask)
    tray.map()
    tray.set_selection_owner(selection, X.CurrentTime)
    d.sync()
    if d.get_selection_owner(selection) != tray:
        say("failed")
        return 1
    announce = event.ClientMessage(window=root, client_type=manager_atom,
                                   data=(32, [X.CurrentTime, selection, tray.id, 0, 0]))
    root.send_event(announce, event_mask=X.StructureNotifyMask)
    d.flush()
    say("ready", hex(tray.id))

    icons = []  # docked icon windows, slot order

    def report_name(icon):
        try:
            prop = icon.get_full_property(net_wm_name, X.AnyPropertyType)
        except Exception:
            return
        text = prop.value.decode("utf-8") if prop is not None else ""
        units = len(text.encode("utf-16-le")) // 2
        say("name", hex(icon.id), units, text)

    def dock(xid):
        if any(i.id == xid for i in icons):
            return
        icon = d.create_resource_object("window", xid)
        try:
            info = icon.get_full_property(xembed_info, X.AnyPropertyType)
            icon.change_attributes(event_mask=X.PropertyChangeMask | X.StructureNotifyMask)
            icon.change_save_set(X.SetModeInsert)
            slot = len(icons)
            icon.reparent(tray, slot * SLOT, 0)
            icon.configure(width=SLOT, height=SLOT)
            if info is None or (len(info.value) > 1 and info.value[1] & 1):
                icon.map()
            d.sync()
        except Exception as e:  # the window went meanwhile
            say("dockfailed", hex(xid), type(e).__name__)
            return
        icons.append(icon)
        say("docked", hex(xid), width - 8 * SLOT + slot * SLOT + SLOT // 2, SLOT // 2)
        report_name(icon)

    fds = [d.fileno()]
    while True:
        while d.pending_events():
            ev = d.next_event()
            if ev.type == X.ClientMessage and ev.client_type == opcode:
                fmt, data = ev.data
                if data[1] == 0:  # SYSTEM_TRAY_REQUEST_DOCK
                    dock(data[2])
            elif ev.type == X.PropertyNotify and ev.atom == net_wm_name:
                for icon in icons:
                    if icon.id == ev.window.id:
                        report_name(icon)
            elif ev.type == X.DestroyNotify or ev.type == X.ReparentNotify and ev.parent != tray:
                gone = ev.window.id
                for icon in list(icons):
                    if icon.id == gone:
                        icons.remove(icon)
                        say("undocked", hex(gone))
        select.select(fds, [], [], 0.5)


if __name__ == "__main__":
    sys.exit(main())
