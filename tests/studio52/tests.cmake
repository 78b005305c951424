# The studio's panels, dialogs and new applications: in-process over the
# forms tests' headless fixture with the script engine and the type library
# in its tree form; the studio program under a private X server.
target_sources(${test_target} PRIVATE ${MORVANE_ROOT}/tests/forms/FormFixture.cpp
                                      ${MORVANE_ROOT}/tests/ui/XServer.cpp
                                      ${MORVANE_ROOT}/tests/debug/Child.cpp
                                      ${MORVANE_ROOT}/tools/hivebuild/HiveBuild.cpp)
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tests/forms ${MORVANE_ROOT}/tests/ui
                           ${MORVANE_ROOT}/tests/debug ${MORVANE_ROOT}/tools/hivebuild)
target_link_libraries(${test_target} PRIVATE mrv_studio morvane_expatw mrv_platform_codeedit)
add_dependencies(${test_target} morvane-studio morvane)
target_compile_definitions(${test_target} PRIVATE MORVANE_STUDIO="$<TARGET_FILE:morvane-studio>"
                           MORVANE_LOADER="$<TARGET_FILE:morvane>" MORVANE_ROOT_DIR="${MORVANE_ROOT}")
