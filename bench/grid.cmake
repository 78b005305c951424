# The grid benchmark reads its rows from a file the engine writes directly.
target_link_libraries(bench_${name} PRIVATE PkgConfig::SQLITE3)
