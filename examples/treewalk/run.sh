#!/bin/sh
# Runs the tree walk twice on the fixture tree with a registry of its own:
# the report (written by the application and printed) must equal
# expected.txt, and the second run must see what the first one left.
set -e
morvane=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MORVANE_REGISTRY_USER="$work/user.reg"
cd "$work"
"$morvane" "_file=$here/treewalk.xml" "dir=$here/fixture" "report=$work/out/report.txt" </dev/null | tr -d '\r' > first.txt
diff first.txt "$here/expected.txt"
diff "$work/out/report.txt" "$here/expected.txt"
"$morvane" "_file=$here/treewalk.xml" "dir=$here/fixture/" "report=$work/out/report.txt" </dev/null | tr -d '\r' > second.txt
sed 's/^first run$/last run saw 8 entries/' "$here/expected.txt" | diff second.txt -
echo "tree walk example passed"
