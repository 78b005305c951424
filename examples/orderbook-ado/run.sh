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

query() { psql -d book -c "$1"; }
customer="rtrim(customer)"
. "$src/../orderbook/sessions.sh"
first_session
second_session
echo "orderbook-ado example: all checks passed"
