# The generator and its check are the studio's and the studio tests'; the type
# library is read in its tree form by the build-time hive tool's reader.
target_link_libraries(fuzz_${name} PRIVATE mrv_studio morvane_expatw)
target_sources(fuzz_${name} PRIVATE ${MORVANE_ROOT}/tools/hivebuild/HiveBuild.cpp)
target_include_directories(fuzz_${name} PRIVATE ${MORVANE_ROOT}/tools/hivebuild ${MORVANE_ROOT}/tests/studio/library)
target_compile_definitions(fuzz_${name} PRIVATE MORVANE_ROOT_DIR="${MORVANE_ROOT}")
