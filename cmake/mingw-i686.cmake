# Cross build of the 32-bit Windows plug-in (zetexp.dle) and its hosts with mingw-w64.
#   cmake -S . -B build/windows --toolchain cmake/mingw-i686.cmake    (or: --preset windows)
# The posix-thread compilers: the win32-thread ones lack std::thread and std::mutex.
# Every program and library links the C and C++ runtimes (and winpthread) statically, so that
# the results import only system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(ZETEXP_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ZETEXP_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZETEXP_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZETEXP_MINGW_TRIPLET}-windres)

# Real arithmetic in SSE registers: a float expression is computed in single precision and a
# double one in double, as on the 64-bit Linux build, so both write the same track words. The
# x87 default would carry expressions in extended precision into the 16.16 conversions, where a
# value just short of a step loses it. The host calls the plug-in with a stack aligned to 4
# bytes only: functions that keep SSE values on the stack realign it.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")

set(CMAKE_FIND_ROOT_PATH /usr/${ZETEXP_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Windows programs of the build (the test programs) run under Wine when run from the build.
find_program(ZETEXP_WINE wine)
if(ZETEXP_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZETEXP_WINE})
endif()
