# The form designer: its settings and stub texts in-process, and the studio
# program driven under a private X server with xdotool.
include(${MORVANE_ROOT}/tests/studio/support/studio.cmake)
target_link_libraries(${test_target} PRIVATE PkgConfig::X11)
target_sources(${test_target} PRIVATE ${MORVANE_ROOT}/tests/forms/FormFixture.cpp)
target_include_directories(${test_target} PRIVATE ${MORVANE_ROOT}/tests/forms)
add_dependencies(${test_target} dnd_probe)
target_compile_definitions(${test_target} PRIVATE DND_PROBE="$<TARGET_FILE:dnd_probe>")
