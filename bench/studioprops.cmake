# The property sheet benchmark: the studio's library, the type library read
# in its tree form as the studio reads it.
target_link_libraries(bench_${name} PRIVATE mrv_studio morvane_expatw)
target_sources(bench_${name} PRIVATE ${MORVANE_ROOT}/tools/hivebuild/HiveBuild.cpp)
target_include_directories(bench_${name} PRIVATE ${MORVANE_ROOT}/tools/hivebuild)
target_compile_definitions(bench_${name} PRIVATE MORVANE_ROOT_DIR="${MORVANE_ROOT}")
