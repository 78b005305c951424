# The HTTP and SOAP tests run applications with the morvane program against
# Python peers on loopback (http.server, and a SOAP service written with the
# standard library only). They share the socket tests' process helpers.
add_dependencies(${test_target} morvane)
target_sources(${test_target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../comm/AppRun.cpp)
target_include_directories(${test_target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../comm)
target_compile_definitions(${test_target} PRIVATE MORVANE_LOADER="$<TARGET_FILE:morvane>"
                           COMM_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}")
