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
  mkdir -p "$work/config/morvane"
  sqlite3 "$work/config/morvane/MorvaneStudio_settings.kvd" "CREATE TABLE [property] ([propid] integer primary key,
    [user] Text, [name] Text, [value] Text); CREATE INDEX [idxName] ON [property] ([name]);
    INSERT INTO property(name, value) VALUES('~cmn\\lastOverviewVer', '1.0.0.33')"
  "$studio" "$1" > "$work/studio.out" 2>&1 &
  studio_pid=$!
  trap 'kill $studio_pid 2>/dev/null || true; kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
}

# rect [FORM] NAME: waits until the file has the element's line (of FORM,
# frmMain when not given) and it holds still, then sets x y w h.
rect() {
  if [ $# -eq 2 ]; then form=$1; shift; else form=frmMain; fi
  last=""
  for i in $(seq 200); do
    now=$(awk -v f="$form" -v n="$1" '$1 == f { name = $2; for (i = 3; i <= NF - 4; i++) name = name " " $i;
      if (name == n) { print $(NF-3), $(NF-2), $(NF-1), $NF; exit } }' "$work/rects.txt" 2>/dev/null || true)
    if [ -n "$now" ] && [ "$now" = "$last" ]; then
      set -- $now
      x=$1 y=$2 w=$3 h=$4
      return 0
    fi
    last=$now
    sleep 0.05
  done
  echo "no element $form $1" >&2
  return 1
}
# click [FORM] NAME DX: clicks DX pixels into the element, halfway down.
click() {
  if [ $# -eq 3 ]; then rect "$1" "$2"; dx=$3; else rect "$1"; dx=$2; fi
  xdotool mousemove $((x + dx)) $((y + h / 2)) click 1
}
# gone NAME: waits until no line names the element.
gone() {
  for i in $(seq 200); do grep -qF " $1 " "$work/rects.txt" || return 0; sleep 0.05; done
  return 1
}
# property NAME: scrolls the property sheet until the property's row shows.
property() {
  rect Properties
  sx=$((x + w / 2)) sy=$((y + h / 2))
  for i in $(seq 60); do
    grep -qF " Properties[$1] " "$work/rects.txt" && break
    before=$(cat "$work/rects.txt")
    xdotool mousemove $sx $sy click 5
    for j in $(seq 20); do [ "$(cat "$work/rects.txt")" != "$before" ] && break; sleep 0.05; done
  done
  rect "Properties[$1]"
}
# type_into NAME TEXT: types a new value into the property's cell.
type_into() {
  property "$1"
  xdotool mousemove $((x + 20)) $((y + h / 2)) click 1
  xdotool type --delay 30 "$2"
  xdotool key Return
}
