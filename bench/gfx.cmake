# The drawing benchmarks compare the layer with cairo and pango called directly.
target_link_libraries(bench_${name} PRIVATE PkgConfig::CAIRO PkgConfig::PANGO)
target_compile_definitions(bench_${name} PRIVATE MORVANE_TEST_DATA="${MORVANE_ROOT}/tests")
