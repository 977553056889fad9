# Compilers of the MinGW-w64 triplet set by the including toolchain file. The program uses the
# win32 thread model (no winpthread DLL, smaller); the test driver needs the posix one, because
# GoogleTest wants std::mutex.
set(LUNOXA_THREAD_MODEL win32 CACHE STRING "MinGW-w64 thread model: win32 or posix")
find_program(CMAKE_C_COMPILER NAMES ${LUNOXA_TRIPLET}-gcc-${LUNOXA_THREAD_MODEL} REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${LUNOXA_TRIPLET}-g++-${LUNOXA_THREAD_MODEL} REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${LUNOXA_TRIPLET}-windres REQUIRED)
set(CMAKE_FIND_ROOT_PATH /usr/${LUNOXA_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
