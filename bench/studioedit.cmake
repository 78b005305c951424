# The studio's editing model is the studio's library; the type library is
# read in its tree form by the build-time hive tool's reader.
target_link_libraries(bench_studioedit PRIVATE mrv_studio morvane_expatw)
target_sources(bench_studioedit PRIVATE ${MORVANE_ROOT}/tools/hivebuild/HiveBuild.cpp)
target_include_directories(bench_studioedit PRIVATE ${MORVANE_ROOT}/tools/hivebuild)
target_compile_definitions(bench_studioedit PRIVATE MORVANE_ROOT_DIR="${MORVANE_ROOT}")

# The menus stand on the form framework of the headless display.
target_include_directories(bench_studioedit PRIVATE ${MORVANE_ROOT}/bench)
