#!/bin/sh
# Runs a test program with a runtime folder of its own, so that the named
# objects application processes share (the running-application table, the
# message queues) never meet those of tests running at the same time. The
# studio's programs also get a loopback of their own where a network namespace
# can be made, so that the studio's fixed debug-session port never meets
# another studio's.
# With --private-net first, any program gets that loopback of its own (the
# studio-driven examples). Where no namespace can be made the program runs on
# the machine's loopback, and this says so.
#
# An X server started inside such a namespace finds every display number free
# (its abstract socket is private, and -displayfd takes no lock file), so the
# servers of tests running side by side mostly all take :0. The files that
# carry the display number are shared, though: the socket file
# /tmp/.X11-unix/X0, which each new server removes and binds again (a client
# whose own server went away then reaches another test's), and the keyboard map
# each server compiles to /var/lib/xkb/server-0.xkm at start and at each reset,
# which the others overwrite and remove under it ("XKB: Failed to compile
# keymap", the server ends, and the test's programs cannot open the display).
# So the namespace also gets a mount namespace where both folders are private.
private_net=
if [ "$1" = "--private-net" ]; then
  private_net=1
  shift
fi
dir=$(mktemp -d /tmp/mrv-run-XXXXXX) || exit 1
case $(basename "$1") in
  test_studio*) private_net=1 ;;
esac
lo='/usr/sbin/ip link set lo up || exit 125'
# shellcheck disable=SC2016 # expanded by the inner shell
private='mkdir -p -m 1777 /tmp/.X11-unix
for d in /tmp/.X11-unix /var/lib/xkb; do
  [ -d "$d" ] || continue
  mount -t tmpfs -o mode=1777 tmpfs "$d" || { echo "isolated_run: $d cannot be made private" >&2; exit 125; }
done'
if [ -z "$private_net" ]; then
  XDG_RUNTIME_DIR=$dir "$@"
elif /usr/bin/unshare --net --mount /bin/sh -c "$lo; $private" >/dev/null 2>&1; then
  XDG_RUNTIME_DIR=$dir /usr/bin/unshare --net --mount -- /bin/sh -c "$lo; $private; "'exec "$@"' sh "$@"
elif /usr/bin/unshare --net /bin/sh -c "$lo" >/dev/null 2>&1; then
  echo "isolated_run: no mount namespace can be made here: $(basename "$1") shares the X socket folder" >&2
  XDG_RUNTIME_DIR=$dir /usr/bin/unshare --net -- /bin/sh -c "$lo; "'exec "$@"' sh "$@"
else
  echo "isolated_run: no network namespace can be made here: $(basename "$1") shares the machine's loopback" >&2
  XDG_RUNTIME_DIR=$dir "$@"
fi
code=$?
rm -rf "$dir"
exit $code
