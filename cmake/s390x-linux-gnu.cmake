# The program and its tests for s390x, the big-endian machine Debian builds for, run here under
# qemu-user: Debian's cross compiler (g++-s390x-linux-gnu) and emulator (qemu-user). Linked
# statically, so that the emulator needs no s390x libraries, and the tests start the program
# through the emulator themselves (no binfmt_misc registration, which would change the host).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_FIND_ROOT_PATH /usr/s390x-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
find_program(MARLOWEN_QEMU_S390X qemu-s390x REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${MARLOWEN_QEMU_S390X})
