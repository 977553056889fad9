# The Linux program: the same core on GTK 3 and X11 (the shape extension makes the colour key).
find_package(PkgConfig REQUIRED)
pkg_check_modules(LUNOXA_GTK REQUIRED IMPORTED_TARGET gtk+-3.0 x11 xext)

add_executable(lunoxa ${LUNOXA_CORE_SOURCES} src/platform/platform_gtk.cpp src/platform/picture_gtk.cpp
  src/platform/profile_portable.cpp)
lunoxa_warnings(lunoxa)
target_link_libraries(lunoxa PRIVATE PkgConfig::LUNOXA_GTK)
