# The widget tests stand on the forms tests' fixtures: a headless display with
# the event system and the open-form registry, and a document of apps/ run by
# the morvane program on a private X server (driven with xdotool).
target_sources(${test_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/forms/FormFixture.cpp
                                      ${CMAKE_SOURCE_DIR}/tests/forms/X11App.cpp
                                      ${CMAKE_SOURCE_DIR}/tests/ui/XServer.cpp)
target_include_directories(${test_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/forms ${CMAKE_SOURCE_DIR}/tests/ui)
target_link_libraries(${test_target} PRIVATE PkgConfig::X11)
add_dependencies(${test_target} morvane)
target_compile_definitions(${test_target} PRIVATE MORVANE_LOADER="$<TARGET_FILE:morvane>"
                                                  MORVANE_FORM_APPS="${CMAKE_CURRENT_LIST_DIR}/apps")
# The plug-in automation classes the control host loads (listed in a
# registry-store fixture that each test writes).
add_library(controlplugin SHARED ${CMAKE_CURRENT_LIST_DIR}/control_plugin.cc)
target_link_libraries(controlplugin PRIVATE mrv_platform)
add_dependencies(${test_target} controlplugin)
target_compile_definitions(${test_target} PRIVATE CONTROL_PLUGIN="$<TARGET_FILE:controlplugin>")
