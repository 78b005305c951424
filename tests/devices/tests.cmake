# The device tests run applications with the morvane program against peers
# on pseudo-terminals (socat) and read printed PDF files back with poppler's
# tools. The program launcher of the socket tests is shared.
add_dependencies(${test_target} morvane)
target_sources(${test_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/comm/AppRun.cpp)
target_include_directories(${test_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/comm)
target_compile_definitions(${test_target} PRIVATE MORVANE_LOADER="$<TARGET_FILE:morvane>"
                           COMM_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}")
# The scanner library stand-in, found as "itcscan.dll" through the test
# program's run path, and by the applications the tests start through
# LD_LIBRARY_PATH (ITCSCAN_DIR).
add_library(itcscan SHARED ${CMAKE_CURRENT_LIST_DIR}/itcscan.c)
target_include_directories(itcscan PRIVATE ${CMAKE_SOURCE_DIR}/runtime)
set_target_properties(itcscan PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/itcscan)
add_dependencies(${test_target} itcscan)
set_target_properties(${test_target} PROPERTIES BUILD_RPATH ${CMAKE_CURRENT_BINARY_DIR}/itcscan)
target_link_options(${test_target} PRIVATE -Wl,--enable-new-dtags)
target_compile_definitions(${test_target} PRIVATE ITCSCAN_DIR="${CMAKE_CURRENT_BINARY_DIR}/itcscan")
if(MORVANE_ASAN)
  set(test_extra_env "LD_LIBRARY_PATH=${CMAKE_CURRENT_BINARY_DIR}/itcscan")
endif()
# The on-screen keyboard under X: a program that runs an application as the
# morvane program does and opens a form whose fields take the focus and
# report what reaches them; the test drives it with xdotool on an Xvfb
# screen (tests/ui's XServer).
add_executable(sip_probe ${CMAKE_CURRENT_LIST_DIR}/probe/sip_probe.cpp)
target_link_libraries(sip_probe PRIVATE mrv_runtime)
add_dependencies(${test_target} sip_probe)
target_sources(${test_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui/XServer.cpp)
target_include_directories(${test_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui)
target_compile_definitions(${test_target} PRIVATE SIP_PROBE="$<TARGET_FILE:sip_probe>")
