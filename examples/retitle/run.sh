#!/bin/sh
# Retitles an application in the studio, as a user would: on a throw-away X
# server the studio opens retitle.xml; the form's caption, its button's
# caption and its colour are changed in the Properties panel (the colour from
# the colour dialog) and Ctrl+S saves. The saved document is then run by the
# morvane program: its window carries the new title, the script reports the
# new values, and Escape ends it with exit code 0.
#
# Elements are found by name in the studio's element rectangle file
# (MORVANE_ELEMENT_RECTS), waiting for each line rather than for a time.
set -eu
morvane="$1"
studio="$2"
src="$3"
. "$src/../x11run.sh"
x11_start retitle 300 100 1280x1024x24
export MORVANE_ELEMENT_RECTS="$work/rects.txt" HOME="$work"
cp "$src/retitle.xml" "$work/"
x11_studio_settings

# rect NAME: the element's box on any form (x11_rect).
rect() { x11_rect "" "$1"; }
# click NAME DX: clicks DX pixels into the element, halfway down.
click() {
  rect "$1"
  xdotool mousemove $((x + $2)) $((y + h / 2)) click 1
}
# property NAME: scrolls the property sheet until the property's row shows.
property() {
  rect Properties
  sx=$((x + w / 2)) sy=$((y + h / 2))
  for i in $(seq 60); do
    grep -qF " Properties[$1] " "$work/rects.txt" && break
    before=$(cat "$work/rects.txt")
    xdotool mousemove $sx $sy click 5
    for j in $(seq 20); do [ "$(cat "$work/rects.txt")" != "$before" ] && break; sleep 0.05; done
  done
  rect "Properties[$1]"
}
# type_into NAME TEXT: types a new value into the property's cell.
type_into() {
  property "$1"
  xdotool mousemove $((x + 20)) $((y + h / 2)) click 1
  xdotool type --delay 30 "$2"
  xdotool key Return
}
gone() {
  for i in $(seq 200); do grep -qF " $1 " "$work/rects.txt" || return 0; sleep 0.05; done
  return 1
}

"$studio" "$work/retitle.xml" > "$work/studio.out" 2>&1 &
studio_pid=$!
trap 'kill $studio_pid 2>/dev/null || true; kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT

# The form's page shows first; its properties are in the sheet.
rect 'tvDoc[frmMain "Before"]'
click 'tvDoc[frmMain "Before"]' 60
type_into caption Retitled
rect 'tvDoc[frmMain "Retitled"]'

# Its colour from the colour dialog's field.
property bkColor
xdotool mousemove $((x + w - 8)) $((y + h / 2)) click 1
for i in $(seq 100); do xdotool search --onlyvisible --name '^Colour$' >/dev/null 2>&1 && break; sleep 0.05; done
xdotool key --delay 30 End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
xdotool type --delay 30 '#336699'
xdotool key Return
for i in $(seq 100); do xdotool search --onlyvisible --name '^Colour$' >/dev/null 2>&1 || break; sleep 0.05; done

# The button's caption: its item opens below the form's.
click 'tvDoc[frmMain "Retitled"]' 32
click 'tvDoc[pbGo "Go"]' 60
type_into caption Start
rect 'tvDoc[pbGo "Start"]'

# Saved: the application's item loses its mark.
rect 'tvDoc[Retitle*]'
xdotool key ctrl+s
rect 'tvDoc[Retitle]'
kill $studio_pid
wait $studio_pid || true
# The studio's windows (its design page shows the form under its new title)
# go with its connection.
for i in $(seq 100); do xdotool search --name '^Retitled$' >/dev/null 2>&1 || break; sleep 0.05; done
grep -q 'caption="Retitled"' "$work/retitle.xml"

# The saved document runs with its new title.
x11_launch "$work/retitle.xml"
x11_wait_ready '^Retitled$'
# The window shown once the application is ready.
win=$(xdotool search --onlyvisible --name '^Retitled$' | tail -1)
test "$(xdotool getwindowname "$win")" = "Retitled"
xdotool key Escape
x11_finish
grep -q "^ready Retitled Start #336699" "$work/out"
