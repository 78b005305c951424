# The project tree's node handlers in-process over documents in the
# repository, and nodes inserted in the studio program as a user inserts them.
include(${MORVANE_ROOT}/tests/studio/support/studio.cmake)
