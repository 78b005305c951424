#!/bin/sh
# Builds the tally example into a deployment package that carries its own
# runtime, then runs the package on a machine whose runtime cache is empty:
# it must print what morvane prints for the same input.
#
#   package.sh MORVANE BIN    (BIN: the folder with the loaders and runtime library)
set -e
morvane=$1
bin=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home/bin" "$work/build-cache" "$work/run-cache"
cp "$bin"/ldr-* "$work/home/bin/"
export MORVANE_HOME="$work/home" MORVANE_REGISTRY_MACHINE="$work/registry.dat" MORVANE_DISPLAY=headless

# The compiler takes the runtime library from the current folder (or the cache).
(cd "$bin" && XDG_CACHE_HOME="$work/build-cache" "$morvane" "$here/packager.xml" \
    app="$here/tally.xml" deployment=Desktop out="$work/tally")

printf '3\n4\nx\n' | "$morvane" "$here/tally.xml" > "$work/expected.txt"
printf '3\n4\nx\n' | XDG_CACHE_HOME="$work/run-cache" "$work/tally" > "$work/package.txt"
diff "$work/expected.txt" "$work/package.txt"
grep -q 'count 2 total 7' "$work/package.txt"
# The runtime was unpacked into the empty cache, beside its digest.
test -f "$work/run-cache/morvane/runtime/mrv-WIN32-1_0_0_33.so.md5"
echo "tally package: $(wc -c < "$work/tally") bytes, runs as the document does"
