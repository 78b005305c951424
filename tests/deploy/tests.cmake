# The deployment tests run the morvane program, the compiler and the package
# loaders as a user would, over the runtime library and loaders the build lays
# out in build/home/bin.
target_sources(${test_target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/process/Harness.cpp)
target_include_directories(${test_target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/process)
add_dependencies(${test_target} morvane mrv_deploy)
target_compile_definitions(${test_target} PRIVATE
  MORVANE_LOADER="$<TARGET_FILE:morvane>"
  MORVANE_DEPLOY_BIN="${MORVANE_DEPLOY_BIN}"
  MORVANE_EXAMPLES="${MORVANE_ROOT}/examples"
  MORVANE_ROOT_DIR="${MORVANE_ROOT}")

# A program that defines the runtime's symbols itself (exported, so a library
# without its own binding would take them) and loads the runtime library.
add_executable(deploy_interposer ${CMAKE_CURRENT_SOURCE_DIR}/deploy/programs/interposer.cpp)
target_link_libraries(deploy_interposer PRIVATE ${CMAKE_DL_LIBS})
target_link_options(deploy_interposer PRIVATE -rdynamic)
add_dependencies(${test_target} deploy_interposer)
target_compile_definitions(${test_target} PRIVATE DEPLOY_INTERPOSER="$<TARGET_FILE:deploy_interposer>")
