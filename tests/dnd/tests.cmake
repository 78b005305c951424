# The X server tests run Morvane processes: the morvane program with the
# documents of apps/, and dnd_probe, a form whose element drags or takes drops
# as widgets will. The peer written apart from our code is peer.py (python3-xlib).
add_executable(dnd_probe ${CMAKE_CURRENT_LIST_DIR}/probe/main.cpp)
target_link_libraries(dnd_probe PRIVATE mrv_runtime)
add_dependencies(${test_target} morvane dnd_probe)
target_compile_definitions(${test_target} PRIVATE MORVANE_LOADER="$<TARGET_FILE:morvane>"
                           DND_PROBE="$<TARGET_FILE:dnd_probe>"
                           DND_DIR="${CMAKE_CURRENT_LIST_DIR}")
list(APPEND test_extra_env "FONTCONFIG_FILE=${CMAKE_CURRENT_LIST_DIR}/../fonts/fonts.conf")
# The private X server of the tests.
target_sources(${test_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui/XServer.cpp)
target_include_directories(${test_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui)
