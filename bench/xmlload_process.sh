#!/bin/sh
# The whole-process cost of loading an application of many elements, beside
# two other XML readers on the same file, in one run: morvane (which loads the
# application, starts it and ends it from its one script), xmllint building
# its tree, and Python's ElementTree.
#
#   bench/xmlload_process.sh [build folder] [element count]
#
# Prints seconds (wall, user, system) and the peak resident size of each.
# Measure with a Release build: other builds carry the consistency checks.
set -eu
build=${1:-build}
count=${2:-1000000}
[ -x "$build/loader/morvane" ] || { echo "no $build/loader/morvane" >&2; exit 2; }
morvane=$(realpath "$build/loader/morvane")
command -v xmllint >/dev/null || { echo "xmllint is missing (libxml2-utils)" >&2; exit 2; }

dir=$(mktemp -d /tmp/mrv_xmlload_XXXXXX)
trap 'rm -rf "$dir"' EXIT
file="$dir/app.xml"
python3 - "$count" "$file" <<'EOF'
import sys
count, path = int(sys.argv[1]), sys.argv[2]
with open(path, "w", newline="") as f:
    f.write('<?xml version="1.0"?>\r\n<app-Application Name="Big" GUID="B1600000000000000000000000000001">\r\n')
    f.write('    <app-ScriptModule Name="Main">function onInit() { shutdown(0); }</app-ScriptModule>\r\n')
    f.write('    <app-Folder/>\r\n' * count)
    f.write('</app-Application>\r\n')
EOF
echo "$count empty elements, $(stat -c %s "$file") bytes"

run() {
  label=$1
  shift
  /usr/bin/time -f "$label: %e s wall, %U s user, %S s system, %M KB peak" "$@" >/dev/null
}
(cd "$dir" && run "morvane" "$morvane" "_file=$file")
run "xmllint" xmllint --noout "$file"
run "ElementTree" python3 -c 'import sys, xml.etree.ElementTree as E; E.parse(sys.argv[1])' "$file"
