# Sourced by the examples that drive their application on a throw-away X
# server with xdotool. The caller sets morvane (the program) first.

# x11_start NAME DISPLAY_BASE DISPLAY_SPREAD SCREEN
# Makes the work folder $work (removed at exit, together with the server)
# with a private runtime folder, starts Xvfb on a display picked from the
# process id (DISPLAY_BASE plus the id modulo DISPLAY_SPREAD) with a screen of
# SCREEN (WIDTHxHEIGHTxDEPTH), and waits until the server answers; DISPLAY
# and MORVANE_DISPLAY then point the application at it.
x11_start() {
  work=$(mktemp -d "/tmp/mrv_$1_XXXXXX")
  xvfb=""
  trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
  mkdir -m 700 "$work/run"
  export XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
  display=":$(( $2 + $$ % $3 ))"
  Xvfb "$display" -screen 0 "$4" -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for i in $(seq 50); do DISPLAY="$display" xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done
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
  win=""
  for i in $(seq 100); do win=$(xdotool search --name "$1" 2>/dev/null | head -1) && [ -n "$win" ] && break; sleep 0.1; done
  test -n "$win"
  for i in $(seq 50); do grep -q ready "$work/out" && break; sleep 0.1; done
}

# x11_finish
# Waits for the application to end, shows its output and fails unless it
# ended with 0.
x11_finish() {
  code=0
  wait $app || code=$?
  cat "$work/out"
  test "$code" -eq 0
}
