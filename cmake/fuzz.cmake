# The fuzz targets, built by clang with libFuzzer (the native-asan preset), and in the other native
# build the tests that run that build's unit tests and each fuzz target for a few seconds.
file(GLOB LUNOXA_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_*.cpp)
set(LUNOXA_FUZZ_CODE_rate src/window/numbers.cpp)
set(LUNOXA_FUZZ_CODE_twips src/window/numbers.cpp)
set(LUNOXA_FUZZ_CODE_profile src/platform/profile_portable.cpp src/platform/file_posix.cpp src/platform/text_posix.cpp)
set(LUNOXA_FUZZ_CODE_picture src/platform/picture_bytes.cpp)

if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  foreach(source ${LUNOXA_FUZZ_SOURCES})
    get_filename_component(target ${source} NAME_WE)
    string(REGEX REPLACE "^fuzz_" "" name ${target})
    add_executable(${target} ${source} ${LUNOXA_FUZZ_CODE_${name}})
    lunoxa_warnings(${target})
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  endforeach()
endif()

set(LUNOXA_ASAN_DIR ${CMAKE_SOURCE_DIR}/build/native-asan CACHE PATH
  "Build of the sanitizer unit tests and the fuzz targets")
get_filename_component(lunoxa_asan_dir ${LUNOXA_ASAN_DIR} REALPATH)
get_filename_component(lunoxa_this_dir ${CMAKE_BINARY_DIR} REALPATH)
if(NOT lunoxa_asan_dir STREQUAL lunoxa_this_dir AND EXISTS ${LUNOXA_ASAN_DIR}/CMakeCache.txt)
  add_test(NAME asan.unit_tests COMMAND ${LUNOXA_ASAN_DIR}/unit_tests)
  set_tests_properties(asan.unit_tests PROPERTIES ENVIRONMENT "UBSAN_OPTIONS=print_stacktrace=1")
  foreach(source ${LUNOXA_FUZZ_SOURCES})
    get_filename_component(target ${source} NAME_WE)
    string(REGEX REPLACE "^fuzz_" "" name ${target})
    add_test(NAME fuzz.${name}
      COMMAND ${CMAKE_SOURCE_DIR}/tests/fuzz/run ${LUNOXA_ASAN_DIR}/${target} ${name} 5 ${CMAKE_BINARY_DIR}/fuzz)
    set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 120)
  endforeach()
endif()
