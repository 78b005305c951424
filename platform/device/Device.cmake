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

# The device's launch library, which the studio uploads to the device and
# calls there through CeRapiInvoke. It is installed in the bin folder beside
# the runtime libraries, and uses the device's own process functions.
add_library(rapilaunch_ce SHARED ${CMAKE_CURRENT_LIST_DIR}/RapiLaunch.cc)
target_include_directories(rapilaunch_ce PRIVATE ${MORVANE_INCLUDE_ROOTS}/platform)
target_link_libraries(rapilaunch_ce PRIVATE rapi)
set_target_properties(rapilaunch_ce PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/home/bin)
