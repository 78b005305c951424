# System libraries, all from Debian packages installed by scripts/setup.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(ZLIB REQUIRED)

pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)
pkg_check_modules(PANGO REQUIRED IMPORTED_TARGET pangocairo pangoft2 fontconfig)
pkg_check_modules(PIXBUF REQUIRED IMPORTED_TARGET gdk-pixbuf-2.0)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(XEXT REQUIRED IMPORTED_TARGET xext)
pkg_check_modules(FFI REQUIRED IMPORTED_TARGET libffi)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(MOZJS REQUIRED IMPORTED_TARGET mozjs-102)
pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
pkg_check_modules(ODBC REQUIRED IMPORTED_TARGET odbc)

# The drawing, font, image, X11, database and native-call libraries are loaded
# when first used (platform/kernel/SharedLibrary.h), so the runtime's
# libraries compile against their headers without linking them. Programs that
# call them on their own (tests talking to the X server, benchmarks' peers)
# still link the package.
function(morvane_headers_of target)
  foreach(_package ${ARGN})
    target_include_directories(${target} SYSTEM PRIVATE $<TARGET_PROPERTY:${_package},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:${_package},INTERFACE_COMPILE_OPTIONS>)
  endforeach()
endfunction()

# expat built for 16-bit characters (libexpatw); code that includes expat.h
# compiles with XML_UNICODE so that XML_Char is a 16-bit unit.
# fontconfig loads the 8-bit libexpat, whose functions have the same names, so the
# 16-bit build is linked statically and its symbols kept out of the dynamic table:
# each library then calls its own parser.
find_library(EXPATW_STATIC_LIBRARY NAMES libexpatw.a REQUIRED)
add_library(morvane_expatw INTERFACE)
target_link_libraries(morvane_expatw INTERFACE ${EXPATW_STATIC_LIBRARY})
target_link_options(morvane_expatw INTERFACE "LINKER:--exclude-libs,libexpatw.a")
target_compile_definitions(morvane_expatw INTERFACE XML_UNICODE)

find_package(GTest)
find_package(benchmark)
