# The debug sessions run the morvane program under two stand-ins for the
# studio: a Python program over reliable UDP on port 50000 (the fixed port of
# the debugger link, hence the lock) and this program with a queue of its own.
# Children start through the socket tests' launcher.
add_dependencies(${test_target} morvane)
target_sources(${test_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/comm/AppRun.cpp)
target_include_directories(${test_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/comm)
target_compile_definitions(${test_target} PRIVATE MORVANE_LOADER="$<TARGET_FILE:morvane>"
                           DEBUG_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}" COMM_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}")
set(test_extra_properties RESOURCE_LOCK morvane_debug_port_50000)
# The stand-ins' value codec checks itself against the byte layouts the value
# form is described with.
add_test(NAME DebugClient.ValueFormMatchesItsDescription
         COMMAND /usr/bin/python3 ${MORVANE_ROOT}/tools/debugclient/valueform.py)
