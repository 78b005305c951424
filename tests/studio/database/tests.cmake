# The database designer of the studio, in-process and as users run it (the
# studio program driven under a private X server with xdotool, clicking by the
# names of the element rectangle file). The data-access fixtures (driver
# list, throw-away servers) are tests/ado's.
include(${MORVANE_ROOT}/tests/studio/support/studio.cmake)
target_sources(${test_target} PRIVATE ${MORVANE_ROOT}/tests/ado/PgServer.cpp ${MORVANE_ROOT}/tests/ado/MyServer.cpp
               ${MORVANE_ROOT}/tests/ado/ServerProcess.cpp)
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tests/ado)
set(_studio_database_dir ${dir})
set(dir ${MORVANE_ROOT}/tests/ado)
include(${dir}/tests.cmake)
set(dir ${_studio_database_dir})
