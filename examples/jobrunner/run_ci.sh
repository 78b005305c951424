#!/bin/sh
# Runs the job runner as a user would: a first instance reading commands from
# a pipe, a second instance whose lines (a job writing a result, the copy of
# that result, "shutdown") reach the first through postIPC.
set -e
morvane=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../x11run.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkfifo "$work/input"
"$morvane" "_file=$here/jobrunner.xml" < "$work/input" > "$work/first.log" 2>&1 &
first=$!
exec 3> "$work/input"
echo "echo first job" >&3
wait_until 120 grep -q "job runner ready" "$work/first.log" || { echo "the first instance never became ready" >&2; cat "$work/first.log" >&2; exit 1; }
printf '%s\n' "/usr/bin/python3 -c open('$work/result.txt','w').write('42')" \
    "collect $work/result.txt $work/results/result.txt" shutdown |
    "$morvane" "_file=$here/jobrunner.xml" > "$work/second.log" 2>&1
wait $first
exec 3>&-
cat "$work/first.log" "$work/second.log"
grep -q "forwarding to $first" "$work/second.log"
grep -q "job 'echo first job' ended with 0" "$work/first.log"
grep -q "^first job" "$work/first.log"
grep -q "collected 'collect" "$work/first.log"
grep -q "job runner done" "$work/first.log"
cmp -s "$work/result.txt" "$work/results/result.txt"
echo "job runner example passed"
