#!/bin/sh
# Retitles an application in the studio, as a user would: on a throw-away X
# server the studio opens retitle.xml; the form's caption, its button's
# caption and its colour are changed in the Properties panel (the colour from
# the colour dialog) and Ctrl+S saves. The saved document is then run by the
# morvane program: its window carries the new title, the script reports the
# new values, and Escape ends it with exit code 0.
#
# Elements are found by name in the studio's element rectangle file
# (MORVANE_ELEMENT_RECTS), waiting for each line rather than for a time
# (studiorun.sh).
set -eu
morvane="$1"
studio="$2"
src="$3"
. "$src/../x11run.sh"
x11_start retitle 1280x1024x24
. "$src/../studiorun.sh"
cp "$src/retitle.xml" "$work/"
studio_start "$work/retitle.xml"

# The form's page shows first; its properties are in the sheet.
rect 'tvDoc[frmMain "Before"]'
click 'tvDoc[frmMain "Before"]' 60
type_into caption Retitled
rect 'tvDoc[frmMain "Retitled"]'

# Its colour from the colour dialog's field.
property bkColor
xdotool mousemove $((x + w - 8)) $((y + h / 2)) click 1
x11_until 60 xdotool search --onlyvisible --name '^Colour$' || { echo "the colour dialog never showed" >&2; exit 1; }
xdotool key --delay 30 End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace
xdotool type --delay 30 '#336699'
xdotool key Return
x11_until 60 sh -c "! xdotool search --onlyvisible --name '^Colour\$'" || { echo "the colour dialog stayed" >&2; exit 1; }

# The button's caption: its item opens below the form's.
click 'tvDoc[frmMain "Retitled"]' 32
click 'tvDoc[pbGo "Go"]' 60
type_into caption Start
rect 'tvDoc[pbGo "Start"]'

# Saved: the application's item loses its mark.
rect 'tvDoc[Retitle*]'
xdotool key ctrl+s
rect 'tvDoc[Retitle]'
studio_stop
# The studio's windows (its design page shows the form under its new title)
# go with its connection.
x11_until 60 sh -c "! xdotool search --name '^Retitled\$'" || { echo "the studio's windows stayed" >&2; exit 1; }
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
