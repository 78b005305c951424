# The runtime in layers, lowest first: a layer uses the layers before it in
# this list and no other (docs/layers.md). scripts/check_layers.py reads the
# list from here. A layer whose folder does not exist yet is left out.
set(MORVANE_RUNTIME_LAYERS core values system repository types script host db ui widgets comm)
# What each layer uses: it sees the headers of its own folder and of these,
# and links these (one line each, as platform/ has). A subsystem names what
# it needs, so the sockets never reach the forms.
set(MORVANE_RUNTIME_USES_core "")
set(MORVANE_RUNTIME_USES_values core)
set(MORVANE_RUNTIME_USES_system core values)
set(MORVANE_RUNTIME_USES_repository core values system)
set(MORVANE_RUNTIME_USES_types core values system repository)
set(MORVANE_RUNTIME_USES_script core values system repository types)
set(MORVANE_RUNTIME_USES_host core values system repository types script)
set(MORVANE_RUNTIME_USES_db core values system repository types script host)
set(MORVANE_RUNTIME_USES_ui core values system repository types script host db)
set(MORVANE_RUNTIME_USES_widgets core values system repository types script host db ui)
set(MORVANE_RUNTIME_USES_comm core values system repository types script host db)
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
# layers it uses. A target sees the roots of what it links, so an include
# that reaches up a layer, or across to one it does not use, names a folder
# its compiler cannot see.
set(MORVANE_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include)
file(MAKE_DIRECTORY ${MORVANE_INCLUDE_ROOTS}/platform)
file(CREATE_LINK ${MORVANE_ROOT}/platform ${MORVANE_INCLUDE_ROOTS}/platform/platform SYMBOLIC)

foreach(_layer ${MORVANE_RUNTIME_LAYERS})
  # Uses of layers whose folder does not exist yet drop out.
  set(_uses "")
  foreach(_used ${MORVANE_RUNTIME_USES_${_layer}})
    if(_used IN_LIST MORVANE_RUNTIME_LAYERS)
      list(APPEND _uses ${_used})
    endif()
  endforeach()
  set(MORVANE_RUNTIME_USES_${_layer} ${_uses})
  set(MORVANE_INCLUDE_ROOT_${_layer} ${MORVANE_INCLUDE_ROOTS}/${_layer})
  file(MAKE_DIRECTORY ${MORVANE_INCLUDE_ROOT_${_layer}})
  foreach(_other ${MORVANE_RUNTIME_LAYERS})
    if(_other IN_LIST _uses OR _other STREQUAL _layer)
      file(CREATE_LINK ${MORVANE_ROOT}/runtime/${_other} ${MORVANE_INCLUDE_ROOT_${_layer}}/${_other} SYMBOLIC)
    else()
      # A link an earlier configuration made (the link alone goes).
      file(REMOVE ${MORVANE_INCLUDE_ROOT_${_layer}}/${_other})
    endif()
  endforeach()
endforeach()
