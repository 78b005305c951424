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

# Every test and benchmark program links the whole runtime with its debug
# information; compressed, a build takes less than half the disk. zlib is the
# compression every reader here understands (gdb, addr2line, llvm-symbolizer).
include(CheckLinkerFlag)
check_linker_flag(CXX "LINKER:--compress-debug-sections=zlib" MORVANE_LINK_COMPRESS_DEBUG)
if(MORVANE_LINK_COMPRESS_DEBUG)
  add_link_options("LINKER:--compress-debug-sections=zlib")
endif()
# Relative relocations packed (DT_RELR, read by the C library since 2.36):
# the programs' tables of addresses (virtual tables, registrations) are
# fixed up from a table a few kilobytes long instead of 300 KB of entries,
# which a console application's start read and kept resident.
check_linker_flag(CXX "LINKER:-z,pack-relative-relocs" MORVANE_LINK_PACK_RELOCS)
if(MORVANE_LINK_PACK_RELOCS)
  add_link_options("LINKER:-z,pack-relative-relocs")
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
