# The library that the native-call tests declare and call, built by the C
# compiler as "libnativecalls.so" so that documents name it "nativecalls.dll".
add_library(nativecalls SHARED ${CMAKE_CURRENT_LIST_DIR}/nativecalls.c)
set_target_properties(nativecalls PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/nativecalls)
# The plug-in automation class whose type library the type-information tests read.
add_library(typelibplugin SHARED ${CMAKE_CURRENT_LIST_DIR}/typelib_plugin.cc)
target_link_libraries(typelibplugin PRIVATE mrv_platform)
set_target_properties(typelibplugin PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/nativecalls)
add_dependencies(${test_target} nativecalls typelibplugin morvane)
target_compile_definitions(${test_target} PRIVATE
  MORVANE_LOADER="$<TARGET_FILE:morvane>"
  NATIVE_TEST_DIR="$<TARGET_FILE_DIR:nativecalls>"
  NATIVE_TEST_LIB="$<TARGET_FILE:nativecalls>"
  TYPELIB_PLUGIN="$<TARGET_FILE:typelibplugin>"
  MORVANE_EXAMPLES="${MORVANE_ROOT}/examples")
