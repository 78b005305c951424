# The panels: Properties, page filters, Output and Immediate, navigation and
# Get Started, in-process on the headless display (the forms tests' fixture,
# the type library in its tree form), and the studio program driven under a
# private X server with xdotool.
include(${MORVANE_ROOT}/tests/studio/support/studio.cmake)
include(${MORVANE_ROOT}/tests/studio/support/forms.cmake)
target_link_libraries(${test_target} PRIVATE PkgConfig::X11)
add_dependencies(${test_target} mrv_default_handheld)
