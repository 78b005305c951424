# The form designer: its settings and stub texts in-process, and the studio
# program driven under a private X server with xdotool.
target_link_libraries(${test_target} PRIVATE mrv_studio morvane_expatw PkgConfig::X11)
target_sources(${test_target} PRIVATE ${MORVANE_ROOT}/tools/hivebuild/HiveBuild.cpp
                                      ${MORVANE_ROOT}/tests/forms/FormFixture.cpp
                                      ${MORVANE_ROOT}/tests/ui/XServer.cpp
                                      ${MORVANE_ROOT}/tests/debug/Child.cpp)
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tools/hivebuild ${MORVANE_ROOT}/tests/forms
                                                  ${MORVANE_ROOT}/tests/ui ${MORVANE_ROOT}/tests/debug)
add_dependencies(${test_target} morvane-studio morvane dnd_probe)
target_compile_definitions(${test_target} PRIVATE MORVANE_STUDIO="$<TARGET_FILE:morvane-studio>"
                           MORVANE_LOADER="$<TARGET_FILE:morvane>" MORVANE_ROOT_DIR="${MORVANE_ROOT}"
                           DND_PROBE="$<TARGET_FILE:dnd_probe>" MORVANE_BUILD_HOME="${CMAKE_BINARY_DIR}/home")
# The studio's debug-session server listens on the fixed port 50000.
set(test_extra_properties RESOURCE_LOCK morvane_debug_port_50000)
# The studio tests' shared home and user session (tests/studio).
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tests/studio)
