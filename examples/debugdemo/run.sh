#!/bin/sh
# Debugs an application in the studio, as a user would: on a throw-away X
# server the studio opens debugdemo.xml; Ctrl+F finds the line that works out
# a line's amount, F9 sets a break point there, and F5 builds the
# application, starts it and stops on that line (marked in the current-line
# colour, read back from an xwd picture); F10 steps over the call to the next
# line;
# the Immediate panel gives a local's value (read with xclip); F5 lets the
# application end: exit code 0 and the total in its output file.
#
# Elements are found by name in the studio's element rectangle file
# (MORVANE_ELEMENT_RECTS), waiting for each line rather than for a time
# (studiorun.sh); the studio's trace (its debug stream) says when the
# session reaches each state.
set -eu
morvane="$1"
studio="$2"
src="$3"
export MORVANE_HOME="$4"
. "$src/../x11run.sh"
x11_start debugdemo 1280x1024x24
. "$src/../studiorun.sh"
cp "$src/debugdemo.xml" "$work/"

# The user's arguments for the run, and the Immediate panel in the script's
# debug layout.
x11_studio_settings
sqlite3 "$work/config/morvane/MorvaneStudio_settings.kvd" "INSERT INTO property(name, value) VALUES
  ('~cmn\\DebCmdLine/DE6D0000000000000000000000000001', 'out=$work/total.txt'),
  ('~cmn\\Mode/Debug/app-ScriptModule/', 'Toolbar|Toolbox|Project|Callstack|Variables|Output|Immediate')"
# (made above, with the run's own settings: the start keeps them)
x11_studio_settings() { :; }
studio_start "$work/debugdemo.xml"

# await TEXT [COUNT]: waits until the studio's trace holds TEXT COUNT times.
await() {
  wait_until 120 said "$1" "${2:-1}" && return 0
  echo "the studio never said: $1" >&2
  cat "$work/studio.out" >&2
  return 1
}
said() { [ "$(grep -cF -- "$1" "$work/studio.out" || true)" -ge "$2" ]; }
# current_row: the screen row of the editor painted in the current-line
# colour (255, 255, 140), from an xwd picture of the screen.
current_row() {
  rect edit
  xwd -root -out "$work/screen.xwd"
  python3 - "$work/screen.xwd" $x $y $w $h <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
header = struct.unpack('>25I', data[:100])
size, width, per_line, colours = header[0], header[4], header[12], header[19]
pixels = size + colours * 12
x, y, w, h = (int(v) for v in sys.argv[2:6])
for row in range(y, y + h):
    run = 0
    for col in range(x + 40, x + w - 20):
        b, g, r = data[pixels + row * per_line + 4 * col:pixels + row * per_line + 4 * col + 3]
        run = run + 1 if (r, g, b) == (255, 255, 140) else 0
        if run >= 40:
            print(row)
            sys.exit(0)
print(-1)
PY
}

# The studio's window (its first start on a fresh account may take a while),
# then the script's page; Ctrl+F finds the line, F9 sets a break point on it.
x11_until 120 xdotool search --onlyvisible --name '^Morvane Studio - DebugDemo' ||
  { echo "the studio's window never showed" >&2; cat "$work/studio.out" >&2; exit 1; }
click 'tvDoc[Main]' 20
rect edit
xdotool mousemove $((x + w / 2)) $((y + 20)) click 1
xdotool key ctrl+f
xdotool type --delay 30 'var amount = lineTotal'
xdotool key Return Escape
xdotool key F9

# F5: saved, built, started, and stopped on the break point.
xdotool key F5
await 'Session event 9: state 10 -> 11'
# marked_below ROW: true when the marked row ($row, read anew) is below ROW.
marked_below() { row=$(current_row); [ "$row" -gt "$1" ]; }
wait_until 30 marked_below -1 || { echo "no line is marked as the current one" >&2; exit 1; }
test -f "$work/debug_WIN32_debugdemo.exe"

# F10 steps over to the next line: the marked row moves down.
xdotool key F10
await 'Session event 9: state' 2
stopped=$row
wait_until 30 marked_below "$stopped" || { echo "the marked line did not move down from row $stopped" >&2; exit 1; }
next=$row row=$stopped

# The Immediate panel gives the value of the local "amount" (2 x 4.5), which
# the stepped-over line set.
click immediate 40
xdotool type --delay 30 'amount'
xdotool key Return
value=""
copied() {
  xdotool key --clearmodifiers ctrl+a ctrl+c
  value=$(timeout 10 xclip -o -selection clipboard 2>/dev/null || true)
  case "$value" in *"amount"*"9"*) return 0 ;; esac
  return 1
}
wait_until 120 copied || {
  echo "Immediate panel: $value" >&2
  # Whether the line went out, and what came back (the batch dumps are long).
  grep -n -e 'Session event' -e 'Immediate line not sent' -e 'DebugExecImmediate' -e 'IPC post' "$work/studio.out" >&2
  tail -40 "$work/studio.out" >&2
  exit 1
}

# F5 goes on: the break point stops the two other lines of the order, then
# the application runs to its end.
stops=2
for i in 1 2 3; do
  xdotool key F5
  [ $i -lt 3 ] || break
  stops=$((stops + 1))
  await 'Session event 9: state' $stops
done
await 'Application ended with code 0'
test "$(cat "$work/total.txt")" = "total 27.75"
studio_stop
echo "debugdemo: stopped on row $row, stepped to row $next, amount $(echo "$value" | tail -1), $(cat "$work/total.txt")"
