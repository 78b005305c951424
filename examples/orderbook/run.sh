#!/bin/sh
# Runs the order book with commands piped to it and checks its output and the
# database file with the sqlite3 tool. The second run changes a row with the
# tool while the book holds it: the first commit reports the conflict, the
# second overwrites. Usage: run.sh MORVANE EXAMPLE_DIR
set -eu
morvane="$1"
src="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$src/orderbook.xml" "$work/"
cd "$work"
export MORVANE_DISPLAY=headless

printf 'add Anna 3\nadd Jonas 5\nadd Nina 1\nlist\ncommit\nlist\ndelete 3\ncommit\nsort qty desc\nlist\n' |
  "$morvane" _file=orderbook.xml > first.out
cat first.out
cat > first.expected <<'OUT'
1: #null Anna x3
2: #null Jonas x5
3: #null Nina x1
-- 3 orders (changed)
(committed)
1: #1 Anna x3
2: #2 Jonas x5
3: #3 Nina x1
-- 3 orders 
(committed)
1: #2 Jonas x5
2: #1 Anna x3
-- 2 orders 
OUT
tr -d '\r' < first.out | diff first.expected -
test "$(sqlite3 book.kvd 'SELECT id, customer, qty FROM orders ORDER BY id;')" = "1|Anna|3
2|Jonas|5"

{
  printf 'set 1 4\n'
  sleep 1
  sqlite3 book.kvd "UPDATE orders SET qty = 9 WHERE id = 1;"
  printf 'commit\ncommit\nrefresh\nlist\n'
} | "$morvane" _file=orderbook.xml > second.out
cat second.out
grep -q "error: Morvane Runtime Error : DT_ERR_DB_ASYNC_UPDATE" second.out
grep -q "Column 'orders.qty' originally had the value of '3' but was then changed to '9'." second.out
grep -q "(committed)" second.out
tr -d '\r' < second.out | grep -q "^1: #1 Anna x4$"
test "$(sqlite3 book.kvd 'SELECT qty FROM orders WHERE id = 1;')" = "4"
echo "orderbook example: all checks passed"
