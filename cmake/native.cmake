# Natively: the unit tests against the recording stand-in, and the end-to-end tests, which run
# the cross-built Windows programs under Wine on a private X display.
find_package(GTest REQUIRED)
enable_testing()

file(GLOB LUNOXA_UNIT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp)
add_executable(unit_tests ${LUNOXA_UNIT_SOURCES} ${LUNOXA_CORE_SOURCES}
  src/platform/platform_fake.cpp src/platform/profile_portable.cpp)
lunoxa_warnings(unit_tests)
target_include_directories(unit_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/unit)
target_link_libraries(unit_tests PRIVATE GTest::gtest GTest::gtest_main)
include(GoogleTest)
gtest_discover_tests(unit_tests TEST_PREFIX "unit.")

# The end-to-end suites: each runs the Windows-side driver under Wine with a filter, in one shared
# private environment (X display, compositing manager, Wine prefix) that the fixture starts and stops.
set(LUNOXA_MINGW32_DIR ${CMAKE_SOURCE_DIR}/build/mingw32 CACHE PATH "32-bit Windows build")
set(LUNOXA_MINGW64_DIR ${CMAKE_SOURCE_DIR}/build/mingw64 CACHE PATH "64-bit Windows build")
set(LUNOXA_E2E32_DIR ${CMAKE_SOURCE_DIR}/build/e2e32 CACHE PATH "Windows-side test driver build")
set(LUNOXA_E2E_WORK ${CMAKE_BINARY_DIR}/e2e)
set(LUNOXA_E2E ${CMAKE_SOURCE_DIR}/scripts/e2e)

add_test(NAME e2e.setup COMMAND ${LUNOXA_E2E} start ${LUNOXA_E2E_WORK})
add_test(NAME e2e.cleanup COMMAND ${LUNOXA_E2E} stop ${LUNOXA_E2E_WORK})
set_tests_properties(e2e.setup PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(e2e.cleanup PROPERTIES FIXTURES_CLEANUP wine)

function(lunoxa_e2e name exe filter)
  add_test(NAME e2e.${name}
    COMMAND ${LUNOXA_E2E} run ${LUNOXA_E2E_WORK} ${LUNOXA_E2E32_DIR}/e2e_driver.exe ${exe} --gtest_filter=${filter})
  set_tests_properties(e2e.${name} PROPERTIES FIXTURES_REQUIRED wine RUN_SERIAL TRUE TIMEOUT 900)
endfunction()

lunoxa_e2e(window32 ${LUNOXA_MINGW32_DIR}/Lunoxa.exe "Window.*:Menu.*:*Closing.*:Instance.*:Resources.*")
lunoxa_e2e(window64 ${LUNOXA_MINGW64_DIR}/Lunoxa.exe "Window.*:*Closing.*")

# The committed icon is what its generator makes.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME unit.icon COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/unit/test_icon.py)
