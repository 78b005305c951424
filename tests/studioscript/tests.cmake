# Script editing in the studio, in-process: the script file cache over real
# files and folders, and the type manager over the type library in its tree
# form and the JavaScript library document.
target_link_libraries(${test_target} PRIVATE mrv_studio morvane_expatw)
target_sources(${test_target} PRIVATE ${MORVANE_ROOT}/tools/hivebuild/HiveBuild.cpp)
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tools/hivebuild)
add_dependencies(${test_target} mrv_studio_builtin_hive)
target_compile_definitions(${test_target} PRIVATE MRV_STUDIO_HIVE_FILE="${MORVANE_GENERATED}/mrv_studio.hive")
