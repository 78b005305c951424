# The round-trip table: one form per database, typed into on a private X
# server, against an SQLite file and throw-away PostgreSQL and MariaDB servers
# (the data-access tests' servers, reached through unixODBC with their driver
# list).
target_sources(${test_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/ado/PgServer.cpp
                                      ${CMAKE_SOURCE_DIR}/tests/ado/MyServer.cpp
                                      ${CMAKE_SOURCE_DIR}/tests/ado/ServerProcess.cpp
                                      ${CMAKE_SOURCE_DIR}/tests/ui/XServer.cpp)
target_include_directories(${test_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/ado ${CMAKE_SOURCE_DIR}/tests/ui)
add_dependencies(${test_target} morvane)
target_compile_definitions(${test_target} PRIVATE MORVANE_LOADER="$<TARGET_FILE:morvane>")
find_file(MORVANE_SQLITE_ODBC libsqlite3odbc.so PATHS /usr/lib/x86_64-linux-gnu/odbc /usr/lib/odbc /usr/lib64 NO_DEFAULT_PATH)
find_file(MORVANE_PSQL_ODBC psqlodbcw.so PATHS /usr/lib/x86_64-linux-gnu/odbc /usr/lib/odbc /usr/lib64 NO_DEFAULT_PATH)
find_file(MORVANE_MARIADB_ODBC libmaodbc.so PATHS /usr/lib/x86_64-linux-gnu/odbc /usr/lib/odbc /usr/lib64 NO_DEFAULT_PATH)
set(_rt_odbc ${CMAKE_BINARY_DIR}/tests/roundtrip-odbc)
configure_file(${CMAKE_SOURCE_DIR}/tests/ado/odbcinst.ini.in ${_rt_odbc}/odbcinst.ini @ONLY)
file(WRITE ${_rt_odbc}/odbc.ini "")
list(APPEND test_extra_env "ODBCSYSINI=${_rt_odbc}" "ODBCINI=${_rt_odbc}/odbc.ini")
# A whole table of one database runs in one test; the three run side by side.
# The limit holds the application's three runs at their longest (280 + 800 +
# 280 s); at a load of 20 the test takes 230 to 275 s.
set(test_extra_properties TIMEOUT 1500)
