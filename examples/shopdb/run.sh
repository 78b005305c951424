#!/bin/sh
# Runs the example three times on a fresh folder and checks the database with
# the sqlite3 tool each time: created and seeded, unchanged, and rebuilt from
# a copy of the document that declares one more column (rows and keys kept).
# Usage: run.sh MORVANE EXAMPLE_DIR
set -eu
morvane="$1"
src="$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$src/shop.xml" "$work/"
cd "$work"
export MORVANE_DISPLAY=headless

"$morvane" _file=shop.xml > first.out
cat first.out
grep -q "Created new database 'shopDb'" first.out
grep -q "Successfully executed the following InitSQL for table 'customers':" first.out
test "$(sqlite3 shop.kvd 'SELECT id, name FROM customers ORDER BY id;')" = "1|Anna Berg
2|Jonas M$(printf '\303\274')ller"
test "$(sqlite3 shop.kvd 'SELECT hex(name) FROM customers WHERE id = 2;')" = "4A6F6E6173204DC3BC6C6C6572"

"$morvane" _file=shop.xml > second.out
cat second.out
grep -q "No tables were created." second.out
grep -q "The database was already in shape." second.out
test "$(sqlite3 shop.kvd 'SELECT count(*) FROM customers;')" = "2"

sed 's|<db-Column Name="name" type="StringA" Characters="40"/>|<db-Column Name="name" type="StringA" Characters="40"/><db-Column Name="phone" type="StringA" Characters="20"/>|' \
  shop.xml > shop2.xml
sqlite3 shop.kvd "DELETE FROM customers WHERE id = 1;"
"$morvane" _file=shop2.xml > third.out
cat third.out
grep -q "Successfully re-created table 'customers'." third.out
test "$(sqlite3 shop.kvd 'SELECT id, hex(name), typeof(phone) FROM customers;')" = "2|4A6F6E6173204DC3BC6C6C6572|null"
sqlite3 shop.kvd .schema | grep -q 'CREATE INDEX \[byName\] ON \[customers\] (\[name\]);'
echo "shopdb example: all checks passed"
