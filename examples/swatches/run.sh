#!/bin/sh
# Runs the swatches example on a throw-away X server: the application makes
# and seeds its database, then the script walks to the second row with PgDn, right-clicks both tiles, closes with
# Escape, and checks the exit code, the output and the rows (sqlite3).
set -eu
morvane="$1"
src="$2"
work=$(mktemp -d /tmp/mrv_swatches_XXXXXX)
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$src/swatches.xml" "$work/"
mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
display=":$(( 40 + $$ % 50 ))"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for i in $(seq 50); do DISPLAY="$display" xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
export DISPLAY="$display" MORVANE_DISPLAY=x11
"$morvane" "_file=$work/swatches.xml" > "$work/out" 2>&1 &
app=$!
win=""
for i in $(seq 100); do win=$(xdotool search --name '^Swatches$' 2>/dev/null | head -1) && [ -n "$win" ] && break; sleep 0.1; done
test -n "$win"
for i in $(seq 50); do grep -q ready "$work/out" && break; sleep 0.1; done
xdotool key Next
sleep 0.3
# The tiles sit side by side below the caption: right-click each once.
xdotool mousemove --window "$win" 40 50 click 3
sleep 0.3
xdotool mousemove --window "$win" 140 50 click 3
sleep 0.3
xdotool key Escape
code=0
wait $app || code=$?
cat "$work/out"
test "$code" -eq 0
grep -q "^row 2 meadow #00ff00 #0000ff" "$work/out"
grep -q "^changed fill #0000ff" "$work/out"
grep -q "^changed edge #ffff00" "$work/out"
grep -q "^close true true" "$work/out"
rows=$(sqlite3 "$work/swatches.db" "SELECT id, name, fill, edge FROM swatch ORDER BY id;")
echo "$rows"
test "$rows" = "1|sunrise|#ff0000|#ffff00
2|meadow|#0000ff|#ffff00
3|sea|#0000ff|#ffffff"
