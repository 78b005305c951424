#!/bin/sh
# Runs the controls example on a throw-away X server: the application makes
# and seeds its database; the script types a name (Ctrl+A first), ticks the
# check box, picks a radio button, types notes on the first tab, opens the
# second tab and presses Enter (the default button saves and closes). Two
# more runs change the name and the check box and end with Escape, then with
# a click on Cancel: neither saves. The exit code, the output and the row
# (sqlite3) are checked after each run.
set -eu
morvane="$1"
src="$2"
. "$src/../x11run.sh"
x11_start controls 1024x768x24
cp "$src/controls.xml" "$src/logo.bmp" "$work/"
x11_launch "$work/controls.xml"
x11_wait_ready '^Contact$'
# Wait for the window's name to show how far the application got.
caption() { x11_until 60 xdotool search --name "^$1\$" || { echo "the window never named itself $1" >&2; return 1; }; }
xdotool mousemove --window "$win" 181 43 sleep 0.1 click 1 sleep 0.2 key ctrl+a type Bob
caption "Contact Bob"
xdotool mousemove --window "$win" 87 74 sleep 0.1 click 1
caption "Contact active true"
xdotool mousemove --window "$win" 301 75 sleep 0.1 click 1
caption "Contact company"
xdotool mousemove --window "$win" 150 150 sleep 0.1 click 1 sleep 0.2 type hello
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

# Cancelled runs: the edits are shown to the close handler, and the row
# keeps what the first run saved.
cancelled_run() {
  x11_launch "$work/controls.xml"
  x11_wait_ready '^Contact$'
  xdotool mousemove --window "$win" 181 43 sleep 0.1 click 1 sleep 0.2 key ctrl+a type "$1"
  caption "Contact $1"
  xdotool mousemove --window "$win" 87 74 sleep 0.1 click 1
  caption "Contact active false"
  if [ "$2" = escape ]; then
    xdotool key Escape
  else
    xdotool mousemove --window "$win" 361 276 sleep 0.1 click 1
  fi
  x11_finish
  grep -q "^ready Bob true" "$work/out"
  grep -q "^close true $1 false hello" "$work/out"
  row=$(sqlite3 "$work/contacts.db" "SELECT id, name, active, notes FROM contact;")
  echo "$row"
  test "$row" = "1|Bob|1|hello"
}
cancelled_run Eve escape
cancelled_run Zed cancel
