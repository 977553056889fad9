# The benchmark: its Windows-side driver and the two baselines it measures Lunoxa.exe against, a
# bare window and a decode-only program, built with the program's toolchain and flags.
foreach(target bench_driver bare decode)
  if(target STREQUAL bench_driver)
    add_executable(${target} ${CMAKE_SOURCE_DIR}/tests/bench/bench_main.cpp ${CMAKE_SOURCE_DIR}/tests/e2e/backdrop.cpp
      ${CMAKE_SOURCE_DIR}/tests/e2e/files.cpp)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/e2e)
  else()
    add_executable(${target} ${CMAKE_SOURCE_DIR}/tests/bench/${target}.cpp)
  endif()
  lunoxa_warnings(${target})
  target_compile_definitions(${target} PRIVATE _WIN32_WINNT=0x0501 WINVER=0x0501 PSAPI_VERSION=1 UNICODE _UNICODE)
  target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
  target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++ -municode -s -Wl,--gc-sections)
endforeach()
target_link_libraries(bench_driver PRIVATE user32 gdi32 ole32 psapi)
target_link_libraries(bare PRIVATE user32 gdi32 ole32)
target_link_libraries(decode PRIVATE gdi32 ole32)
# The baselines are GUI programs, as Lunoxa.exe is: no console is made for them.
set_target_properties(bare decode PROPERTIES WIN32_EXECUTABLE ON)
