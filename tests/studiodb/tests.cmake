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
