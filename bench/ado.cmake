# The ADO benchmark runs against a throw-away PostgreSQL cluster (the tests'
# fixture) and compares with plain ODBC loops.
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_ODBC REQUIRED IMPORTED_TARGET odbc)
target_sources(bench_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/ado/PgServer.cpp ${CMAKE_SOURCE_DIR}/tests/ado/ServerProcess.cpp)
target_include_directories(bench_${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/ado)
target_link_libraries(bench_${name} PRIVATE PkgConfig::BENCH_ODBC)
