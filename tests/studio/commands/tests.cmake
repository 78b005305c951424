# The studio's editing model, in-process: the history, the node actions and
# the insertion and deletion of nodes over documents in the repository. The
# menus: in-process on the forms tests' headless fixture, and under a private
# X server with the studio program driven with xdotool.
include(${MORVANE_ROOT}/tests/studio/support/studio.cmake)
target_sources(${test_target} PRIVATE ${MORVANE_ROOT}/tests/forms/FormFixture.cpp)
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tests/db ${MORVANE_ROOT}/tests/forms)
