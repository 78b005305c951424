# The native calls run against the test library's functions, built here too.
add_library(bench_nativecalls SHARED ${MORVANE_ROOT}/tests/native/nativecalls.c)
target_compile_definitions(bench_${name} PRIVATE BENCH_NATIVE_LIB="$<TARGET_FILE:bench_nativecalls>")
add_dependencies(bench_${name} bench_nativecalls)
target_sources(bench_${name} PRIVATE ${MORVANE_ROOT}/tools/hivebuild/HiveBuild.cpp)
target_include_directories(bench_${name} PRIVATE ${MORVANE_ROOT}/tools/hivebuild)
target_link_libraries(bench_${name} PRIVATE morvane_expatw)
