# s390x, big-endian (IEEE quadruple `long double`), run under qemu's user-mode emulator.
set(WATERLEVEL_CROSS_TRIPLE s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-s390x-static -L ${WATERLEVEL_CROSS_SYSROOT})
