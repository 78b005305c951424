# The size rules are the studio's.
target_link_libraries(bench_studioforms PRIVATE mrv_studio)
