# The emulator benchmarks start their own X server with the tests' helper.
target_sources(bench_emulator PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui/XServer.cpp)
target_include_directories(bench_emulator PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui)
