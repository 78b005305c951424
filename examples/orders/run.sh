#!/bin/sh
# Runs the orders example on a throw-away X server: the application makes and
# seeds its database; a name and a quantity are edited in place, a new order
# is typed into the blank last row, the customer header sorts, Delete removes
# an order and Commit writes everything and closes. The exit code, the output
# and the rows (sqlite3) are checked.
set -eu
morvane="$1"
src="$2"
. "$src/../x11run.sh"
x11_start orders 1024x768x24
cp "$src/orders.xml" "$work/"
"$morvane" "_file=$work/orders.xml" > "$work/out" 2>&1 &
app=$!
wait_caption() { timeout 20 xdotool search --sync --name "^$1\$" >/dev/null; }
wait_caption "Orders ready"
win=$(xdotool search --name '^Orders ready$' | head -1)
# Cells in window coordinates: the grid at (10, 10) of the client, rows of
# 15 pixels under a one-pixel border, columns from x 16 (No., Customer, Qty).
cell() { xdotool mousemove --window "$win" $((11 + $2)) $((21 + 10 + 1 + $1 * 15 + 7)) click 1; }
cell 2 140; xdotool type Bea; xdotool key Return; wait_caption "Orders changed"; x11_said "changed 2 2 Bea"
cell 3 250; xdotool type 7; xdotool key Return; x11_said "changed 3 3 7"
cell 4 140; xdotool type Neu; xdotool key Tab; x11_said "changed 4 2 Neu"; xdotool type 5; xdotool key Return; x11_said "changed 4 3 5"
cell 0 140; wait_caption "Orders Bea"
cell 2 40; xdotool key Delete; x11_said "delete Lukas"
xdotool mousemove --window "$win" 60 226 click 1
code=0
wait $app || code=$?
cat "$work/out"
test "$code" -eq 0
grep -q "^changed 2 2 Bea" "$work/out"
grep -q "^changed 3 3 7" "$work/out"
grep -q "^changed 4 2 Neu" "$work/out"
grep -q "^changed 4 3 5" "$work/out"
grep -q "^delete Lukas" "$work/out"
grep -q "^committed false" "$work/out"
rows=$(sqlite3 "$work/orders.db" "SELECT id, customer, qty FROM orders ORDER BY id;")
echo "$rows"
test "$rows" = "2|Bea|1
3|Zoe|7
4|Neu|5"
