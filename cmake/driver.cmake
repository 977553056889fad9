# The Windows-side end-to-end test driver, which starts the program and looks at it.

# GoogleTest from Debian's sources, with its own flags.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
file(GLOB LUNOXA_E2E_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/e2e/*.cpp)
# The program's own profile functions, run against the shared table of cases as the system's are.
add_executable(e2e_driver ${LUNOXA_E2E_SOURCES} ${CMAKE_SOURCE_DIR}/src/platform/profile_portable.cpp
  ${CMAKE_SOURCE_DIR}/src/platform/profile_win.cpp)
lunoxa_warnings(e2e_driver)
target_include_directories(e2e_driver PRIVATE ${CMAKE_SOURCE_DIR}/tests/e2e)
target_compile_definitions(e2e_driver PRIVATE _WIN32_WINNT=0x0501 WINVER=0x0501 UNICODE _UNICODE)
target_link_libraries(e2e_driver PRIVATE gtest user32 gdi32 version)
target_link_options(e2e_driver PRIVATE -static -municode)
