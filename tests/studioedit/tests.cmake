# The studio's editing model, in-process: the history, the node actions and
# the insertion and deletion of nodes over documents in the repository. The
# type library is read in its tree form, as the studio reads it.
target_link_libraries(${test_target} PRIVATE mrv_studio morvane_expatw)
target_sources(${test_target} PRIVATE ${MORVANE_ROOT}/tools/hivebuild/HiveBuild.cpp)
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tools/hivebuild)
# The menus: in-process on the forms tests' headless fixture, and under a
# private X server with the studio program driven with xdotool
# (its debug-session server listens on the fixed port 50000, hence the lock).
add_dependencies(${test_target} morvane-studio)
target_sources(${test_target} PRIVATE ${MORVANE_ROOT}/tests/debug/Child.cpp ${MORVANE_ROOT}/tests/ui/XServer.cpp
                                      ${MORVANE_ROOT}/tests/forms/FormFixture.cpp)
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tests/debug ${MORVANE_ROOT}/tests/ui
                                                  ${MORVANE_ROOT}/tests/db ${MORVANE_ROOT}/tests/forms)
add_dependencies(${test_target} morvane)
target_compile_definitions(${test_target} PRIVATE MORVANE_STUDIO="$<TARGET_FILE:morvane-studio>" MORVANE_LOADER="$<TARGET_FILE:morvane>"
                           MORVANE_ROOT_DIR="${MORVANE_ROOT}")
set(test_extra_properties RESOURCE_LOCK morvane_debug_port_50000)
# The studio tests' shared home and user session (tests/studio).
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tests/studio)
