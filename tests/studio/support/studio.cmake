# What every studio test program shares (each tests/studio/<folder>/tests.cmake
# includes this first): the studio linked in-process with the type library
# read in its tree form, the studio and morvane programs run in child
# processes under a private X server, and the shared fixtures of this folder.
# The studio's debug-session server listens on the fixed port 50000, hence the
# lock every studio test program holds.
# The studio whole: its node handlers register themselves while static
# objects are initialised, as in the program.
target_link_libraries(${test_target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,mrv_studio>" morvane_expatw)
target_sources(${test_target} PRIVATE ${MORVANE_ROOT}/tools/hivebuild/HiveBuild.cpp
               ${MORVANE_ROOT}/tests/ui/XServer.cpp ${MORVANE_ROOT}/tests/debug/Child.cpp)
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tools/hivebuild ${MORVANE_ROOT}/tests/ui
                           ${MORVANE_ROOT}/tests/debug ${MORVANE_ROOT}/tests/comm ${CMAKE_CURRENT_LIST_DIR})
# Children start through the socket tests' launcher; a folder whose tests run
# peers of another folder names it in studio_peer_dir before including this.
if(NOT DEFINED studio_peer_dir)
  set(studio_peer_dir ${MORVANE_ROOT}/tests/comm)
endif()
target_sources(${test_target} PRIVATE ${MORVANE_ROOT}/tests/comm/AppRun.cpp)
target_compile_definitions(${test_target} PRIVATE COMM_TEST_DIR="${studio_peer_dir}")
unset(studio_peer_dir)
add_dependencies(${test_target} morvane-studio morvane)
target_compile_definitions(${test_target} PRIVATE MORVANE_STUDIO="$<TARGET_FILE:morvane-studio>"
                           MORVANE_LOADER="$<TARGET_FILE:morvane>" MORVANE_ROOT_DIR="${MORVANE_ROOT}"
                           MORVANE_BUILD_HOME="${CMAKE_BINARY_DIR}/home")
set(test_extra_properties RESOURCE_LOCK morvane_debug_port_50000)
