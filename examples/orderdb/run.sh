#!/bin/sh
# Runs the application whose database the studio's designer made, twice in a
# fresh folder: the first run creates the database as declared and stores two
# orders, the second finds it in shape and adds one. The schema and the rows
# are read back with the sqlite3 tool. Usage: run.sh MORVANE EXAMPLE_DIR
set -eu
morvane="$1"
src="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$src/orderdb.xml" "$work/"
cd "$work"
export MORVANE_DISPLAY=headless

printf 'Anna Berg\nM\303\274ller \344\270\255\346\226\207\nlist\n' | "$morvane" _file=orderdb.xml > first.raw
tr -d '\r' < first.raw > first.out
cat first.out
test "$(cat first.out)" = "1 Anna Berg
2 M$(printf '\303\274')ller $(printf '\344\270\255\346\226\207')"
schema=$(sqlite3 db.kvd .schema)
echo "$schema"
echo "$schema" | grep -q 'CREATE TABLE \[Orders\]'
echo "$schema" | grep -q 'CREATE INDEX \[ixCustomer\] ON \[Orders\] (\[Customer\]);'
test "$(sqlite3 db.kvd 'SELECT OrdersID, Customer FROM Orders ORDER BY OrdersID;')" = "1|Anna Berg
2|M$(printf '\303\274')ller $(printf '\344\270\255\346\226\207')"

printf 'Nina\nlist\n' | "$morvane" _file=orderdb.xml > second.raw
tr -d '\r' < second.raw > second.out
cat second.out
test "$(sqlite3 db.kvd .schema)" = "$schema"
test "$(sqlite3 db.kvd 'SELECT count(*) FROM Orders;')" = "3"
echo "orderdb example: all checks passed"
