#!/bin/sh
# Designs the order book's database in the studio, as a user would, then runs
# what was saved. On a throw-away X server the studio opens the application
# without its database (orderdb.xml less its db-Database element); Insert >
# Database runs the wizard (a new database of the embedded kind at the
# suggested path and name, the application's default); on the database's page
# "Add a table" makes Orders with its key, "Add a column" adds Customer (text
# of 40 characters) and Placed (a date), "Add an index" indexes Customer, and
# Ctrl+S saves. The saved document is then run by morvane in a fresh folder
# as run.sh runs the example (rows typed in and listed, the schema and the
# rows read back with sqlite3).
#
# Elements are found by form and name in the studio's element rectangle file
# (MORVANE_ELEMENT_RECTS), waiting for each line rather than for a time.
# Usage: design.sh MORVANE MORVANE_STUDIO EXAMPLE_DIR
set -eu
morvane="$1"
studio="$2"
src="$3"
. "$src/../x11run.sh"
x11_start orderdb 1280x1024x24
export MORVANE_ELEMENT_RECTS="$work/rects.txt" HOME="$work"
x11_studio_settings
mkdir -p "$work/design"
python3 - "$src/orderdb.xml" "$work/design/orderdb.xml" <<'EOF'
import re, sys
text = open(sys.argv[1], encoding='utf-8').read()
text = re.sub(r'\s*<db-Database\b.*?</db-Database>', '', text, flags=re.S)
text = text.replace(' defaultDatabase="dbDb"', '')
open(sys.argv[2], 'w', encoding='utf-8').write(text)
EOF
! grep -q db-Database "$work/design/orderdb.xml"

# click FORM NAME: clicks into the element (at most 20 pixels in), halfway down.
click() {
  x11_rect "$1" "$2"
  dx=$((w / 2))
  [ $dx -gt 20 ] && dx=20
  xdotool mousemove $((x + dx)) $((y + h / 2)) click 1
}
# window TITLE [gone]: waits until a window of that title shows (or went).
window() {
  wait_until 60 window_is "$1" "${2:-}" && return 0
  echo "window $1 ${2:-}: not so" >&2
  return 1
}
# window_is TITLE [gone]: one round of window.
window_is() {
  if xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; then
    [ -z "$2" ]
  else
    [ -n "$2" ]
  fi
}
# typed FORM FIELD TEXT: replaces the field's text.
typed() {
  click "$1" "$2"
  xdotool key ctrl+a
  xdotool type --delay 30 "$3"
}
# column NAME SIZE TYPE_STEPS: "Add a column" of the Orders group; the type
# is chosen with Down from the first one offered (StringA).
column() {
  click frmMain pbDBAddColumn
  window '^Database Column Properties$'
  typed frmColumnEdit efName "$1"
  if [ "$3" -gt 0 ]; then
    click frmColumnEdit efCaption
    xdotool key Tab
    for i in $(seq "$3"); do xdotool key Down; done
  fi
  [ -n "$2" ] && typed frmColumnEdit efSize "$2"
  xdotool key Return
  window '^Database Column Properties$' gone
  x11_rect frmMain "[$1]"
}

doc="$work/design/orderdb.xml"
"$studio" "$doc" > "$work/studio.out" 2>&1 &
studio_pid=$!
trap 'kill $studio_pid 2>/dev/null || true; kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
# The example opens as it was written: no fix report, no change mark.
window "^Morvane Studio - OrderDb - $doc\$"

# Insert > Database: the wizard's pages taken as suggested, then Finish.
app='tvDoc[OrderDb]'
xdotool search --onlyvisible --name '^Morvane Studio - OrderDb\* - ' >/dev/null 2>&1 && app='tvDoc[OrderDb*]'
click frmMain "$app"
click frmMain InsertMenu
click popup '"Database"'
window '^Morvane Database Wizard$'
for page in rbStartNew rbTypePty efPtyPath efName; do
  x11_rect frmDBWiz $page
  xdotool key Return
done
x11_rect frmDBWiz chkMakeDefault
click frmDBWiz pbFinish
window '^Morvane Database Wizard$' gone

# The database's page: Orders with its key column.
click frmMain 'tvDoc[dbDb]'
click frmMain txtDBAddTable
window '^Database Table Properties$'
typed frmTableEdit efTableName Orders
xdotool key Return
window '^Database Table Properties$' gone
x11_rect frmMain '[OrdersID]'

column Customer 40 0
column Placed "" 13   # DateTime, thirteen down the list

# An index on Customer: its name and the column's "Use" tick (the first
# column, as wide as "Asc" whose cell the row's box is).
click frmMain pbDBAddIndex
window '^Database Index Properties$'
typed frmIndexOptions efName ixCustomer
x11_rect frmIndexOptions grdCol
gx=$x
x11_rect frmIndexOptions 'grdCol[Customer]'
xdotool mousemove $((gx + 1 + w / 2)) $((y + h / 2)) click 1
click frmIndexOptions pbOK
window '^Database Index Properties$' gone
x11_rect frmMain 'tvDoc[ixCustomer]'

xdotool key ctrl+s
window "^Morvane Studio - OrderDb - $doc\$"
kill $studio_pid
wait $studio_pid || true
cat "$work/design/orderdb.xml"
grep -q 'defaultDatabase="dbDb"' "$doc"
grep -q 'type="DateTime"' "$doc"

# What was saved runs as the example does.
sh "$src/run.sh" "$morvane" "$work/design"
