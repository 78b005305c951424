# The raw-parse baseline calls expat directly.
target_link_libraries(bench_${name} PRIVATE morvane_expatw)
