# The data-access tests reach databases through unixODBC with a driver list
# of their own (the machine's may name drivers that are not installed).
find_file(MORVANE_SQLITE_ODBC libsqlite3odbc.so PATHS /usr/lib/x86_64-linux-gnu/odbc /usr/lib/odbc /usr/lib64 NO_DEFAULT_PATH)
find_file(MORVANE_PSQL_ODBC psqlodbcw.so PATHS /usr/lib/x86_64-linux-gnu/odbc /usr/lib/odbc /usr/lib64 NO_DEFAULT_PATH)
find_file(MORVANE_MARIADB_ODBC libmaodbc.so PATHS /usr/lib/x86_64-linux-gnu/odbc /usr/lib/odbc /usr/lib64 NO_DEFAULT_PATH)
set(_ado_odbc ${CMAKE_BINARY_DIR}/tests/ado-odbc)
configure_file(${dir}/odbcinst.ini.in ${_ado_odbc}/odbcinst.ini @ONLY)
file(WRITE ${_ado_odbc}/odbc.ini "")
list(APPEND test_extra_env "ODBCSYSINI=${_ado_odbc}" "ODBCINI=${_ado_odbc}/odbc.ini")
# Applications run by the loader program in child processes of these tests.
add_dependencies(${test_target} morvane)
target_compile_definitions(${test_target} PRIVATE MORVANE_LOADER="$<TARGET_FILE:morvane>")
