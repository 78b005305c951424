#!/bin/sh
# Runs the handheld example on a throw-away X server: the device emulator
# shows it; the script presses the skin's scan button, types 12345 in the
# scan form and presses Enter, then closes the emulator's frame. The exit
# code, the console line and the table's row (sqlite3) are checked.
set -eu
morvane="$1"
src="$2"
. "$src/../x11run.sh"
x11_start handheld 1024x768x24
cp "$src/handheld.xml" "$src/skin.bmp" "$src/scan.bmp" "$work/"
"$morvane" "_file=$work/handheld.xml" > "$work/out" 2>&1 &
app=$!
x11_window '^Morvane PDA Simulator - Handheld$' --onlyvisible
x11_until 60 grep -q "^ready true" "$work/out"
# The frame's client holds the emulator: a 1-pixel frame, a 13-pixel title
# strip with its line, then the skin; the scan button lies at 65,200 of it.
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove --window "$win" $((1 + 65 + 15)) $((20 + 15 + 200 + 7)) sleep 0.1 click 1
frame=$win
x11_window '^Morvane Scanner Emulator$' --onlyvisible
scanform=$win
win=$frame
xdotool type 12345
xdotool key Return
x11_until 60 grep -q "^scan 12345" "$work/out"
# The close button at the right end of the frame's caption.
xdotool mousemove --window "$win" $((WIDTH - 11)) 10 sleep 0.1 click 1
code=0
wait $app || code=$?
tr -d '\r' < "$work/out" > "$work/lines"
cat "$work/lines"
test "$code" -eq 0
grep -q "^ready true$" "$work/lines"
grep -q "^scan 12345$" "$work/lines"
row=$(sqlite3 "$work/scans.db" "SELECT id, code FROM scan;")
echo "$row"
test "$row" = "1|12345"
