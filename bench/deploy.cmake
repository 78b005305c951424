# The package and the programs it is measured against come from the build.
add_dependencies(bench_${name} morvane mrv_deploy)
target_link_libraries(bench_${name} PRIVATE ZLIB::ZLIB)
target_compile_definitions(bench_${name} PRIVATE
  MORVANE_LOADER="$<TARGET_FILE:morvane>"
  MORVANE_DEPLOY_BIN="${MORVANE_DEPLOY_BIN}"
  MORVANE_READ_PACKAGE="${MORVANE_ROOT}/tests/deploy/read_package.py")
