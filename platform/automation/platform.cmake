# The data-access classes in ado/ are a library of their own: they alone
# speak ODBC, so they alone see its headers and link unixODBC. Included with
# platform_target = mrv_platform_automation.
find_package(PkgConfig REQUIRED)
pkg_check_modules(ODBC REQUIRED IMPORTED_TARGET odbc)
file(GLOB _ado_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/automation/ado/*.cpp)
add_library(mrv_platform_automation_ado STATIC ${_ado_sources})
target_include_directories(mrv_platform_automation_ado PRIVATE ${MORVANE_INCLUDE_ROOTS}/platform-automation ${MORVANE_GENERATED})
target_link_libraries(mrv_platform_automation_ado PUBLIC ${platform_target})
morvane_headers_of(mrv_platform_automation_ado PkgConfig::ODBC)
target_link_libraries(mrv_platform INTERFACE mrv_platform_automation_ado)
