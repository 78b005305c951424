#!/bin/sh
# Starts the example's service on loopback, runs the application against it
# and expects exit code 0. Usage: run.sh MORVANE [PORT]
set -e
morvane="$1"
port=${2:-47810}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
service=""
trap '[ -n "$service" ] && kill $service 2>/dev/null; rm -rf "$work"' EXIT
python3 "$here/service.py" "$port" > "$work/service.out" 2>&1 &
service=$!
for i in $(seq 100); do grep -q ready "$work/service.out" && break; sleep 0.1; done
"$morvane" _file="$here/soapcalc.xml" port="$port"
