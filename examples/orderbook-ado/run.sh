#!/bin/sh
# Runs the order book against a throw-away PostgreSQL server reached through
# the ADO provider and ODBC, and checks its output and the table with psql.
# The server listens on a private socket only (no TCP), trusts its one user,
# and is stopped and deleted at the end. Usage: run.sh MORVANE EXAMPLE_DIR
set -eu
morvane="$1"
src="$2"
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
work=$(mktemp -d)
as_server=""
user=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  # initdb refuses root: the server runs as the postgres user.
  chown postgres "$work"
  as_server="runuser -u postgres --"
  user=postgres
fi
cleanup() {
  $as_server "$bin/pg_ctl" -D "$work/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
$as_server "$bin/initdb" -D "$work/data" -U "$user" -A trust -E UTF8 --no-sync --locale=C.UTF-8 >/dev/null
$as_server "$bin/pg_ctl" -D "$work/data" -l "$work/log" -w \
  -o "-k $work -c listen_addresses='' -c fsync=off -c synchronous_commit=off" start >/dev/null
psql() { (cd / && $as_server "$bin/psql" -h "$work" -U "$user" -X -A -t -q "$@"); }
psql -d postgres -c "CREATE DATABASE book"

app=$(mktemp -d)
trap 'cleanup; rm -rf "$app"' EXIT
sed -e "s|@SOCKETDIR@|$work|" -e "s|@USER@|$user|" "$src/orderbook.xml" > "$app/orderbook.xml"
cd "$app"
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
test "$(psql -d book -c 'SELECT id, rtrim(customer), qty FROM orders ORDER BY id;')" = "1|Anna|3
2|Jonas|5"

{
  printf 'set 1 4\n'
  sleep 4  # the book opens its server and reads its rows first
  psql -d book -c "UPDATE orders SET qty = 9 WHERE id = 1;" >&2
  printf 'commit\ncommit\nrefresh\nlist\n'
} | "$morvane" _file=orderbook.xml > second.out
cat second.out
grep -q "error: Morvane Runtime Error : DT_ERR_DB_ASYNC_UPDATE" second.out
grep -q "(committed)" second.out
tr -d '\r' < second.out | grep -q "^1: #1 Anna x4$"
test "$(psql -d book -c 'SELECT qty FROM orders WHERE id = 1;')" = "4"
echo "orderbook-ado example: all checks passed"
