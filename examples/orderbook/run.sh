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

query() { sqlite3 book.kvd "$1"; }
customer=customer
. "$src/sessions.sh"
first_session
second_session
echo "orderbook example: all checks passed"
