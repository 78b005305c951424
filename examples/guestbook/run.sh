#!/bin/sh
# Builds the guest book in the studio, as a user would, and runs it. On a
# throw-away X server the studio opens start.mvx (the Guests table declared,
# no form yet); the database page's form button opens the form wizard, which
# makes the data-entry form frmGuests for the table; a push button is dragged
# from the toolbox onto the form, captioned "Sign" in the Properties panel,
# and its onClicked body is typed into the stub the Events panel writes;
# Ctrl+S saves. The saved document is then run by the morvane program: a new
# record, a guest's name and message typed, Sign clicked; the application
# ends with exit code 0 and the row is read back with the sqlite3 tool.
#
# Studio elements are found by name in the element rectangle file
# (MORVANE_ELEMENT_RECTS, studiorun.sh), where they show on the display, the
# design page's elements included. The design page shows the form as the
# program will: an element's place from the form's top-left there is its
# place in the running window.
# guestbook.mvx beside this script is a document made by this build (a
# fourth argument names a folder the built document is copied to).
set -eu
morvane="$1"
studio="$2"
src="$3"
keep="${4:-}"
. "$src/../x11run.sh"
x11_start guestbook 1280x1024x24
. "$src/../studiorun.sh"
cp "$src/start.mvx" "$work/guestbook.mvx"
studio_start "$work/guestbook.mvx"

# at NAME: the centre of the design form's element from the form's
# top-left (where the running form shows it), kept as NAME_x NAME_y.
at() {
  rect frmGuests frmGuests
  fx=$x fy=$y
  rect frmGuests "$1"
  eval "$1_x=$((x - fx + w / 2)) $1_y=$((y - fy + h / 2))"
}

# The wizard for the Guests table: its name and "Data entry" are already
# chosen; the next page lists the table's fields, all ticked.
click 'tvDoc[dbGuests]' 60
click pbDBAddForm 9
click frmFormWiz pbNext 40
rect frmFormWiz 'grdField[Message]'
click frmFormWiz pbFinish 40
click 'tvDoc[frmGuests "Guests"]' 60

# A push button dragged from the toolbox to the right of Cancel.
rect frmGuests pbCancel
cancel_x=$x cancel_y=$y
rect btnInsUiPushButton
sx=$((x + w / 2)) sy=$((y + h / 2)) tx=$((cancel_x + 140)) ty=$((cancel_y + 10))
# The button measures the drag from where the pointer is when it takes the
# press: the pointer leaves it only once the button shows pressed (its
# picture differs from the one before the press). The drag loop then follows
# the pointer's moves and the release in their order, however late it runs.
cat > "$work/digest.py" <<'PY'
import hashlib, struct, sys
raw = open(sys.argv[1], "rb").read()
x, y, w, h = map(int, sys.argv[2:6])
size, = struct.unpack(">I", raw[0:4])
bpp, = struct.unpack(">I", raw[44:48])
line, = struct.unpack(">I", raw[48:52])
colours, = struct.unpack(">I", raw[76:80])
start = size + colours * 12
print(hashlib.md5(b"".join(raw[start + j * line + x * bpp // 8:start + j * line + (x + w) * bpp // 8]
                          for j in range(y, y + h))).hexdigest())
PY
looks() {
  xwd -root -silent -out "$work/screen.xwd" && python3 "$work/digest.py" "$work/screen.xwd" $x $y $w $h
}
# The picture before the press, once the toolbox, just shown, is drawn.
settled() {
  unpressed=$(looks)
  [ "$(looks)" = "$unpressed" ]
}
pressed() { [ "$(looks)" != "$unpressed" ]; }
x11_until 60 settled
xdotool mousemove $sx $sy mousedown 1
x11_until 60 pressed || { echo "the toolbox button never showed pressed" >&2; exit 1; }
xdotool mousemove $((sx + 20)) $((sy + 20)) mousemove $((tx + 5)) $((ty + 5)) mousemove $tx $ty mouseup 1
# Selected by a click on the surface, captioned in the Properties panel.
rect frmGuests pb1
xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
rect 'Properties[accelerator]'
type_into caption Sign
rect 'tvDoc[pb1 "Sign"]'
for element in pbNew ef1 ef2 pb1; do at $element; done

# Its Clicked handler: the Events panel writes the stub and shows it with
# the caret between the braces; the body is typed there.
click 'Events[Clicked]' 20
# The new module follows the eight the form's template brings.
rect 'tvDoc[mod9]'
xdotool sleep 0.5 type --delay 20 '    transferData("todata");'
xdotool key Return
xdotool type --delay 20 'formRows().recordset.commit();'
xdotool key Return
xdotool type --delay 20 'shutdown(0);'

# Saved: the application's item loses its mark.
rect 'tvDoc[GuestBook*]'
xdotool key ctrl+s
rect 'tvDoc[GuestBook]'
studio_stop
x11_until 60 sh -c "! xdotool search --name '^Morvane Studio'"
grep -q 'dataSource="SELECT id, Name, Message FROM Guests"' "$work/guestbook.mvx"
grep -q 'function onClicked(ByUser)' "$work/guestbook.mvx"
if [ -n "$keep" ]; then cp "$work/guestbook.mvx" "$keep/"; fi

# The saved document runs: a guest signs the book.
x11_launch "$work/guestbook.mvx"
x11_window '^Guests$' --onlyvisible
xdotool mousemove --window "$win" $pbNew_x $pbNew_y sleep 0.1 click 1
xdotool sleep 0.2 mousemove --window "$win" $ef1_x $ef1_y sleep 0.1 click 1 sleep 0.1 type --delay 20 'Ada Lovelace'
xdotool mousemove --window "$win" $ef2_x $ef2_y sleep 0.1 click 1 sleep 0.1 type --delay 20 'A lovely day'
xdotool mousemove --window "$win" $pb1_x $pb1_y sleep 0.1 click 1
x11_finish
row=$(sqlite3 "$work/guests.kvd" "SELECT id, Name, Message FROM Guests;")
echo "$row"
test "$row" = "1|Ada Lovelace|A lovely day"
echo "guestbook example: all checks passed"
