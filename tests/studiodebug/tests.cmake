# The studio's run and debug session: its state machine in-process, and the
# studio program debugging applications the real compiler builds.
target_link_libraries(${test_target} PRIVATE mrv_studio morvane_expatw)
# The studio program under a private X server, building with the runtime
# library and loaders of the build's install folder.
target_sources(${test_target} PRIVATE ${MORVANE_ROOT}/tests/debug/Child.cpp ${MORVANE_ROOT}/tests/ui/XServer.cpp)
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tests/debug ${MORVANE_ROOT}/tests/ui)
add_dependencies(${test_target} morvane-studio morvane mrv_deploy)
target_compile_definitions(${test_target} PRIVATE MORVANE_STUDIO="$<TARGET_FILE:morvane-studio>"
                           MORVANE_ROOT_DIR="${MORVANE_ROOT}" MORVANE_BUILD_HOME="${CMAKE_BINARY_DIR}/home")
# Its debug-session server listens on the fixed port 50000.
set(test_extra_properties RESOURCE_LOCK morvane_debug_port_50000)
# The studio tests' shared home and user session (tests/studio).
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tests/studio)
