# The settings that every Linux cross target shares; each target's file sets
# WATERLEVEL_CROSS_TRIPLE (Debian's name of the target, that of its cross compilers
# and of the directory /usr/TRIPLE with the target's C library) and
# CMAKE_SYSTEM_PROCESSOR, then includes this file.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${WATERLEVEL_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${WATERLEVEL_CROSS_TRIPLE}-g++)
set(WATERLEVEL_CROSS_SYSROOT /usr/${WATERLEVEL_CROSS_TRIPLE})

# Libraries and headers of the target only; programs (and CMake packages, which the
# caller names by their directories) from the build machine.
set(CMAKE_FIND_ROOT_PATH ${WATERLEVEL_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# pkg-config looks at the target's libraries only (none are installed there), never
# at the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} ${WATERLEVEL_CROSS_SYSROOT}/lib/pkgconfig)
