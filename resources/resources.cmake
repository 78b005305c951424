# The error list (errors.xml) is the one source of the runtime's error texts.
# Until the built-in hive is built from the resources, the build turns it into
# a C++ table that the runtime links through mrv_resources.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(MRV_ERRORS_XML ${CMAKE_CURRENT_SOURCE_DIR}/errors.xml)
set(MRV_ERRORS_CPP ${MORVANE_GENERATED}/mrv_error_list.cpp)
set(MRV_ERRORS_GEN ${MORVANE_ROOT}/tools/gen_error_list.py)

add_custom_command(
  OUTPUT ${MRV_ERRORS_CPP}
  COMMAND Python3::Interpreter ${MRV_ERRORS_GEN} ${MRV_ERRORS_XML} ${MRV_ERRORS_CPP}
  DEPENDS ${MRV_ERRORS_XML} ${MRV_ERRORS_GEN}
  COMMENT "Generating the built-in error list"
  VERBATIM)

add_library(mrv_resources STATIC ${MRV_ERRORS_CPP})
