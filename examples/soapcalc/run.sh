#!/bin/sh
# Starts the example's service on loopback, runs the application against it
# and expects exit code 0. Usage: run.sh MORVANE [PORT]
set -e
morvane="$1"
port=${2:-47810}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../x11run.sh"
work=$(mktemp -d)
service=""
trap '[ -n "$service" ] && kill $service 2>/dev/null; rm -rf "$work"' EXIT
python3 "$here/service.py" "$port" > "$work/service.out" 2>&1 &
service=$!
wait_until 60 grep -q ready "$work/service.out" || { echo "the service never became ready" >&2; cat "$work/service.out" >&2; exit 1; }
"$morvane" _file="$here/soapcalc.xml" port="$port"
