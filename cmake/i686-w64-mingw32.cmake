# Cross-builds linebench as a 32-bit Windows console program with Debian's mingw-w64, and runs its
# tests under Wine. Use: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32.cmake ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

# The -posix thread model: GoogleTest needs std::mutex, which GCC 12's -win32 model lacks.
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest and test discovery run the .exe files through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# SSE2 code for a 32-bit Windows stack: Windows only promises 4-byte stack alignment at a call,
# while __m128i values spilled to the stack want 16, so every function that keeps one there
# realigns its own frame. (Debian's mingw-w64 GCC does so by default; saying it keeps the build
# safe with a compiler that does not.)
set(CMAKE_C_FLAGS_INIT "-msse2 -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mstackrealign")
# libgcc, libstdc++ and winpthread linked in, so the .exe needs only the DLLs Windows ships.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
