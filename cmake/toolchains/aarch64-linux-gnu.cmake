# arm64 (IEEE quadruple `long double`), run under qemu's user-mode emulator.
set(WATERLEVEL_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64-static -L ${WATERLEVEL_CROSS_SYSROOT})
