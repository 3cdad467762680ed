# Cross-building for 64-bit Windows with Debian's mingw-w64 compilers.
#
#   cmake -S . -B build-win -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#     -DLUMIVALE_WIN_DEPS=<prefix printed by tools/windows-deps.sh>
#
# LUMIVALE_WIN_DEPS (a cache variable, or the environment variable of the
# same name) is the prefix holding the static libjpeg, libpng and zlib built
# for this target; find_package, find_library and pkg-config look there and
# in the compiler's own sysroot, never in the host's /usr.
#
# Programs are linked with -static: libgcc, libstdc++ and winpthread go into
# the executable, which then imports nothing but system DLLs. Test programs
# run through tools/wine-run.sh, so ctest and gtest_discover_tests work as
# they do on Linux.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LUMIVALE_WIN_TRIPLET x86_64-w64-mingw32)
# The posix thread model: the win32 one has no std::thread or std::mutex in
# gcc 12.
set(CMAKE_C_COMPILER ${LUMIVALE_WIN_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LUMIVALE_WIN_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${LUMIVALE_WIN_TRIPLET}-windres)

if(NOT LUMIVALE_WIN_DEPS AND DEFINED ENV{LUMIVALE_WIN_DEPS})
  set(LUMIVALE_WIN_DEPS "$ENV{LUMIVALE_WIN_DEPS}")
endif()
set(LUMIVALE_WIN_DEPS "${LUMIVALE_WIN_DEPS}" CACHE PATH
    "Prefix of the libraries built for Windows (tools/windows-deps.sh prints it)")
# try_compile projects read this file again; they need the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LUMIVALE_WIN_DEPS)

# A build folder configured with another prefix (other library versions)
# has the old paths in its cache, and find_library and pkg_check_modules do
# not look again while their results are cached: forget those results.
if(DEFINED CACHE{LUMIVALE_WIN_DEPS_CONFIGURED}
   AND NOT LUMIVALE_WIN_DEPS_CONFIGURED STREQUAL LUMIVALE_WIN_DEPS)
  get_cmake_property(lumivale_cached CACHE_VARIABLES)
  foreach(lumivale_var IN LISTS lumivale_cached)
    if(lumivale_var MATCHES "^__pkg_config_checked_")
      unset(${lumivale_var} CACHE)
    elseif(LUMIVALE_WIN_DEPS_CONFIGURED AND NOT lumivale_var MATCHES "^LUMIVALE_WIN_DEPS")
      string(FIND "$CACHE{${lumivale_var}}" "${LUMIVALE_WIN_DEPS_CONFIGURED}" lumivale_at)
      if(NOT lumivale_at EQUAL -1)
        unset(${lumivale_var} CACHE)
      endif()
    endif()
  endforeach()
endif()
set(LUMIVALE_WIN_DEPS_CONFIGURED "${LUMIVALE_WIN_DEPS}" CACHE INTERNAL "")

set(CMAKE_FIND_ROOT_PATH /usr/${LUMIVALE_WIN_TRIPLET})
if(LUMIVALE_WIN_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${LUMIVALE_WIN_DEPS})
  list(PREPEND CMAKE_PREFIX_PATH ${LUMIVALE_WIN_DEPS})
endif()
# Headers, libraries and packages come from the target's roots only; build
# tools (nasm, awk, pkg-config) from the host.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the target's .pc files only, and libraries are static,
# so it must hand out their private dependencies too (libpng needs zlib).
set(ENV{PKG_CONFIG_LIBDIR} "${LUMIVALE_WIN_DEPS}/lib/pkgconfig:/usr/${LUMIVALE_WIN_TRIPLET}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -static)

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh)
