# The runtime in layers, lowest first: a layer uses the layers before it in
# this list and no other (docs/layers.md). scripts/check_layers.py reads the
# list from here. A layer whose folder does not exist yet is left out.
set(MORVANE_RUNTIME_LAYERS core values system repository types script host db ui widgets comm)
set(_present "")
foreach(_layer ${MORVANE_RUNTIME_LAYERS})
  if(IS_DIRECTORY ${MORVANE_ROOT}/runtime/${_layer})
    list(APPEND _present ${_layer})
  endif()
endforeach()
set(MORVANE_RUNTIME_LAYERS ${_present})

# Include roots. Headers are found as "<layer>/DT_Name.h" and
# "platform/<area>/Name.h", never from the top of the tree. Each root is a
# folder of the build tree holding links: the platform's root links platform/
# alone, and a layer's root links its own folder and the folders of the
# layers below it. A target sees the roots of what it links, so an include
# that reaches up a layer names a folder its compiler cannot see.
set(MORVANE_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include)
file(MAKE_DIRECTORY ${MORVANE_INCLUDE_ROOTS}/platform)
file(CREATE_LINK ${MORVANE_ROOT}/platform ${MORVANE_INCLUDE_ROOTS}/platform/platform SYMBOLIC)

set(_below "")
foreach(_layer ${MORVANE_RUNTIME_LAYERS})
  list(APPEND _below ${_layer})
  set(MORVANE_INCLUDE_ROOT_${_layer} ${MORVANE_INCLUDE_ROOTS}/${_layer})
  file(MAKE_DIRECTORY ${MORVANE_INCLUDE_ROOT_${_layer}})
  foreach(_seen ${_below})
    file(CREATE_LINK ${MORVANE_ROOT}/runtime/${_seen} ${MORVANE_INCLUDE_ROOT_${_layer}}/${_seen} SYMBOLIC)
  endforeach()
endforeach()
