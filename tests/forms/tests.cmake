# The morvane program runs the form documents of apps/ in child processes.
add_dependencies(${test_target} morvane)
target_compile_definitions(${test_target} PRIVATE MORVANE_LOADER="$<TARGET_FILE:morvane>"
                                                  MORVANE_FORM_APPS="${CMAKE_CURRENT_LIST_DIR}/apps")

# The tray icon of apps/tray.xml under Xvfb with a tray manager written apart
# from our code (python3-xlib), clicked with xdotool; its X server's socket
# folder is its own where a namespace can be made.
add_test(NAME Tray.ApplicationUnderX11
  COMMAND sh ${MORVANE_ROOT}/tests/isolated_run.sh --private-net /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/tray_x11.py $<TARGET_FILE:morvane> ${CMAKE_CURRENT_LIST_DIR}/apps)
set_tests_properties(Tray.ApplicationUnderX11 PROPERTIES TIMEOUT 300
  ENVIRONMENT "FONTCONFIG_FILE=${MORVANE_ROOT}/tests/fonts/fonts.conf")
# The splitter test drives the morvane program on a private X server and asks
# that server for its cursor image (XFixes).
pkg_check_modules(XFIXES REQUIRED IMPORTED_TARGET xfixes)
target_sources(${test_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui/XServer.cpp)
target_include_directories(${test_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui)
target_link_libraries(${test_target} PRIVATE PkgConfig::X11 PkgConfig::XFIXES)
