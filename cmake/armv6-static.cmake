# One static marlowen for 32-bit ARMv6 (Raspberry Pi 1 and Zero), which Debian's armhf does not
# reach: Debian's armel toolchain (crossbuild-essential-armel) with the ARMv6 instruction set and
# its C library linked in, so that it runs on any ARM Linux from ARMv6 on, whatever its
# libraries. 64-bit file offsets and times, as in the 32-bit packages.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
# Without the cross compiler, stop here, before CMake has looked at any compiler: what it found
# missing would stay in the build folder and fail the next try once the compiler is there.
find_program(armv6_compiler arm-linux-gnueabi-g++ NO_CACHE)
if(NOT armv6_compiler)
  message(FATAL_ERROR "arm-linux-gnueabi-g++ is missing: install the package "
    "crossbuild-essential-armel (apt-get install crossbuild-essential-armel), then run "
    "cmake --preset armv6-static again.")
endif()
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
set(CMAKE_CXX_FLAGS_INIT "-march=armv6 -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(MARLOWEN_STATIC_PACKAGE armv6-static)
