# Cross-compiles for 32-bit Windows with the MinGW-w64 toolchain
# (Debian/Ubuntu: g++-mingw-w64-i686). The program uses Win32 threads itself,
# but the C++ runtime's std::thread/std::atomic support needs the posix
# thread model, so the -posix compiler is preferred when it exists.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(GUNTAVEL_MINGW_PREFIX i686-w64-mingw32)
find_program(GUNTAVEL_MINGW_CXX NAMES ${GUNTAVEL_MINGW_PREFIX}-g++-posix ${GUNTAVEL_MINGW_PREFIX}-g++ REQUIRED)
find_program(GUNTAVEL_MINGW_CC NAMES ${GUNTAVEL_MINGW_PREFIX}-gcc-posix ${GUNTAVEL_MINGW_PREFIX}-gcc)
find_program(GUNTAVEL_MINGW_RC NAMES ${GUNTAVEL_MINGW_PREFIX}-windres)
set(CMAKE_CXX_COMPILER ${GUNTAVEL_MINGW_CXX})
if(GUNTAVEL_MINGW_CC)
  set(CMAKE_C_COMPILER ${GUNTAVEL_MINGW_CC})
endif()
if(GUNTAVEL_MINGW_RC)
  set(CMAKE_RC_COMPILER ${GUNTAVEL_MINGW_RC})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${GUNTAVEL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Doubles stay doubles: SSE2 arithmetic instead of the x87 stack, so every
# result is rounded to 64 bits exactly as on x86-64. (The top-level build adds
# the same flags for any 32-bit x86 target; they are set here too so that every
# translation unit, including the C++ runtime glue, sees them.)
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
# One self-contained .exe: the GCC and C++ runtimes and winpthread linked in,
# so only system DLLs are imported.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
