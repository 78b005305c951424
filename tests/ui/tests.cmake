# The X11 clipboard test talks to the server as another program would.
target_link_libraries(${test_target} PRIVATE PkgConfig::X11)
# The loss of the X connection is tried on the morvane program running
# application documents (the socket tests' process helpers start it).
add_dependencies(${test_target} morvane)
target_sources(${test_target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../comm/AppRun.cpp)
target_include_directories(${test_target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../comm)
target_compile_definitions(${test_target} PRIVATE MORVANE_LOADER="$<TARGET_FILE:morvane>"
                           COMM_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}/../comm")
