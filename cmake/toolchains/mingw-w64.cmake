# What the Windows cross builds share, with Debian's mingw-w64 for the target
# WATERLEVEL_MINGW_TRIPLET (set by the toolchain file that includes this one): the POSIX
# threads variant, which std::thread and GoogleTest's threads need, and programs linked
# statically, so that they run under wine or on Windows without DLLs of the toolchain
# beside them.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${WATERLEVEL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WATERLEVEL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${WATERLEVEL_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${WATERLEVEL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
