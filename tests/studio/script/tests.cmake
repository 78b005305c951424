# Script editing in the studio, in-process: the script file cache over real
# files and folders, and the type manager over the type library in its tree
# form and the JavaScript library document; examples/scriptlab edited in
# morvane-studio under a private X server, then run by morvane.
include(${MORVANE_ROOT}/tests/studio/support/studio.cmake)
add_dependencies(${test_target} mrv_studio_builtin_hive)
target_compile_definitions(${test_target} PRIVATE MRV_STUDIO_HIVE_FILE="${MORVANE_GENERATED}/mrv_studio.hive")
