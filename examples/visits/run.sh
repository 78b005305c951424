#!/bin/sh
# Runs the visits example on a throw-away X server: a customer is chosen from
# the tree of customers, then another from the list the query fills, "Today" from the date picker's drop-down, a
# signature is drawn; Enter (the Save button) saves and ends. Checks the exit code, the output,
# the row (sqlite3) and the stored signature (a reader written from the
# stroke stream's description).
set -eu
morvane="$1"
src="$2"
reader="$3"
. "$src/../x11run.sh"
x11_start visits 800x600x24
cp "$src/visits.xml" "$work/"
# "Today" is the day the run began or, past midnight, the day it ends.
first_day=$(date +%Y-%m-%d)
x11_launch "$work/visits.xml"
name=""
titled() { name=$(xdotool search --name '^Visits ready' getwindowname 2>/dev/null | head -1) && [ -n "$name" ]; }
x11_until 60 titled || { echo "the window never said it was ready" >&2; exit 1; }
row=${name##* }
# The form's client area is the top-left red pixel of the screen.
cat > "$work/red.py" <<'PY'
import struct, sys
d = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', d[:100])
size, w, height, bpl, ncolors = h[0], h[4], h[5], h[12], h[19]
off = size + ncolors * 12
for y in range(height):
    for x in range(w):
        b, g, r, _ = d[off + y * bpl + 4 * x: off + y * bpl + 4 * x + 4]
        if (r, g, b) == (255, 0, 0):
            print(x, y)
            sys.exit(0)
sys.exit(1)
PY
at=""
red_shown() { xwd -root -silent > "$work/screen.xwd" && at=$(python3 "$work/red.py" "$work/screen.xwd"); }
x11_until 60 red_shown || { echo "the form's red client area never showed" >&2; exit 1; }
cx=${at% *}
cy=${at#* }
# The tree of customers by town: Basel, Jonas Keller, Como, Mia Rossi, Lund,
# Anna Berg, one 17-pixel row each inside a 1-pixel border; Mia Rossi first.
xdotool mousemove $((cx + 60)) $((cy + 70 + 1 + 3 * 17 + 8)) sleep 0.1 click 1 sleep 0.3
# The customer list opens below the combo box; its second row.
xdotool mousemove $((cx + 60)) $((cy + 18)) sleep 0.1 click 1 sleep 0.5
xdotool mousemove $((cx + 40)) $((cy + 10 + row + 4 + row + row / 2)) sleep 0.1 click 1 sleep 0.3
# The date picker's drop-down: "Today" in its top-left corner.
xdotool mousemove $((cx + 60)) $((cy + 50)) sleep 0.1 click 1
eval "$(xdotool search --sync --onlyvisible --name '^Morvane DateTime$' getwindowgeometry --shell)"
xdotool mousemove $((X + 20)) $((Y + 8)) sleep 0.1 click 1 sleep 0.3
# A signature: one stroke inside the pad.
sx=$((cx + 11)); sy=$((cy + 191))
xdotool mousemove $((sx + 20)) $((sy + 40)) sleep 0.1 mousedown 1
for p in "30 35" "45 30" "60 42" "80 50" "110 30" "140 45"; do
  set -- $p
  xdotool sleep 0.1 mousemove $((sx + $1)) $((sy + $2))
done
xdotool sleep 0.1 mouseup 1 sleep 0.3
xdotool key Return
x11_finish
tr -d '\r' < "$work/out" > "$work/lines"
grep -q "^tree chose Mia Rossi 3$" "$work/lines"
grep -q "^customer Jonas Keller, Basel$" "$work/lines"
grep -q "^day chosen a date$" "$work/lines"
grep -q "^saved 2 true$" "$work/lines"
row=$(sqlite3 "$work/visits.db" "SELECT customer, substr(day, 1, 10) FROM visits WHERE id = 1;")
echo "$row"
test "$row" = "2|$first_day" || test "$row" = "2|$(date +%Y-%m-%d)"
sqlite3 "$work/visits.db" "SELECT signature FROM visits WHERE id = 1;" | python3 "$reader" > "$work/sig"
cat "$work/sig"
grep -q "^header 1 198 88 1 30 " "$work/sig"
grep -q "^stroke 20 40 to 140 45 types " "$work/sig"
