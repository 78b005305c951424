# The first-frame benchmarks start their own X server with the tests' helper;
# the repaint baseline calls cairo directly.
target_sources(bench_forms PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui/XServer.cpp)
target_include_directories(bench_forms PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui)
target_link_libraries(bench_forms PRIVATE PkgConfig::CAIRO)
