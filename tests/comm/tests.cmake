# The socket tests run applications with the morvane program, against a
# foreign peer written in Python (the Debian interpreter, which has the
# reliable-UDP module). Listeners of the applications stay on loopback.
add_dependencies(${test_target} morvane)
target_compile_definitions(${test_target} PRIVATE MORVANE_LOADER="$<TARGET_FILE:morvane>"
                           COMM_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}")
set(test_extra_env "MORVANE_SOCKET_LISTEN_ADDRESS=127.0.0.1")
