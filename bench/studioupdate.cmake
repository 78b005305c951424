# The version reader is the studio's.
target_link_libraries(bench_studioupdate PRIVATE mrv_studio)
