# The studio's panels, dialogs and new applications: in-process over the
# forms tests' headless fixture with the script engine and the type library
# in its tree form; the studio program under a private X server.
target_sources(${test_target} PRIVATE ${MORVANE_ROOT}/tests/forms/FormFixture.cpp
                                      ${MORVANE_ROOT}/tests/ui/XServer.cpp
                                      ${MORVANE_ROOT}/tests/debug/Child.cpp
                                      ${MORVANE_ROOT}/tools/hivebuild/HiveBuild.cpp)
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tests/forms ${MORVANE_ROOT}/tests/ui
                           ${MORVANE_ROOT}/tests/debug ${MORVANE_ROOT}/tools/hivebuild
                           ${MORVANE_ROOT}/tests/studioedit)
target_link_libraries(${test_target} PRIVATE mrv_studio morvane_expatw mrv_platform_codeedit)
add_dependencies(${test_target} morvane-studio morvane)
target_compile_definitions(${test_target} PRIVATE MORVANE_STUDIO="$<TARGET_FILE:morvane-studio>"
                           MORVANE_LOADER="$<TARGET_FILE:morvane>" MORVANE_ROOT_DIR="${MORVANE_ROOT}")
# The data-link chooser lists the data sources of a unixODBC set-up of its
# own: one SQLite source over a database file the test makes.
find_file(MORVANE_SQLITE_ODBC libsqlite3odbc.so PATHS /usr/lib/x86_64-linux-gnu/odbc /usr/lib/odbc /usr/lib64 NO_DEFAULT_PATH)
set(_studio52_odbc ${CMAKE_BINARY_DIR}/tests/studio52-odbc)
file(WRITE ${_studio52_odbc}/odbcinst.ini "[SQLite3]\nDescription=SQLite 3\nDriver=${MORVANE_SQLITE_ODBC}\n")
file(WRITE ${_studio52_odbc}/odbc.ini
     "[orders]\nDriver=SQLite3\nDescription=Order book\nDatabase=${_studio52_odbc}/orders.db\n")
list(APPEND test_extra_env "ODBCSYSINI=${_studio52_odbc}" "ODBCINI=${_studio52_odbc}/odbc.ini")
target_compile_definitions(${test_target} PRIVATE MORVANE_STUDIO52_ODBC="${_studio52_odbc}")
# The wizard reads the interfaces of the type-information tests' plug-in class.
add_dependencies(${test_target} typelibplugin)
target_compile_definitions(${test_target} PRIVATE TYPELIB_PLUGIN="$<TARGET_FILE:typelibplugin>")
target_compile_definitions(${test_target} PRIVATE STUDIO52_DIR="${CMAKE_CURRENT_LIST_DIR}")
# The studio program's debug-session server listens on the fixed port 50000.
set(test_extra_properties RESOURCE_LOCK morvane_debug_port_50000)
# The build's install folder, with the default handheld's definition and pictures.
add_dependencies(${test_target} mrv_default_handheld)
target_compile_definitions(${test_target} PRIVATE MORVANE_BUILD_HOME="${CMAKE_BINARY_DIR}/home")
# The studio tests' shared home and user session (tests/studio).
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tests/studio)
