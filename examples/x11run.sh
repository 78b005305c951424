# Sourced by the examples that drive their application on a throw-away X
# server with xdotool (the caller sets morvane, the program, first), and by
# every test or example script that waits for something, for wait_until.

# wait_until SECONDS COMMAND...
# Runs COMMAND (in this shell: what it sets stays set) every 50 ms until it
# succeeds (then succeeds) or SECONDS of wall-clock time have passed (then
# fails). The bound is the clock's: a loaded machine slows the program being
# waited for, not the time it is given, and a try that took long still
# counts only the time it took.
wait_until() {
  local limit
  limit=$(($(date +%s) + $1))
  shift
  until "$@"; do
    [ "$(date +%s)" -lt "$limit" ] || return 1
    sleep 0.05
  done
}

# Message boxes the program shows are written to its output
# (MORVANE_LOG_MESSAGE_BOXES); every wait below ends the script at once, with
# the box's text, when a box shows whose caption the script did not name in
# x11_boxes (an extended pattern matched against the whole caption; empty:
# no box is expected).
x11_boxes=""

# x11_no_unexpected_box
# Exits 1 with the text of the first message box not expected (in $work/out
# or $work/studio.out).
x11_no_unexpected_box() {
  [ -n "${work:-}" ] || return 0
  box=$(cat "$work/out" "$work/studio.out" 2>/dev/null | sed -n 's/^message box: //p' | while IFS= read -r line; do
    if [ -n "$x11_boxes" ] && printf '%s\n' "${line%%: *}" | grep -Eqx -- "$x11_boxes"; then continue; fi
    printf '%s\n' "$line"
    break
  done)
  [ -z "$box" ] && return 0
  echo "an unexpected message box: $box" >&2
  exit 1
}

# x11_until SECONDS COMMAND...
# wait_until with COMMAND's output discarded, ending the script at once when
# an unexpected message box shows (x11_no_unexpected_box).
x11_until() {
  local seconds
  seconds=$1
  shift
  wait_until "$seconds" x11_try "$@"
}

# x11_try COMMAND...: one round of x11_until.
x11_try() {
  "$@" >/dev/null 2>&1 && return 0
  x11_no_unexpected_box
  return 1
}

# x11_start NAME SCREEN
# Makes the work folder $work (removed at exit, together with the server)
# with a private runtime folder, starts Xvfb on a display it finds free itself
# (so that examples run side by side never share one) with a screen of SCREEN
# (WIDTHxHEIGHTxDEPTH), and waits until the server answers; DISPLAY and
# MORVANE_DISPLAY then point the application at it.
x11_start() {
  work=$(mktemp -d "/tmp/mrv_$1_XXXXXX")
  xvfb=""
  trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
  mkdir -m 700 "$work/run"
  export XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
  # -noreset: the server otherwise resets each time its last client leaves
  # (every xdotool run before the application connects), and a client that
  # connects while it resets is refused or never answered.
  Xvfb -displayfd 3 -screen 0 "$2" -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
  xvfb=$!
  x11_until 30 test -s "$work/display"
  display=":$(head -n 1 "$work/display")"
  x11_until 30 env DISPLAY="$display" xdotool getdisplaygeometry
  export DISPLAY="$display" MORVANE_DISPLAY=x11
}

# x11_launch DOCUMENT
# Starts the application on DOCUMENT in the background, its output (both
# streams) in $work/out and its process id in $app.
x11_launch() {
  "$morvane" "_file=$1" > "$work/out" 2>&1 &
  app=$!
}

# x11_wait_ready TITLE_PATTERN
# Waits for the window whose name matches TITLE_PATTERN (its id in $win;
# fails when none comes) and then for the application's "ready" line.
x11_wait_ready() {
  x11_window "$1"
  x11_until 30 grep -q ready "$work/out" || true
}

# x11_window TITLE_PATTERN [--onlyvisible]
# Waits up to 60 s for a window whose name matches TITLE_PATTERN; its id in
# $win; fails when none comes.
x11_window() {
  win=""
  wait_until 60 x11_window_shown "$@" && return 0
  echo "no window named $1" >&2
  # What the application said, if it was started through x11_launch.
  [ -s "$work/out" ] && { echo "application output:" >&2; cat "$work/out" >&2; }
  return 1
}

# x11_window_shown TITLE_PATTERN [--onlyvisible]: one round of x11_window.
x11_window_shown() {
  win=$(xdotool search ${2:-} --name "$1" 2>/dev/null | head -1) || true
  [ -n "$win" ] && return 0
  x11_no_unexpected_box
  return 1
}

# x11_said TEXT
# Waits up to 60 s until the application's output ($work/out) has a line
# that starts with TEXT; fails the script with the output when none comes.
x11_said() {
  x11_until 60 awk -v t="$1" 'index($0, t) == 1 { found = 1; exit } END { exit !found }' "$work/out" && return 0
  echo "the application never said: $1" >&2
  cat "$work/out" >&2
  exit 1
}

# x11_finish
# Waits for the application to end, shows its output and fails unless it
# ended with 0.
x11_finish() {
  if ! x11_until 60 sh -c "! kill -0 $app"; then
    echo "the application did not end within 60 s" >&2
    xwd -root -silent -out "$work/screen.xwd" 2>/dev/null && echo "screen: $work/screen.xwd (kept)" >&2 &&
      cp "$work/screen.xwd" "/tmp/$(basename "$work").xwd"
    kill $app 2>/dev/null || true
  fi
  code=0
  wait $app || code=$?
  cat "$work/out"
  test "$code" -eq 0
}

# x11_rect FORM NAME
# Waits until the studio's element rectangle file ($work/rects.txt) has the
# element's line ("FORM NAME X Y W H"; FORM empty for any form, "popup" for
# the lines of a drop-down) and the line holds still, then sets x y w h;
# fails when it never comes.
x11_rect() {
  last=""
  wait_until 60 x11_rect_still "$1" "$2" && return 0
  echo "no element $2 on ${1:-any form}" >&2
  return 1
}

# x11_rect_still FORM NAME: one round of x11_rect; true when the element's
# line is the same as in the round before ($last).
x11_rect_still() {
  local now
  now=$(awk -v f="$1" -v n="$2" '{
        form = $1; first = 2
        if (substr($0, 1, 1) == " ") { form = "popup"; first = 1 }
        name = $first
        for (i = first + 1; i <= NF - 4; i++) name = name " " $i
        if ((f == "" || form == f) && name == n) { print $(NF-3), $(NF-2), $(NF-1), $NF; exit }
      }' "$work/rects.txt" 2>/dev/null || true)
  if [ -n "$now" ] && [ "$now" = "$last" ]; then
    set -- $now
    x=$1 y=$2 w=$3 h=$4
    return 0
  fi
  last=$now
  x11_no_unexpected_box
  return 1
}

# x11_studio_settings
# The studio's settings under $work/config with the Quick Overview counted as
# shown, so that the studio's first start opens no dialog over the window a
# script drives; the studio writes its message boxes to its output (see
# x11_boxes).
x11_studio_settings() {
  export MORVANE_LOG_MESSAGE_BOXES=1
  mkdir -p "$work/config/morvane"
  sqlite3 "$work/config/morvane/MorvaneStudio_settings.kvd" "CREATE TABLE [property] ([propid] integer primary key,
    [user] Text, [name] Text, [value] Text); CREATE INDEX [idxName] ON [property] ([name]);
    INSERT INTO property(name, value) VALUES('~cmn\\lastOverviewVer', '1.0.0.33')"
}
