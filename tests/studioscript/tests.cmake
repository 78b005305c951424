# Script editing in the studio, in-process: the script file cache over real
# files and folders, and the type manager over the type library in its tree
# form and the JavaScript library document.
target_link_libraries(${test_target} PRIVATE mrv_studio morvane_expatw)
target_sources(${test_target} PRIVATE ${MORVANE_ROOT}/tools/hivebuild/HiveBuild.cpp)
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tools/hivebuild)
add_dependencies(${test_target} mrv_studio_builtin_hive)
target_compile_definitions(${test_target} PRIVATE MRV_STUDIO_HIVE_FILE="${MORVANE_GENERATED}/mrv_studio.hive")
# examples/scriptlab edited in morvane-studio under a private X server, then
# run by morvane. The studio's debug-session server listens on the fixed port
# 50000, hence the lock shared with the other studio tests.
add_dependencies(${test_target} morvane-studio morvane)
target_sources(${test_target} PRIVATE ${MORVANE_ROOT}/tests/debug/Child.cpp ${MORVANE_ROOT}/tests/ui/XServer.cpp)
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tests/debug ${MORVANE_ROOT}/tests/ui)
target_compile_definitions(${test_target} PRIVATE MORVANE_STUDIO="$<TARGET_FILE:morvane-studio>"
                           MORVANE_LOADER="$<TARGET_FILE:morvane>")
set(test_extra_properties RESOURCE_LOCK morvane_debug_port_50000)
# The studio tests' shared home and user session (tests/studio).
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tests/studio)
