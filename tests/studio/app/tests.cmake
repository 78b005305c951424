# The studio's controller, startup, new applications (templates, Get Started),
# updates, the application node's page and options and deployments, a random
# walk over the studio with the pointer and the keys: rules
# in-process, and the studio program run headless, driven under a private X
# server, and installed with cmake into a prefix of the test's own.
include(${MORVANE_ROOT}/tests/studio/support/studio.cmake)
include(${MORVANE_ROOT}/tests/studio/support/forms.cmake)
add_dependencies(${test_target} mrv_deploy mrv_default_handheld)
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tests)
# The random walk asks for the studio's clipboard from a connection of its own.
target_link_libraries(${test_target} PRIVATE PkgConfig::X11)
target_compile_definitions(${test_target} PRIVATE MORVANE_CMAKE="${CMAKE_COMMAND}"
                           MORVANE_BUILD_DIR="${CMAKE_BINARY_DIR}" STUDIO_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}")
