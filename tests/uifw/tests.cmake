# The loader program runs the example application in child processes.
add_dependencies(${test_target} morvane)
target_compile_definitions(${test_target} PRIVATE MORVANE_LOADER="$<TARGET_FILE:morvane>"
                           MORVANE_EXAMPLES="${MORVANE_ROOT}/examples")
