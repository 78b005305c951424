#!/bin/sh
# run.sh MORVANE FOLDER X11RUN STUDIO (X11RUN: examples/x11run.sh, beside
# which studiorun.sh lies)
# A form 99,999,999 pixels square, a button fifty million pixels to its
# right and another reaching two billion pixels up and left, a printed line
# of four billion pixels and a font of 180 trillion points: run headless and
# then on a throw-away X server, the application starts at once, its window
# is held at the window system's limits with a message that says so, the
# font is made at its largest size, and Escape ends it with exit code 0.
# Then the studio opens the document on the same server: its tree and the
# form's design page show, and it ends when asked. The test runs the script
# in a network namespace of its own where one can be made
# (tests/isolated_run.sh --private-net), so that the studio's debug port
# meets no other studio's; where none can, the port's lock keeps studios one
# at a time.
set -eu
morvane="$1"
src="$2"
. "$3"
studio="$4"

expect_output() {
  grep -q '^font Verdana true true' "$1"
  grep -q '^ready 99999999px 99999999px 50000000px' "$1"
  grep -q 'a window is at most 16384 pixels a side' "$1"
  ! grep -qi 'critical\|segmentation' "$1"
}

headless=$(mktemp -d /tmp/mrv_hugeform_XXXXXX)
MORVANE_DISPLAY=headless XDG_CONFIG_HOME="$headless" XDG_STATE_HOME="$headless" \
  "$morvane" "_file=$src/hugeform.xml" close=now > "$headless/out" 2>&1
cat "$headless/out"
expect_output "$headless/out"
rm -rf "$headless"

x11_start hugeform 1024x768x24
x11_launch "$src/hugeform.xml"
x11_wait_ready '^Huge$'
x11_until 30 grep -q '^ready' "$work/out"
# The X window exists at the limited size.
geometry=$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: //p')
echo "window $geometry"
test "${geometry%x*}" -le 16384
test "${geometry#*x}" -le 16384
# Escape goes where a user's key goes: to the window that has the keyboard,
# once the form has it. A key sent to the window itself may come before the
# form knows it is active (and be dropped), and its release may find the
# window already closed by the press.
x11_until 30 sh -c "test \"\$(xdotool getwindowfocus)\" = $win" || { echo "the form never had the keyboard" >&2; exit 1; }
xdotool key Escape
x11_finish
expect_output "$work/out"

. "$(dirname "$3")/studiorun.sh"
cp "$src/hugeform.xml" "$work/"
studio_start "$work/hugeform.xml"
rect 'tvDoc[frmHuge "Huge"]'
click 'tvDoc[frmHuge "Huge"]' 60
# The designer's page of the form shows: the design form with its far
# buttons, and the outline around it.
x11_rect frmHuge frmHuge
x11_rect frmHuge pbFar
x11_rect frmMain DesignOutline
studio_stop
grep 'a window is at most 16384 pixels a side' "$work/studio.out" | head -1
