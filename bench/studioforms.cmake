# The size rules and the designer are the studio's; the type library is read
# in its tree form, as the studio reads it, and the studio's own document from
# its source (the design page is opened as the designer's tests open it).
target_link_libraries(bench_studioforms PRIVATE mrv_studio morvane_expatw)
target_sources(bench_studioforms PRIVATE ${MORVANE_ROOT}/tools/hivebuild/HiveBuild.cpp)
target_include_directories(bench_studioforms PRIVATE ${MORVANE_ROOT}/tools/hivebuild ${MORVANE_ROOT}/tests/studio/forms)
target_compile_definitions(bench_studioforms PRIVATE MORVANE_ROOT_DIR="${MORVANE_ROOT}")
