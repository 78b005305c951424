# The repaint benchmark starts its own X server with the tests' helper.
target_sources(bench_winsys PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui/XServer.cpp)
target_include_directories(bench_winsys PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui)
