#!/bin/sh
# Runs the controls example on a throw-away X server: the application makes
# and seeds its database; the script types a name (Ctrl+A first), ticks the
# check box, picks a radio button, types notes on the first tab, opens the
# second tab and presses Enter (the default button saves and closes). The
# exit code, the output and the row (sqlite3) are checked.
set -eu
morvane="$1"
src="$2"
. "$src/../x11run.sh"
x11_start controls 1024x768x24
cp "$src/controls.xml" "$src/logo.bmp" "$work/"
x11_launch "$work/controls.xml"
x11_wait_ready '^Contact$'
# Wait for the window's name to show how far the application got.
caption() { for i in $(seq 100); do xdotool search --name "^$1\$" >/dev/null 2>&1 && return 0; sleep 0.1; done; return 1; }
xdotool mousemove --window "$win" 181 43 sleep 0.1 click 1 sleep 0.2 key ctrl+a type Bob
caption "Contact Bob"
xdotool mousemove --window "$win" 87 74 sleep 0.1 click 1
caption "Contact active true"
xdotool mousemove --window "$win" 301 75 sleep 0.1 click 1
caption "Contact company"
xdotool mousemove --window "$win" 150 150 sleep 0.1 click 1 sleep 0.2 type hello
sleep 0.3
xdotool mousemove --window "$win" 117 109 sleep 0.1 click 1
caption "Contact tabAbout"
xdotool key Return
x11_finish
grep -q "^ready Ann false" "$work/out"
grep -q "^kind company" "$work/out"
grep -q "^close false Bob true hello" "$work/out"
row=$(sqlite3 "$work/contacts.db" "SELECT id, name, active, notes FROM contact;")
echo "$row"
test "$row" = "1|Bob|1|hello"
