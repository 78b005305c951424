# These tests run the morvane program (with the device library beside it) as
# a user would, with application documents written by the tests.
add_dependencies(${test_target} morvane rapi)
target_compile_definitions(${test_target} PRIVATE MORVANE_LOADER="$<TARGET_FILE:morvane>")
