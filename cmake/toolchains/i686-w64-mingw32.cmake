# Cross build for 32-bit Windows on x86 with Debian's mingw-w64 (mingw-w64.cmake).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(WATERLEVEL_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
