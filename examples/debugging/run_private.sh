#!/bin/sh
# Runs a command in a network namespace of its own with only its loopback up,
# so that no other program holding the debugger's fixed port can disturb the
# session; where no namespace can be made, the command runs as it is (ctest's
# lock keeps the project's own sessions apart).
if /usr/bin/unshare --net /usr/sbin/ip link set lo up >/dev/null 2>&1; then
  exec /usr/bin/unshare --net -- /bin/sh -c '/usr/sbin/ip link set lo up && exec "$@"' sh "$@"
fi
exec "$@"
