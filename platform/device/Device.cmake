# The simulated device: the shared library that "rapi.dll" maps to. It is
# placed beside the morvane program, where the runtime looks for libraries
# first. Its sources end in .cc so that mrv_platform's glob leaves them out.
add_library(rapi SHARED
  ${CMAKE_CURRENT_LIST_DIR}/Device.cc
  ${CMAKE_CURRENT_LIST_DIR}/../ui/Utf.cpp)
target_include_directories(rapi PRIVATE ${MORVANE_INCLUDE_ROOTS}/platform ${MORVANE_GENERATED})
# Processes and the registry store come from the platform's own libraries
# (built position-independent), so the device runs the same code as the runtime.
target_link_libraries(rapi PRIVATE mrv_platform_registry mrv_platform_kernel Threads::Threads ${CMAKE_DL_LIBS})
set_target_properties(rapi PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/loader)
# A copy in the build's install folder (home/bin), where the studio started
# from the build tree looks for it after its own folder, as an installed one
# does in the install folder's bin/.
add_custom_command(TARGET rapi POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/home/bin
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:rapi> ${CMAKE_BINARY_DIR}/home/bin/
  VERBATIM)

# The device's launch library, which the studio uploads to the device and
# calls there through CeRapiInvoke. It is installed in the bin folder beside
# the runtime libraries, and uses the device's own process functions.
add_library(rapilaunch_ce SHARED ${CMAKE_CURRENT_LIST_DIR}/RapiLaunch.cc)
target_include_directories(rapilaunch_ce PRIVATE ${MORVANE_INCLUDE_ROOTS}/platform)
target_link_libraries(rapilaunch_ce PRIVATE rapi)
set_target_properties(rapilaunch_ce PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/home/bin)
