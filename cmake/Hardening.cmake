# Optimised builds (Release, RelWithDebInfo, which scripts/build.sh and the package use, and
# MinSizeRel) get Debian's hardening defaults, the flags a distribution would build the package
# with: fortified libc calls, a stack protector, stack clash protection, and relocations made
# read-only at start (RELRO with BIND_NOW). PIE is the compiler's default already.
#
# They are taken from dpkg-buildflags where it exists (with every hardening feature asked for,
# so BIND_NOW comes too), keeping only the hardening flags: the optimisation and debug levels
# stay the build type's. Elsewhere the same flags are used where the toolchain takes them.
# Debug builds are left alone: _FORTIFY_SOURCE needs an optimised build.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

set(QUENLARK_HARDENED_BUILD_TYPES Release RelWithDebInfo MinSizeRel)
option(QUENLARK_HARDENING "Build optimised builds with the distribution's hardening flags" ON)

if(QUENLARK_HARDENING AND CMAKE_BUILD_TYPE IN_LIST QUENLARK_HARDENED_BUILD_TYPES
   AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND NOT WIN32 AND NOT APPLE)
  set(hardening_compile "")
  set(hardening_link "")
  find_program(DPKG_BUILDFLAGS_EXECUTABLE dpkg-buildflags)
  if(DPKG_BUILDFLAGS_EXECUTABLE)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${DPKG_BUILDFLAGS_EXECUTABLE} --get ${kind}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        continue()
      endif()
      separate_arguments(flags UNIX_COMMAND "${flags}")
      foreach(flag IN LISTS flags)
        if(flag MATCHES "^-D_FORTIFY_SOURCE=|^-fstack-protector|^-fstack-clash-protection$|^-fcf-protection")
          list(APPEND hardening_compile ${flag})
        elseif(flag MATCHES "^-Wl,-z,")
          list(APPEND hardening_link ${flag})
        endif()
      endforeach()
    endforeach()
  endif()

  # The defaults themselves, for whatever dpkg-buildflags did not give (or where it is absent).
  foreach(flag -D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection)
    string(REGEX REPLACE "=.*" "" stem "${flag}")
    if(NOT hardening_compile MATCHES "(^|;)${stem}")
      string(MAKE_C_IDENTIFIER "QUENLARK_CXX_ACCEPTS${flag}" accepted)
      check_cxx_compiler_flag(${flag} ${accepted})
      if(${accepted})
        list(APPEND hardening_compile ${flag})
      endif()
    endif()
  endforeach()
  foreach(flag -Wl,-z,relro -Wl,-z,now)
    if(NOT flag IN_LIST hardening_link)
      string(MAKE_C_IDENTIFIER "QUENLARK_LINKER_ACCEPTS${flag}" accepted)
      check_linker_flag(CXX ${flag} ${accepted})
      if(${accepted})
        list(APPEND hardening_link ${flag})
      endif()
    endif()
  endforeach()

  list(REMOVE_DUPLICATES hardening_compile)
  list(REMOVE_DUPLICATES hardening_link)
  # Set before any target exists, so every library, executable, test and benchmark has them.
  add_compile_options(${hardening_compile})
  add_link_options(${hardening_link})
  message(STATUS "Hardening (${CMAKE_BUILD_TYPE}): ${hardening_compile} ${hardening_link}")
endif()
