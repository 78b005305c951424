# The device catalogue and device flags, over the build's install folder with
# the default handheld's definition and pictures.
include(${MORVANE_ROOT}/tests/studio/support/studio.cmake)
include(${MORVANE_ROOT}/tests/studio/support/forms.cmake)
add_dependencies(${test_target} mrv_default_handheld)
