# One static marlowen for any x86_64 Linux, whatever its C library (Alpine's musl, an old
# glibc): musl and LLVM's libc++ linked in. Zig's clang builds it, as it brings both for this
# target; MARLOWEN_ZIG is the zig program (.ci/zig.sh prints it).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MARLOWEN_ZIG "" CACHE FILEPATH "The zig compiler (.ci/zig.sh fetches one)")
if(NOT MARLOWEN_ZIG AND DEFINED ENV{MARLOWEN_ZIG})
  set(MARLOWEN_ZIG $ENV{MARLOWEN_ZIG})
endif()
if(NOT MARLOWEN_ZIG)
  message(FATAL_ERROR "Set MARLOWEN_ZIG to the zig program: -DMARLOWEN_ZIG=$(bash .ci/zig.sh)")
endif()
# CMake wants one program as the compiler: a two-line script that is zig's c++ for the target.
set(marlowen_zig_cxx ${CMAKE_BINARY_DIR}/zig-c++-x86_64-linux-musl)
file(WRITE ${marlowen_zig_cxx}
  "#!/bin/sh\nexec '${MARLOWEN_ZIG}' c++ -target x86_64-linux-musl \"$@\"\n")
file(CHMOD ${marlowen_zig_cxx} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
  GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CXX_COMPILER ${marlowen_zig_cxx})
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# Nothing of this machine's glibc libraries: GoogleTest is built from its sources.
set(CMAKE_FIND_ROOT_PATH ${CMAKE_BINARY_DIR}/no-libraries)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(MARLOWEN_STATIC_PACKAGE linux-x86_64-static)
