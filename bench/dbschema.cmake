target_link_libraries(bench_${name} PRIVATE PkgConfig::SQLITE3)
