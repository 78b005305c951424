# The database designer is the studio's; the type library is read in its
# tree form by the build-time hive tool's reader.
target_link_libraries(bench_studiodb PRIVATE mrv_studio morvane_expatw)
target_sources(bench_studiodb PRIVATE ${MORVANE_ROOT}/tools/hivebuild/HiveBuild.cpp)
target_include_directories(bench_studiodb PRIVATE ${MORVANE_ROOT}/tools/hivebuild)
target_compile_definitions(bench_studiodb PRIVATE MORVANE_ROOT_DIR="${MORVANE_ROOT}")
