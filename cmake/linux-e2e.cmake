# The Linux program's end-to-end suites: a driver that starts its own Xvfb display with one desktop
# of tests/linux/desktops.def (openbox unless a suite names another; xcompmgr for the blending
# suite) and runs the real lunoxa from build/linux with real input.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LUNOXA_X11_TEST REQUIRED IMPORTED_TARGET x11 xext xtst)
# GTK draws the reference menus the program's menu is compared with.
pkg_check_modules(LUNOXA_GTK_TEST REQUIRED IMPORTED_TARGET gtk+-3.0)
set(LUNOXA_LINUX_DIR ${CMAKE_SOURCE_DIR}/build/linux CACHE PATH "Linux program build")

# The harness, which the benchmark's Linux rows use too.
set(LUNOXA_LINUX_HARNESS tests/linux/harness.cpp tests/linux/session.cpp tests/linux/desktops.cpp
  tests/linux/processes.cpp tests/linux/app.cpp tests/linux/windows.cpp tests/linux/screen.cpp tests/linux/input.cpp
  tests/linux/backdrop.cpp tests/linux/files.cpp tests/linux/fixture.cpp)
file(GLOB LUNOXA_LINUX_E2E_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/linux/test_*.cpp)
add_executable(linux_e2e ${LUNOXA_LINUX_E2E_SOURCES} ${LUNOXA_LINUX_HARNESS} src/platform/profile_portable.cpp
  src/platform/file_posix.cpp src/platform/text_posix.cpp)
lunoxa_warnings(linux_e2e)
target_compile_definitions(linux_e2e PRIVATE LUNOXA_PROGRAM="${LUNOXA_LINUX_DIR}/lunoxa")
target_link_libraries(linux_e2e PRIVATE PkgConfig::LUNOXA_X11_TEST PkgConfig::LUNOXA_GTK_TEST
  GTest::gtest GTest::gtest_main)

# The benchmark's Linux rows (make bench) and their bare GTK baseline.
add_executable(linux_bare tests/linux/bench/bare_gtk.cpp)
lunoxa_warnings(linux_bare)
target_link_libraries(linux_bare PRIVATE PkgConfig::LUNOXA_GTK_TEST PkgConfig::LUNOXA_X11_TEST)
add_executable(linux_bench tests/linux/bench/bench_main.cpp ${LUNOXA_LINUX_HARNESS})
lunoxa_warnings(linux_bench)
target_compile_definitions(linux_bench PRIVATE LUNOXA_PROGRAM="${LUNOXA_LINUX_DIR}/lunoxa"
  LUNOXA_BARE="$<TARGET_FILE:linux_bare>" LUNOXA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
target_link_libraries(linux_bench PRIVATE PkgConfig::LUNOXA_X11_TEST GTest::gtest GTest::gtest_main)

# One suite per display: a ragged shape or a stuck window never reaches the next suite.
function(lunoxa_linux_e2e name filter)
  add_test(NAME linux.${name} COMMAND linux_e2e --gtest_filter=${filter})
  set_tests_properties(linux.${name} PROPERTIES TIMEOUT 600
    ENVIRONMENT "LUNOXA_LINUX_WORK=${CMAKE_BINARY_DIR}/linux-e2e/${name};${ARGN}")
endfunction()

lunoxa_linux_e2e(window "Resolutions/*:Window.*:Start.*")
lunoxa_linux_e2e(instance "Instance.*")
lunoxa_linux_e2e(modes "Modes.*:Front.*")
lunoxa_linux_e2e(menu "Menu.*")
lunoxa_linux_e2e(shape "Shape.*")
# The shared picture set, made by the e2e.pictures fixture of native.cmake.
lunoxa_linux_e2e(picture "Picture.*" "LUNOXA_PICTURES=${CMAKE_BINARY_DIR}/pictures")
set_tests_properties(linux.picture PROPERTIES FIXTURES_REQUIRED pictures)
lunoxa_linux_e2e(blending "Blending.*" "LUNOXA_COMPOSITOR=1")
# The same window, picture and shape checks at a window scale of 2 (200 %), in device pixels.
lunoxa_linux_e2e(window.scale2 "Resolutions/*:Window.SixStarts*:Window.German*:Window.FirstRun*" "GDK_SCALE=2")
lunoxa_linux_e2e(picture.scale2 "Picture.EveryDevicePixel*:Picture.Exif*"
  "LUNOXA_PICTURES=${CMAKE_BINARY_DIR}/pictures" "GDK_SCALE=2")
set_tests_properties(linux.picture.scale2 PROPERTIES FIXTURES_REQUIRED pictures)
lunoxa_linux_e2e(shape.scale2 "Shape.HolesAre*:Modes.WhitePixels*" "GDK_SCALE=2")
lunoxa_linux_e2e(closing "Ways/Closing.*")
lunoxa_linux_e2e(files "Files.*")
# A short run of the benchmark's Linux rows: that it starts and measures every row; no figure counts.
add_test(NAME linux.bench-smoke COMMAND ${CMAKE_SOURCE_DIR}/scripts/bench-linux --smoke)
set_tests_properties(linux.bench-smoke PROPERTIES TIMEOUT 300)
# The desktops' table: one display per row of tests/linux/desktops.def (its first quoted word is
# the row's name), whose window manager starts once for the row's checks.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/linux/desktops.def)
file(STRINGS ${CMAKE_SOURCE_DIR}/tests/linux/desktops.def LUNOXA_DESKTOP_ROWS REGEX "^{\"")
foreach(row IN LISTS LUNOXA_DESKTOP_ROWS)
  string(REGEX REPLACE "^{\"([a-z0-9_]+)\".*" "\\1" desktop "${row}")
  lunoxa_linux_e2e(desktop.${desktop} "Desktops/OnDesktop.*/${desktop}" "LUNOXA_DESKTOP=${desktop}")
endforeach()
# The window manager replaced while the program runs, on a display of the test's own.
lunoxa_linux_e2e(desktop.replaced "ReplacedManager.*")
