# The library panel, its search and the SOAP module generator are the
# studio's; the type library is read in its tree form by the hive tool's reader.
target_link_libraries(bench_studiolib PRIVATE mrv_studio morvane_expatw)
target_sources(bench_studiolib PRIVATE ${MORVANE_ROOT}/tools/hivebuild/HiveBuild.cpp)
target_include_directories(bench_studiolib PRIVATE ${MORVANE_ROOT}/tools/hivebuild)
target_compile_definitions(bench_studiolib PRIVATE MORVANE_ROOT_DIR="${MORVANE_ROOT}")
