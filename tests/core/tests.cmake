# The trace tests run a small child program that fails on purpose; the test
# copies it into a scratch folder so that its trace file lands there.
add_executable(spine_trace_child ${CMAKE_CURRENT_LIST_DIR}/spine_trace_child.cc)
target_link_libraries(spine_trace_child PRIVATE mrv_runtime)
add_dependencies(${test_target} spine_trace_child)
target_compile_definitions(${test_target} PRIVATE SPINE_TRACE_CHILD="$<TARGET_FILE:spine_trace_child>")
