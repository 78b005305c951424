# The morvane program runs the application documents of apps/ in child processes.
add_dependencies(${test_target} morvane morvane-studio)
target_compile_definitions(${test_target} PRIVATE MORVANE_LOADER="$<TARGET_FILE:morvane>"
                                                  MORVANE_STUDIO="$<TARGET_FILE:morvane-studio>"
                                                  MORVANE_E2E_APPS="${CMAKE_CURRENT_LIST_DIR}/apps")

# A form 99,999,999 pixels square with far buttons, a far printed line and a
# huge font, headless and then on a throw-away X server: it starts at once,
# held at the window system's limits, and Escape ends it; the studio then
# opens it. It runs on a loopback and X socket folder of its own where they can
# be made (the studio's debug port), one at a time with the other studios
# where they cannot.
add_test(NAME E2E.HugeForm
  COMMAND sh ${MORVANE_ROOT}/tests/isolated_run.sh --private-net
          sh ${CMAKE_CURRENT_LIST_DIR}/hugeform/run.sh "$<TARGET_FILE:morvane>" ${CMAKE_CURRENT_LIST_DIR}/hugeform
          ${MORVANE_ROOT}/examples/x11run.sh "$<TARGET_FILE:morvane-studio>")
set_tests_properties(E2E.HugeForm PROPERTIES TIMEOUT 180 RESOURCE_LOCK morvane_debug_port_50000
  ENVIRONMENT "FONTCONFIG_FILE=${MORVANE_ROOT}/tests/fonts/fonts.conf")
