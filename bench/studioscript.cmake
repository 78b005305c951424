# The script node, the walker and the completion requests are the studio's;
# the type library is read in its tree form by the hive tool's reader.
target_link_libraries(bench_studioscript PRIVATE mrv_studio morvane_expatw)
target_sources(bench_studioscript PRIVATE ${MORVANE_ROOT}/tools/hivebuild/HiveBuild.cpp)
target_include_directories(bench_studioscript PRIVATE ${MORVANE_ROOT}/tools/hivebuild)
target_compile_definitions(bench_studioscript PRIVATE MORVANE_ROOT_DIR="${MORVANE_ROOT}")
