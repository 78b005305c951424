# The morvane program runs the form documents of apps/ in child processes.
add_dependencies(${test_target} morvane)
target_compile_definitions(${test_target} PRIVATE MORVANE_LOADER="$<TARGET_FILE:morvane>"
                                                  MORVANE_FORM_APPS="${CMAKE_CURRENT_LIST_DIR}/apps")
