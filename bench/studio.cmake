# The studio's controller over the type library's tree form, with the
# headless window system for its project tree.
target_link_libraries(bench_studio PRIVATE mrv_studio morvane_expatw)
target_sources(bench_studio PRIVATE ${MORVANE_ROOT}/tools/hivebuild/HiveBuild.cpp)
target_include_directories(bench_studio PRIVATE ${MORVANE_ROOT}/tools/hivebuild)
target_compile_definitions(bench_studio PRIVATE MORVANE_ROOT_DIR="${MORVANE_ROOT}")
