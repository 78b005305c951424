# The studio's shared dialogs and pickers on the forms tests' headless fixture.
include(${MORVANE_ROOT}/tests/studio/support/studio.cmake)
include(${MORVANE_ROOT}/tests/studio/support/forms.cmake)
# The data-link chooser lists the data sources of a unixODBC set-up of its
# own: one SQLite source over a database file the test makes.
# The database wizard's server page lists the databases of a throw-away
# MariaDB (tests/ado's), reached under the driver name MySQL links give.
find_file(MORVANE_SQLITE_ODBC libsqlite3odbc.so PATHS /usr/lib/x86_64-linux-gnu/odbc /usr/lib/odbc /usr/lib64 NO_DEFAULT_PATH)
find_file(MORVANE_MARIADB_ODBC libmaodbc.so PATHS /usr/lib/x86_64-linux-gnu/odbc /usr/lib/odbc /usr/lib64 NO_DEFAULT_PATH)
set(_studio_dialogs_odbc ${CMAKE_BINARY_DIR}/tests/studio-dialogs-odbc)
file(WRITE ${_studio_dialogs_odbc}/odbcinst.ini "[SQLite3]\nDescription=SQLite 3\nDriver=${MORVANE_SQLITE_ODBC}\n"
     "[MySQL ODBC 3.51 Driver]\nDescription=MariaDB\nDriver=${MORVANE_MARIADB_ODBC}\n")
target_sources(${test_target} PRIVATE ${MORVANE_ROOT}/tests/ado/MyServer.cpp ${MORVANE_ROOT}/tests/ado/ServerProcess.cpp)
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tests/ado)
file(WRITE ${_studio_dialogs_odbc}/odbc.ini
     "[orders]\nDriver=SQLite3\nDescription=Order book\nDatabase=${_studio_dialogs_odbc}/orders.db\n")
list(APPEND test_extra_env "ODBCSYSINI=${_studio_dialogs_odbc}" "ODBCINI=${_studio_dialogs_odbc}/odbc.ini")
target_compile_definitions(${test_target} PRIVATE MORVANE_STUDIO_ODBC="${_studio_dialogs_odbc}")
# The wizard reads the interfaces of the type-information tests' plug-in class.
add_dependencies(${test_target} typelibplugin)
target_compile_definitions(${test_target} PRIVATE TYPELIB_PLUGIN="$<TARGET_FILE:typelibplugin>")
