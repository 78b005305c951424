# The application node's page and options, and deployments: their rules
# in-process, and the studio program driven under a private X server.
target_link_libraries(${test_target} PRIVATE mrv_studio morvane_expatw)
target_sources(${test_target} PRIVATE ${MORVANE_ROOT}/tools/hivebuild/HiveBuild.cpp
               ${MORVANE_ROOT}/tests/ui/XServer.cpp ${MORVANE_ROOT}/tests/debug/Child.cpp)
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tools/hivebuild ${MORVANE_ROOT}/tests/studiodb ${MORVANE_ROOT}/tests/studio
                           ${MORVANE_ROOT}/tests/ui ${MORVANE_ROOT}/tests/debug ${MORVANE_ROOT}/tests)
add_dependencies(${test_target} morvane-studio morvane mrv_deploy)
target_compile_definitions(${test_target} PRIVATE MORVANE_ROOT_DIR="${MORVANE_ROOT}"
                           MORVANE_STUDIO="$<TARGET_FILE:morvane-studio>" MORVANE_LOADER="$<TARGET_FILE:morvane>"
                           MORVANE_BUILD_HOME="${CMAKE_BINARY_DIR}/home")
# The studio's debug-session server listens on the fixed port 50000.
set(test_extra_properties RESOURCE_LOCK morvane_debug_port_50000)
