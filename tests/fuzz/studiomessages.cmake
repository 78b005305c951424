# The studio's controller over the type library's tree form.
target_link_libraries(fuzz_${name} PRIVATE mrv_studio morvane_expatw)
target_sources(fuzz_${name} PRIVATE ${MORVANE_ROOT}/tools/hivebuild/HiveBuild.cpp)
target_include_directories(fuzz_${name} PRIVATE ${MORVANE_ROOT}/tools/hivebuild)
target_compile_definitions(fuzz_${name} PRIVATE MORVANE_ROOT_DIR="${MORVANE_ROOT}")
