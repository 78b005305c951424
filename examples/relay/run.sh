#!/bin/sh
# Starts the relay's server and client on loopback and checks that both end
# with 0 and that the file came back unchanged. Usage: run.sh MORVANE
set -e
morvane="$1"
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill $server 2>/dev/null; rm -rf "$work"' EXIT
head -c 20000 /dev/urandom > "$work/parcel.bin"
export MORVANE_SOCKET_LISTEN_ADDRESS=127.0.0.1
tcp=${RELAY_TCP_PORT:-47800}
udp=${RELAY_UDP_PORT:-47801}
"$morvane" _file="$here/server.xml" tcpPort=$tcp udpPort=$udp > "$work/server.out" 2>&1 &
server=$!
"$morvane" _file="$here/client.xml" tcpPort=$tcp udpPort=$udp file="$work/parcel.bin" dir="$work" > "$work/client.out" 2>&1 || { cat "$work/client.out"; exit 1; }
wait $server || { server=""; cat "$work/server.out"; exit 1; }
server=""
cat "$work/server.out" "$work/client.out"
back=$(sed -n 's/^relay client: file back //p' "$work/client.out" | tr -d '\r')
cmp "$work/parcel.bin" "$back"
grep -q "relay client: done" "$work/client.out"
grep -q "relay server: bye over udp" "$work/server.out"
