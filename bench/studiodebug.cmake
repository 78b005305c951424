# The debugger client over a real debugged application: the loader program
# runs it; the child-process helpers are the debug tests', which start
# children through the socket tests' launcher.
target_link_libraries(bench_${name} PRIVATE mrv_studio morvane_expatw)
target_sources(bench_${name} PRIVATE ${MORVANE_ROOT}/tests/debug/Child.cpp ${MORVANE_ROOT}/tests/comm/AppRun.cpp)
target_include_directories(bench_${name} PRIVATE ${MORVANE_ROOT}/tests/debug ${MORVANE_ROOT}/tests/comm)
add_dependencies(bench_${name} morvane)
target_compile_definitions(bench_${name} PRIVATE MORVANE_LOADER="$<TARGET_FILE:morvane>"
                           COMM_TEST_DIR="${MORVANE_ROOT}/tests/comm")
