# i386, the 32-bit x86 (x87 `long double`, no 128-bit integer in the compiler).
# Its programs run directly on an x86-64 kernel: they are linked to load the cross
# C library and C++ library from /usr/i686-linux-gnu, so no 32-bit runtime packages
# of the build machine are needed. The search path is an old-style RPATH, which
# also serves the libraries' own dependencies (libm of libstdc++); a RUNPATH would
# not.
set(WATERLEVEL_CROSS_TRIPLE i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-Wl,--dynamic-linker=${WATERLEVEL_CROSS_SYSROOT}/lib/ld-linux.so.2 -Wl,--disable-new-dtags -Wl,-rpath,${WATERLEVEL_CROSS_SYSROOT}/lib")
