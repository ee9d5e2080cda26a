# Cross build for Windows with Debian's mingw-w64 (the -posix compilers, for std::thread), for
# the target that the including toolchain file names in marlowen_mingw_target (the compiler's
# triplet, as x86_64-w64-mingw32) and CMAKE_SYSTEM_PROCESSOR. The programs it builds run under
# Wine through cmake/wine-run.sh, so CTest and the test discovery at build time work on Linux
# as they do natively.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${marlowen_mingw_target}-gcc-posix)
set(CMAKE_CXX_COMPILER ${marlowen_mingw_target}-g++-posix)
set(CMAKE_RC_COMPILER ${marlowen_mingw_target}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${marlowen_mingw_target})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every Windows program of the build runs in the build's own Wine prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR
  "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${CMAKE_BINARY_DIR}/wineprefix")
