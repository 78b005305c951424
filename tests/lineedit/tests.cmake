# The line editor stands on the forms tests' fixtures (a headless display
# with the event system and the open-form registry; documents of apps/ run
# headless or on a private X server). The studio's program carries the code
# editor; morvane does not. The function scanner is the studio's library.
target_sources(${test_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/forms/FormFixture.cpp
                                      ${CMAKE_SOURCE_DIR}/tests/forms/X11App.cpp
                                      ${CMAKE_SOURCE_DIR}/tests/ui/XServer.cpp)
target_include_directories(${test_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/forms ${CMAKE_SOURCE_DIR}/tests/ui)
target_link_libraries(${test_target} PRIVATE PkgConfig::X11 mrv_platform_codeedit mrv_studio_codescan)
add_dependencies(${test_target} morvane morvane-studio mrv_runtime_library)
target_compile_definitions(${test_target} PRIVATE MORVANE_LOADER="$<TARGET_FILE:morvane-studio>"
                                                  MORVANE_PLAIN_LOADER="$<TARGET_FILE:morvane>"
                                                  MORVANE_RUNTIME_LIBRARY="$<TARGET_FILE:mrv_runtime_library>"
                                                  MORVANE_FORM_APPS="${CMAKE_CURRENT_LIST_DIR}/apps"
                                                  MORVANE_EXAMPLES="${CMAKE_SOURCE_DIR}/examples")
