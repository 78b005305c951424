# The studio program run as users run it: headless, with folders of its own.
# Its debug-session server listens on the fixed port 50000, hence the lock.
add_dependencies(${test_target} morvane-studio morvane)
target_sources(${test_target} PRIVATE ${MORVANE_ROOT}/tests/debug/Child.cpp)
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tests/debug)
target_compile_definitions(${test_target} PRIVATE MORVANE_STUDIO="$<TARGET_FILE:morvane-studio>"
                           MORVANE_LOADER="$<TARGET_FILE:morvane>"
                           MORVANE_ROOT_DIR="${MORVANE_ROOT}")
set(test_extra_properties RESOURCE_LOCK morvane_debug_port_50000)
# The X11 runs use the private X server of the window tests.
target_sources(${test_target} PRIVATE ${MORVANE_ROOT}/tests/ui/XServer.cpp)
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tests/ui)
# The node handlers run in-process over documents in the repository, with the
# type library in its tree form, as the studio reads it.
target_link_libraries(${test_target} PRIVATE mrv_studio morvane_expatw)
target_sources(${test_target} PRIVATE ${MORVANE_ROOT}/tools/hivebuild/HiveBuild.cpp)
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tools/hivebuild)
# The installed studio: the studio's part of this build installed with cmake
# into a prefix of the test's own.
target_compile_definitions(${test_target} PRIVATE MORVANE_CMAKE="${CMAKE_COMMAND}"
                           MORVANE_BUILD_DIR="${CMAKE_BINARY_DIR}")
