#!/bin/sh
# Runs the swatches example on a throw-away X server: the application makes
# and seeds its database, then the script walks to the second row with PgDn, right-clicks both tiles, closes with
# Escape, and checks the exit code, the output and the rows (sqlite3).
set -eu
morvane="$1"
src="$2"
. "$src/../x11run.sh"
x11_start swatches 1024x768x24
cp "$src/swatches.xml" "$work/"
x11_launch "$work/swatches.xml"
x11_wait_ready '^Swatches$'
xdotool key Next
x11_said "row 2 meadow #00ff00 #0000ff"
# The tiles sit side by side below the caption: right-click each once.
xdotool mousemove --window "$win" 40 50 click 3
x11_said "changed fill #0000ff"
xdotool mousemove --window "$win" 140 50 click 3
x11_said "changed edge #ffff00"
xdotool key Escape
x11_finish
grep -q "^row 2 meadow #00ff00 #0000ff" "$work/out"
grep -q "^changed fill #0000ff" "$work/out"
grep -q "^changed edge #ffff00" "$work/out"
grep -q "^close true true" "$work/out"
rows=$(sqlite3 "$work/swatches.db" "SELECT id, name, fill, edge FROM swatch ORDER BY id;")
echo "$rows"
test "$rows" = "1|sunrise|#ff0000|#ffff00
2|meadow|#0000ff|#ffff00
3|sea|#0000ff|#ffffff"
