# The type tests also exercise the build-time hive tool's library.
target_sources(${test_target} PRIVATE ${MORVANE_ROOT}/tools/hivebuild/HiveBuild.cpp)
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tools/hivebuild)
target_link_libraries(${test_target} PRIVATE morvane_expatw)
# Application documents run in the morvane program (compiled_read_app_test.cpp).
target_sources(${test_target} PRIVATE ${MORVANE_ROOT}/tests/global/ScriptRun.cpp)
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tests/global)
add_dependencies(${test_target} morvane)
target_compile_definitions(${test_target} PRIVATE MORVANE_LOADER="$<TARGET_FILE:morvane>")
