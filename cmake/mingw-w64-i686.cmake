# Cross build for 32-bit Windows (package g++-mingw-w64-i686-posix); its programs need Wine's
# 32-bit half (wine32, of the i386 architecture) to run here.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(marlowen_mingw_target i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
