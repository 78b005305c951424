# The studio's run and debug session: its state machine in-process, and the
# studio program debugging applications the real compiler builds, or asked
# for a session by an application started for debugging.
include(${MORVANE_ROOT}/tests/studio/support/studio.cmake)
# The studio program under a private X server, building with the runtime
# library and loaders of the build's install folder.
add_dependencies(${test_target} mrv_deploy)
# The simulated device's remote API and its launch library, from the build.
add_dependencies(${test_target} rapi rapilaunch_ce)
# The studio program and the launcher find the device's library as a user's
# studio started from the build tree does: in the build's install folder.
target_compile_definitions(${test_target} PRIVATE MORVANE_DEPLOY_BIN="${CMAKE_BINARY_DIR}/home/bin")
