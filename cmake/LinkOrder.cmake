# The code a start runs, laid out together at the front of the programs' code.
#
# Every function is compiled into a section of its own and the programs are
# linked with lld (Options.cmake), which places the sections of the functions
# named in cmake/startup-order.txt first, in its order: the functions a start
# of the morvane program runs (scripts/startup_order.py writes the list,
# docs/building.md says how). Spread over the whole text, those functions made
# a start fault in nearly all of it, since the kernel maps the 64 KB around
# each fault; together they take a few hundred KB. A name the link does not
# find places nothing, so a stale list only makes the layout less good, never
# the program wrong. Everything else is laid out as the linker always does.
set(MORVANE_STARTUP_ORDER_FILE ${CMAKE_CURRENT_LIST_DIR}/startup-order.txt)
if(NOT MORVANE_LINK_LLD OR NOT EXISTS ${MORVANE_STARTUP_ORDER_FILE})
  return()
endif()
add_link_options("LINKER:--symbol-ordering-file=${MORVANE_STARTUP_ORDER_FILE}" "LINKER:--no-warn-symbol-ordering")

# Programs and shared libraries relink when the list changes.
function(morvane_link_order_depends dir)
  get_property(_targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(_target IN LISTS _targets)
    get_target_property(_type ${_target} TYPE)
    if(_type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
      set_property(TARGET ${_target} APPEND PROPERTY LINK_DEPENDS ${MORVANE_STARTUP_ORDER_FILE})
    endif()
  endforeach()
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_subdir IN LISTS _subdirs)
    morvane_link_order_depends(${_subdir})
  endforeach()
endfunction()
