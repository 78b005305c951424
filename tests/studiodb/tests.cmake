# The database designer of the studio, in-process and as users run it. The
# data-access fixtures (driver list, throw-away servers) are tests/ado's.
target_link_libraries(${test_target} PRIVATE mrv_studio morvane_expatw)
target_sources(${test_target} PRIVATE ${MORVANE_ROOT}/tools/hivebuild/HiveBuild.cpp
               ${MORVANE_ROOT}/tests/ado/PgServer.cpp ${MORVANE_ROOT}/tests/ado/MyServer.cpp
               ${MORVANE_ROOT}/tests/ado/ServerProcess.cpp)
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tools/hivebuild ${MORVANE_ROOT}/tests/ado)
set(_studiodb_dir ${dir})
set(dir ${MORVANE_ROOT}/tests/ado)
include(${dir}/tests.cmake)
set(dir ${_studiodb_dir})
target_compile_definitions(${test_target} PRIVATE MORVANE_ROOT_DIR="${MORVANE_ROOT}")
# The studio program driven under a private X server with xdotool, clicking
# by the names of the element rectangle file.
target_sources(${test_target} PRIVATE ${MORVANE_ROOT}/tests/ui/XServer.cpp ${MORVANE_ROOT}/tests/debug/Child.cpp)
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tests/ui ${MORVANE_ROOT}/tests/debug)
add_dependencies(${test_target} morvane-studio)
target_compile_definitions(${test_target} PRIVATE MORVANE_STUDIO="$<TARGET_FILE:morvane-studio>")
# The studio's debug-session server listens on the fixed port 50000.
set(test_extra_properties RESOURCE_LOCK morvane_debug_port_50000)
# The studio tests' shared home and user session (tests/studio).
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tests/studio)
