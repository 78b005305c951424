# The loader program runs the example application in child processes.
add_dependencies(${test_target} morvane)
target_compile_definitions(${test_target} PRIVATE MORVANE_LOADER="$<TARGET_FILE:morvane>"
                           MORVANE_EXAMPLES="${MORVANE_ROOT}/examples")
# The element tests read their type library with the build-time hive tool's reader.
target_sources(${test_target} PRIVATE ${MORVANE_ROOT}/tools/hivebuild/HiveBuild.cpp)
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tools/hivebuild)
target_link_libraries(${test_target} PRIVATE morvane_expatw)
