#!/bin/sh
# Runs a test program with a runtime folder of its own, so that the named
# objects application processes share (the running-application table, the
# message queues) never meet those of tests running at the same time.
dir=$(mktemp -d /tmp/mrv-run-XXXXXX) || exit 1
XDG_RUNTIME_DIR=$dir "$@"
code=$?
rm -rf "$dir"
exit $code
