# The baseline defines a bare engine native, and the type library is built
# from an inline document with the hive tool's reader.
target_link_libraries(bench_${name} PRIVATE PkgConfig::MOZJS morvane_expatw)
target_sources(bench_${name} PRIVATE ${MORVANE_ROOT}/tools/hivebuild/HiveBuild.cpp)
target_include_directories(bench_${name} PRIVATE ${MORVANE_ROOT}/tools/hivebuild)
