# The type tests also exercise the build-time hive tool's library.
target_sources(${test_target} PRIVATE ${MORVANE_ROOT}/tools/hivebuild/HiveBuild.cpp)
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tools/hivebuild)
target_link_libraries(${test_target} PRIVATE morvane_expatw)
