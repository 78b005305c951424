# The designer tests run documents with emulator_designer, a stand-in for the
# studio's form designer that opens a form on a device emulator in design
# mode, on a private X server (driven with xdotool) and headless.
add_executable(emulator_designer ${CMAKE_CURRENT_LIST_DIR}/designer/main.cpp)
target_link_libraries(emulator_designer PRIVATE mrv_runtime)
target_sources(${test_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/forms/X11App.cpp
                                      ${CMAKE_SOURCE_DIR}/tests/ui/XServer.cpp
                                      ${CMAKE_SOURCE_DIR}/tests/widgets/WidgetX11.cpp)
target_include_directories(${test_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/forms ${CMAKE_SOURCE_DIR}/tests/ui
                                                  ${CMAKE_SOURCE_DIR}/tests/widgets)
add_dependencies(${test_target} morvane emulator_designer dnd_probe)
target_compile_definitions(${test_target} PRIVATE MORVANE_LOADER="$<TARGET_FILE:morvane>"
                                                  EMULATOR_DESIGNER="$<TARGET_FILE:emulator_designer>"
                                                  DND_PROBE="$<TARGET_FILE:dnd_probe>"
                                                  MORVANE_FORM_APPS="${CMAKE_CURRENT_LIST_DIR}/apps")
