# Sourced after x11run.sh by the examples that drive morvane-studio: its
# settings, its start, and its elements found by name in the element
# rectangle file (MORVANE_ELEMENT_RECTS), waiting for each line rather than
# for a time. The caller sets studio (the program) first.

# studio_start DOCUMENT
# Starts the studio on DOCUMENT with fresh settings in $work in which the
# Quick Overview counts as shown, so that the first start opens no dialog over
# the window the script drives; its process id in $studio_pid.
studio_start() {
  export MORVANE_ELEMENT_RECTS="$work/rects.txt" HOME="$work"
  x11_studio_settings
  "$studio" "$1" > "$work/studio.out" 2>&1 &
  studio_pid=$!
  trap 'kill $studio_pid 2>/dev/null || true; kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
}

# studio_stop: asks the studio to end (SIGTERM) and waits for it; a studio
# that crashed or failed instead (any code but 0, or 143 when the signal came
# before its handler) fails the script with its output, never passes as done.
studio_stop() {
  kill $studio_pid 2>/dev/null || true
  code=0
  wait $studio_pid || code=$?
  if [ "$code" -ne 0 ] && [ "$code" -ne 143 ]; then
    echo "the studio ended with code $code; its output:" >&2
    cat "$work/studio.out" >&2
    return 1
  fi
}

# rect [FORM] NAME: waits until the file has the element's line (of FORM,
# frmMain when not given) and it holds still, then sets x y w h.
rect() {
  if [ $# -eq 2 ]; then form=$1; shift; else form=frmMain; fi
  x11_rect "$form" "$1" || { echo "studio output:" >&2; cat "$work/studio.out" >&2; return 1; }
}
# click [FORM] NAME DX: clicks DX pixels into the element, halfway down.
click() {
  if [ $# -eq 3 ]; then rect "$1" "$2"; dx=$3; else rect "$1"; dx=$2; fi
  xdotool mousemove $((x + dx)) $((y + h / 2)) click 1
}
# gone NAME: waits until no line names the element.
gone() {
  x11_until 60 sh -c '! grep -qF -- "$1" "$2"' sh " $1 " "$work/rects.txt"
}
# property NAME: scrolls the property sheet until the property's row shows.
property() {
  rect Properties
  sx=$((x + w / 2)) sy=$((y + h / 2))
  wait_until 120 property_shown "$1" || { echo "no property $1 in the sheet" >&2; return 1; }
  rect "Properties[$1]"
}
# property_shown NAME: one round of property: true when the property's row
# shows; else the sheet scrolls one notch and its rows are waited for to move.
property_shown() {
  grep -qF " Properties[$1] " "$work/rects.txt" && return 0
  before=$(cat "$work/rects.txt")
  xdotool mousemove $sx $sy click 5
  wait_until 5 rects_changed || true
  return 1
}
# rects_changed: true when the rectangle file differs from $before.
rects_changed() { [ "$(cat "$work/rects.txt")" != "$before" ]; }
# type_into NAME TEXT: types a new value into the property's cell.
type_into() {
  property "$1"
  xdotool mousemove $((x + 20)) $((y + h / 2)) click 1
  xdotool type --delay 30 "$2"
  xdotool key Return
}
