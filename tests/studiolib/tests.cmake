# The studio's library panel and SOAP client wizard: in-process over the
# studio's sources, and applications run by the morvane program against the
# SOAP test service of tests/http (Python's standard library only).
add_dependencies(${test_target} morvane)
target_link_libraries(${test_target} PRIVATE mrv_studio morvane_expatw)
target_sources(${test_target} PRIVATE ${MORVANE_ROOT}/tools/hivebuild/HiveBuild.cpp
               ${CMAKE_CURRENT_LIST_DIR}/../comm/AppRun.cpp)
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tools/hivebuild ${CMAKE_CURRENT_LIST_DIR}/../comm
                           ${CMAKE_CURRENT_LIST_DIR}/../types)
target_compile_definitions(${test_target} PRIVATE MORVANE_LOADER="$<TARGET_FILE:morvane>"
                           COMM_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}/../http"
                           STUDIOLIB_DIR="${CMAKE_CURRENT_LIST_DIR}")
# examples/soapwizard finished in morvane-studio under a private X server,
# then run by morvane against the example's service. The studio's
# debug-session server listens on the fixed port 50000, hence the lock shared
# with the other studio tests.
add_dependencies(${test_target} morvane-studio)
target_sources(${test_target} PRIVATE ${MORVANE_ROOT}/tests/ui/XServer.cpp ${MORVANE_ROOT}/tests/debug/Child.cpp)
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tests/ui ${MORVANE_ROOT}/tests/debug
                           ${MORVANE_ROOT}/tests/studio)
target_compile_definitions(${test_target} PRIVATE MORVANE_STUDIO="$<TARGET_FILE:morvane-studio>"
                           STUDIO_IMAGES="$<TARGET_FILE_DIR:morvane-studio>/images")
set(test_extra_properties RESOURCE_LOCK morvane_debug_port_50000)
