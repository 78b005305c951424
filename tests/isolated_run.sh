#!/bin/sh
# Runs a test program with a runtime folder of its own, so that the named
# objects application processes share (the running-application table, the
# message queues) never meet those of tests running at the same time; and,
# where a network namespace can be made, with a loopback of its own, so that
# fixed ports (the studio's debug-session server) never meet either.
dir=$(mktemp -d /tmp/mrv-run-XXXXXX) || exit 1
if /usr/bin/unshare --net /usr/sbin/ip link set lo up >/dev/null 2>&1; then
  XDG_RUNTIME_DIR=$dir /usr/bin/unshare --net -- /bin/sh -c '/usr/sbin/ip link set lo up && exec "$@"' sh "$@"
else
  XDG_RUNTIME_DIR=$dir "$@"
fi
code=$?
rm -rf "$dir"
exit $code
