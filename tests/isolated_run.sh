#!/bin/sh
# Runs a test program with a runtime folder of its own, so that the named
# objects application processes share (the running-application table, the
# message queues) never meet those of tests running at the same time. The
# studio's programs also get a loopback of their own where a network namespace
# can be made, so that the studio's fixed debug-session port never meets
# another studio's (X clients still reach their private X server through its
# socket file).
# With --private-net first, any program gets that loopback of its own (the
# studio-driven examples). Where no namespace can be made the program runs on
# the machine's loopback, and this says so.
private_net=
if [ "$1" = "--private-net" ]; then
  private_net=1
  shift
fi
dir=$(mktemp -d /tmp/mrv-run-XXXXXX) || exit 1
case $(basename "$1") in
  test_studio*) private_net=1 ;;
esac
if [ -n "$private_net" ] && /usr/bin/unshare --net /usr/sbin/ip link set lo up >/dev/null 2>&1; then
  XDG_RUNTIME_DIR=$dir /usr/bin/unshare --net -- /bin/sh -c '/usr/sbin/ip link set lo up && exec "$@"' sh "$@"
else
  [ -n "$private_net" ] &&
    echo "isolated_run: no network namespace can be made here: $(basename "$1") shares the machine's loopback" >&2
  XDG_RUNTIME_DIR=$dir "$@"
fi
code=$?
rm -rf "$dir"
exit $code
