# The keyboard-driver stand-in, found by the runtime as "keybddr.dll" through
# the test program's run path.
add_library(keybddr SHARED ${CMAKE_CURRENT_LIST_DIR}/keybddr.c)
set_target_properties(keybddr PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/keybddr)
add_dependencies(${test_target} keybddr)
set_target_properties(${test_target} PROPERTIES BUILD_RPATH ${CMAKE_CURRENT_BINARY_DIR}/keybddr)
target_link_options(${test_target} PRIVATE -Wl,--enable-new-dtags)
# The address sanitizer's dlopen does not search the program's run path, so a
# sanitized build names the stand-in's folder in the environment instead.
if(MORVANE_ASAN)
  set(test_extra_env "LD_LIBRARY_PATH=${CMAKE_CURRENT_BINARY_DIR}/keybddr")
endif()
# Application documents, written by the tests or kept in apps/, run in the
# morvane program.
add_dependencies(${test_target} morvane)
target_compile_definitions(${test_target} PRIVATE MORVANE_LOADER="$<TARGET_FILE:morvane>"
                                                  GLOBAL_TEST_APPS="${CMAKE_CURRENT_LIST_DIR}/apps")
# The device's audio library, found as "AudioAPI32.dll" by applications run
# with its folder in LD_LIBRARY_PATH.
add_library(AudioAPI32 SHARED ${CMAKE_CURRENT_LIST_DIR}/audioapi.c)
set_target_properties(AudioAPI32 PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/audioapi)
add_dependencies(${test_target} AudioAPI32)
target_compile_definitions(${test_target} PRIVATE AUDIOAPI_DIR="${CMAKE_CURRENT_BINARY_DIR}/audioapi")
# The folder dialog is also driven on a private X server.
target_sources(${test_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui/XServer.cpp)
target_include_directories(${test_target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/ui)
# The beep's test listens for the server's bell as another X client.
target_link_libraries(${test_target} PRIVATE PkgConfig::X11)
