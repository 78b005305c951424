option(MORVANE_BUILD_TESTS "Build the GoogleTest programs" ON)
option(MORVANE_BUILD_BENCH "Build the Google Benchmark programs" ON)
option(MORVANE_ASAN "Build with AddressSanitizer" OFF)
option(MORVANE_UBSAN "Build with UndefinedBehaviorSanitizer" OFF)
option(MORVANE_FUZZ "Build the libFuzzer targets under tests/fuzz (needs clang)" OFF)
option(MORVANE_WERROR "Treat warnings as errors" OFF)

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

# The code a start runs laid out together (cmake/LinkOrder.cmake): every
# function in a section of its own, and the programs linked with lld, which
# places the sections of the functions listed in cmake/startup-order.txt first.
# Without lld the programs link as before, the functions where they fall.
option(MORVANE_STARTUP_ORDER "Lay out the code a start runs together at link time" ON)
include(CheckLinkerFlag)
set(MORVANE_LINK_LLD OFF)
if(MORVANE_STARTUP_ORDER)
  add_compile_options(-ffunction-sections)
  check_linker_flag(CXX "-fuse-ld=lld" MORVANE_HAVE_LLD)
  if(MORVANE_HAVE_LLD)
    set(MORVANE_LINK_LLD ON)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Every test and benchmark program links the whole runtime with its debug
# information; compressed, a build takes less than half the disk. zlib is the
# compression every reader here understands (gdb, addr2line, llvm-symbolizer).
check_linker_flag(CXX "LINKER:--compress-debug-sections=zlib" MORVANE_LINK_COMPRESS_DEBUG)
if(MORVANE_LINK_COMPRESS_DEBUG)
  add_link_options("LINKER:--compress-debug-sections=zlib")
endif()
# Relative relocations packed (DT_RELR, read by the C library since 2.36):
# the programs' tables of addresses (virtual tables, registrations) are
# fixed up from a table a few kilobytes long instead of 300 KB of entries,
# which a console application's start read and kept resident.
if(MORVANE_LINK_LLD)
  # lld 14 packs them with --pack-dyn-relocs=relr but does not record the C
  # library's version GLIBC_ABI_DT_RELR, without which the loader refuses a
  # program with packed relocations. Every program and shared library links
  # one small object that refers to that version (cmake/relr-version.c).
  set(_relr_object ${CMAKE_BINARY_DIR}/relr-version.o)
  execute_process(COMMAND ${CMAKE_C_COMPILER} -fPIC -c ${CMAKE_CURRENT_LIST_DIR}/relr-version.c -o ${_relr_object}
                  RESULT_VARIABLE _relr_result OUTPUT_QUIET ERROR_QUIET)
  if(_relr_result EQUAL 0)
    # Linked so, a program must start on this system's loader.
    include(CheckCXXSourceRuns)
    set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=lld -Wl,--pack-dyn-relocs=relr ${_relr_object})
    check_cxx_source_runs("static const char* t[] = {\"a\", \"b\"};\nint main(int c, char**) { return t[c - 1][0] != 'a'; }"
                          MORVANE_LINK_PACK_RELR)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
    if(MORVANE_LINK_PACK_RELR)
      add_link_options("LINKER:--pack-dyn-relocs=relr" ${_relr_object})
    endif()
  endif()
else()
  check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" MORVANE_LINK_PACK_RELOCS)
  if(MORVANE_LINK_PACK_RELOCS)
    add_link_options("LINKER:-z,pack-relative-relocs")
  endif()
endif()
if(MORVANE_WERROR)
  add_compile_options(-Werror)
endif()

set(MORVANE_SANITIZERS "")
if(MORVANE_ASAN)
  list(APPEND MORVANE_SANITIZERS address)
endif()
if(MORVANE_UBSAN)
  list(APPEND MORVANE_SANITIZERS undefined)
endif()
if(MORVANE_SANITIZERS)
  list(JOIN MORVANE_SANITIZERS "," _san)
  add_compile_options(-fsanitize=${_san} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${_san})
endif()
if(MORVANE_FUZZ)
  # Instrument everything for coverage; only the fuzz programs link the driver.
  # Undefined behaviour ends a run like a memory error, so the fuzzer reports it.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Consistency checks of complex objects (platform/kernel/Invariant.h) run after
# every change in every build but a release build; tests run with them.
if(CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel)$")
  set(_checks_default OFF)
else()
  set(_checks_default ON)
endif()
option(MORVANE_CHECK_INVARIANTS "Compile in the debug-only consistency checks" ${_checks_default})
if(MORVANE_CHECK_INVARIANTS)
  add_compile_definitions(MORVANE_CHECK_INVARIANTS=1)
endif()
