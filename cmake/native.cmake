# Natively: the unit tests against the recording stand-in, and the end-to-end tests, which run
# the cross-built Windows programs under Wine on a private X display.
find_package(GTest REQUIRED)
enable_testing()

file(GLOB LUNOXA_UNIT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp)
add_executable(unit_tests ${LUNOXA_UNIT_SOURCES} ${LUNOXA_CORE_SOURCES}
  src/platform/platform_fake.cpp src/platform/profile_portable.cpp src/platform/file_posix.cpp
  src/platform/picture_bytes.cpp src/platform/desktop_rules.cpp)
lunoxa_warnings(unit_tests)
target_include_directories(unit_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/unit)
# The window managers' table is held against the README's desktop table.
target_compile_definitions(unit_tests PRIVATE LUNOXA_README="${CMAKE_SOURCE_DIR}/README.md")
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

# Four environments: the screen at 96 dots per inch, at 120, and at 144 and 192 (150 % and 200 %
# scaling on Windows 10 and 11, which the manifest's DPI awareness lets the program see).
foreach(dpi 96 120 144 192)
  add_test(NAME e2e.setup${dpi} COMMAND ${LUNOXA_E2E} start ${LUNOXA_E2E_WORK}${dpi} ${dpi})
  add_test(NAME e2e.cleanup${dpi} COMMAND ${LUNOXA_E2E} stop ${LUNOXA_E2E_WORK}${dpi})
  set_tests_properties(e2e.setup${dpi} PROPERTIES FIXTURES_SETUP wine${dpi})
  set_tests_properties(e2e.cleanup${dpi} PROPERTIES FIXTURES_CLEANUP wine${dpi})
endforeach()

# An end-to-end suite: the driver's tests that match filter, run against exe at a screen setting.
function(lunoxa_e2e name exe filter)
  set(dpi 96)
  if(ARGC GREATER 3)
    set(dpi ${ARGV3})
  endif()
  set(lang ja_JP.UTF-8)
  if(ARGC GREATER 4)
    set(lang ${ARGV4})
  endif()
  add_test(NAME e2e.${name}
    COMMAND ${CMAKE_COMMAND} -E env LUNOXA_LANG=${lang} ${LUNOXA_E2E} run ${LUNOXA_E2E_WORK}${dpi} ${LUNOXA_E2E32_DIR}/e2e_driver.exe ${exe} --gtest_filter=${filter})
  set_tests_properties(e2e.${name} PROPERTIES FIXTURES_REQUIRED wine${dpi} RUN_SERIAL TRUE TIMEOUT 900)
endfunction()

lunoxa_e2e(window32 ${LUNOXA_MINGW32_DIR}/Lunoxa.exe "Window.*:Menu.*:*Closing.*:*Instance*:Start*:Resources.*")
lunoxa_e2e(window64 ${LUNOXA_MINGW64_DIR}/Lunoxa.exe "Window.*:*Closing.*:*Instance*:Start*")
lunoxa_e2e(settings32 ${LUNOXA_MINGW32_DIR}/Lunoxa.exe
  "ProfileTableWin.*:ProfileTableOne.*:ProfileOne.*:Restore.*:SettingsEncoding.*:SettingsFolder.*:SettingsFile.*:UserFiles.*:KilledCloses.*")
lunoxa_e2e(settings64 ${LUNOXA_MINGW64_DIR}/Lunoxa.exe
  "SettingsEncoding.*:SettingsFolder.*:SettingsFile.*:UserFiles.*:KilledCloses.*-UserFiles.TwoCopies*")
lunoxa_e2e(modes32 ${LUNOXA_MINGW32_DIR}/Lunoxa.exe "Modes.*:Front.*")
lunoxa_e2e(modes64 ${LUNOXA_MINGW64_DIR}/Lunoxa.exe "Modes.*:Front.*:Restore.*")
lunoxa_e2e(dpi120 ${LUNOXA_MINGW32_DIR}/Lunoxa.exe "Window.*:Front.*:Restore.*" 120)
# At 150 % and 200 % the frame's round trips through the twips of the settings file.
set(LUNOXA_ROUND_TRIPS "Restore.StoredGeometry*:Restore.WhatIsStored*:Restore.OnlyWidth*:Restore.MinimisedClose*")
lunoxa_e2e(dpi144 ${LUNOXA_MINGW32_DIR}/Lunoxa.exe "${LUNOXA_ROUND_TRIPS}" 144)
lunoxa_e2e(dpi192 ${LUNOXA_MINGW32_DIR}/Lunoxa.exe "${LUNOXA_ROUND_TRIPS}" 192)
lunoxa_e2e(german32 ${LUNOXA_MINGW32_DIR}/Lunoxa.exe
  "GermanLocale.*:Restore.WhatIsStored*:ProfileTableWin.*:ProfileTableOne.*:ProfileOne.*" 96 de_DE.UTF-8)

# The picture suites: the pictures and ImageMagick's decodings of them are made afresh under the
# build folder for each run; PngSuite, with its reference decodings and licence, lies in tests/data.
set(LUNOXA_PICTURES ${CMAKE_BINARY_DIR}/pictures)
set(LUNOXA_PNGSUITE ${CMAKE_SOURCE_DIR}/tests/data/pngsuite)
add_test(NAME e2e.pictures COMMAND ${CMAKE_SOURCE_DIR}/scripts/make-test-pictures ${LUNOXA_PICTURES} ${LUNOXA_PNGSUITE})
set_tests_properties(e2e.pictures PROPERTIES FIXTURES_SETUP pictures)
lunoxa_e2e(picture32 ${LUNOXA_MINGW32_DIR}/Lunoxa.exe "Picture*:*/Picture*:PngSuite.*")
lunoxa_e2e(picture64 ${LUNOXA_MINGW64_DIR}/Lunoxa.exe "Picture*:*/Picture*:PngSuite.*")
set_tests_properties(e2e.picture32 e2e.picture64 PROPERTIES FIXTURES_REQUIRED "wine96;pictures"
  ENVIRONMENT "LUNOXA_PICTURES=${LUNOXA_PICTURES};LUNOXA_PNGSUITE=${LUNOXA_PNGSUITE}")

# The committed icon is what its generator makes.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME unit.icon COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/unit/test_icon.py)
# The program reaches the system only through platform/platform.h, and no platform file looks back up.
add_test(NAME unit.layers COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/unit/test_layers.py)

# A newcomer's first make run: the demo on a new Wine prefix with no DISPLAY, ended by Ctrl-C.
add_test(NAME demo.first_run COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/demo/test_first_run.py
  ${CMAKE_SOURCE_DIR} ${LUNOXA_MINGW32_DIR}/Lunoxa.exe ${CMAKE_BINARY_DIR}/demo-first-run)
set_tests_properties(demo.first_run PROPERTIES TIMEOUT 900)
# The same on Linux: the native program on a private display with openbox, ended by Ctrl-C.
add_test(NAME demo.first_run_linux COMMAND Python3::Interpreter
  ${CMAKE_SOURCE_DIR}/tests/demo/test_first_run_linux.py ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/build/linux/lunoxa
  ${CMAKE_BINARY_DIR}/demo-first-run-linux)
set_tests_properties(demo.first_run_linux PROPERTIES TIMEOUT 300)

# The release: dist.make packs build/dist as make dist does, from the executables the end-to-end
# suites run; dist.unpack unpacks it afresh; e2e.dist32 starts the unpacked program with settings
# made from the zip's sample; dist.contents reads the zip; dist.reproducible builds twice.
file(STRINGS ${CMAKE_SOURCE_DIR}/src/app/version.h LUNOXA_VERSION_LINE REGEX "^#define LUNOXA_VERSION_TEXT ")
string(REGEX REPLACE ".*\"(.*)\".*" "\\1" LUNOXA_VERSION_TEXT "${LUNOXA_VERSION_LINE}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/app/version.h)
set(LUNOXA_DIST_DIR ${CMAKE_SOURCE_DIR}/build/dist)
set(LUNOXA_DIST_ZIP ${LUNOXA_DIST_DIR}/Lunoxa-${LUNOXA_VERSION_TEXT}.zip)
set(LUNOXA_DIST_WORK ${CMAKE_BINARY_DIR}/dist-unpacked)
set(LUNOXA_LINUX_DIR ${CMAKE_SOURCE_DIR}/build/linux CACHE PATH "Linux build")
add_test(NAME dist.make COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/make-dist
  --mingw32 ${LUNOXA_MINGW32_DIR} --mingw64 ${LUNOXA_MINGW64_DIR} --linux ${LUNOXA_LINUX_DIR} --linux-missing-ok
  --out ${LUNOXA_DIST_DIR})
add_test(NAME dist.unpack COMMAND ${CMAKE_SOURCE_DIR}/tests/dist/unpack ${LUNOXA_DIST_ZIP} ${LUNOXA_DIST_WORK})
add_test(NAME dist.contents COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/dist/test_contents.py
  ${LUNOXA_DIST_ZIP} ${LUNOXA_MINGW32_DIR}/Lunoxa.exe ${LUNOXA_MINGW64_DIR}/Lunoxa.exe)
set_tests_properties(dist.make PROPERTIES FIXTURES_SETUP dist)
set_tests_properties(dist.unpack PROPERTIES FIXTURES_REQUIRED dist FIXTURES_SETUP distunpacked)
set_tests_properties(dist.contents PROPERTIES FIXTURES_REQUIRED dist)
lunoxa_e2e(dist32 ${LUNOXA_MINGW32_DIR}/Lunoxa.exe "Dist.*")
set_tests_properties(e2e.dist32 PROPERTIES FIXTURES_REQUIRED "wine96;distunpacked" ENVIRONMENT LUNOXA_DIST=${LUNOXA_DIST_WORK})
add_test(NAME dist.reproducible COMMAND ${CMAKE_SOURCE_DIR}/tests/dist/reproducible windows)
set_tests_properties(dist.reproducible PROPERTIES TIMEOUT 900)

# The Linux release, packed by dist.make from the Linux build: dist.linux reads the Debian package and
# the portable archive back, dist.lintian runs lintian on the package, e2e.linux_dist starts the
# program from each on a private display with openbox, dist.reproducible_linux builds them twice, and
# dist.debian builds the source package of debian/ with dpkg-buildpackage from a copy of the tree and
# compares its binary package with the hand-packed one. Each is skipped (exit status 77) while
# build/linux/lunoxa is not built. dist.metainfo checks the AppStream metainfo of dist/linux.
set(LUNOXA_LINUX_BINARY ${LUNOXA_LINUX_DIR}/lunoxa)
set(LUNOXA_DIST_DEB ${LUNOXA_DIST_DIR}/lunoxa_${LUNOXA_VERSION_TEXT}_amd64.deb)
set(LUNOXA_DIST_TAR ${LUNOXA_DIST_DIR}/lunoxa-${LUNOXA_VERSION_TEXT}-linux-x86_64.tar.gz)
add_test(NAME dist.linux COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/dist/test_linux.py
  ${LUNOXA_DIST_DIR} ${LUNOXA_LINUX_BINARY})
add_test(NAME dist.lintian COMMAND ${CMAKE_SOURCE_DIR}/tests/dist/lintian ${LUNOXA_DIST_DEB} ${LUNOXA_LINUX_BINARY})
add_test(NAME e2e.linux_dist COMMAND ${CMAKE_SOURCE_DIR}/tests/dist/linux-run
  ${LUNOXA_DIST_DEB} ${LUNOXA_DIST_TAR} ${LUNOXA_LINUX_BINARY})
add_test(NAME dist.reproducible_linux COMMAND ${CMAKE_SOURCE_DIR}/tests/dist/reproducible linux)
set_tests_properties(dist.linux dist.lintian e2e.linux_dist PROPERTIES FIXTURES_REQUIRED dist SKIP_RETURN_CODE 77)
set_tests_properties(e2e.linux_dist PROPERTIES TIMEOUT 300)
set_tests_properties(dist.reproducible_linux PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900)
add_test(NAME dist.debian COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/dist/test_debian.py
  ${LUNOXA_DIST_DEB} ${LUNOXA_LINUX_BINARY})
set_tests_properties(dist.debian PROPERTIES FIXTURES_REQUIRED dist SKIP_RETURN_CODE 77 TIMEOUT 900)
add_test(NAME dist.metainfo COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/dist/test_metainfo.py)

# The sanitizer build's unit tests and the fuzz targets.
include(${CMAKE_SOURCE_DIR}/cmake/fuzz.cmake)

# What the executables import, against the committed list.
add_test(NAME imports COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-imports
  ${LUNOXA_MINGW32_DIR}/Lunoxa.exe ${LUNOXA_MINGW64_DIR}/Lunoxa.exe)
# The manifest and the icon group in each executable, read from its PE resource directory.
add_test(NAME resources COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/tests/unit/test_resources.py
  ${LUNOXA_MINGW32_DIR}/Lunoxa.exe ${LUNOXA_MINGW64_DIR}/Lunoxa.exe)

# The table of bad settings files and picture names, with each executable.
lunoxa_e2e(badinput32 ${LUNOXA_MINGW32_DIR}/Lunoxa.exe "BadInput*")
lunoxa_e2e(badinput64 ${LUNOXA_MINGW64_DIR}/Lunoxa.exe "BadInput*")

# The Linux program, run for real on private X displays.
include(${CMAKE_SOURCE_DIR}/cmake/linux-e2e.cmake)
