# The Linux program: the same core on GTK 3 and X11 (the shape extension makes the colour key).
find_package(PkgConfig REQUIRED)
pkg_check_modules(LUNOXA_GTK REQUIRED IMPORTED_TARGET gtk+-3.0 x11 xext)

add_executable(lunoxa ${LUNOXA_CORE_SOURCES} src/platform/platform_gtk.cpp src/platform/desktop_rules.cpp
  src/platform/desktop_x11.cpp src/platform/frame_x11.cpp src/platform/shape_x11.cpp src/platform/opacity_x11.cpp
  src/platform/identity_x11.cpp src/platform/buffer_gtk.cpp src/platform/menu_gtk.cpp src/platform/system_gtk.cpp
  src/platform/picture_gtk.cpp src/platform/picture_bytes.cpp src/platform/profile_portable.cpp
  src/platform/file_posix.cpp src/platform/text_posix.cpp)
lunoxa_warnings(lunoxa)
target_link_libraries(lunoxa PRIVATE PkgConfig::LUNOXA_GTK)

# The program's icon, the same file as the Windows resource, compiled in as bytes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/resources/lunoxa.ico)
file(READ ${CMAKE_SOURCE_DIR}/src/resources/lunoxa.ico LUNOXA_ICON_HEX HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," LUNOXA_ICON_BYTES "${LUNOXA_ICON_HEX}")
string(CONCAT LUNOXA_ICON_SOURCE
  "// The program's icon file, made from src/resources/lunoxa.ico by the build.\n"
  "#include <cstddef>\n"
  "extern const unsigned char ICON_DATA[] = {${LUNOXA_ICON_BYTES}};\n"
  "extern const std::size_t ICON_SIZE = sizeof ICON_DATA;\n")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/icon_data.cpp CONTENT "${LUNOXA_ICON_SOURCE}")
target_sources(lunoxa PRIVATE ${CMAKE_BINARY_DIR}/generated/icon_data.cpp)

# Hardened as Debian builds its programs: checked buffer functions, read-only relocations bound at start.
target_compile_definitions(lunoxa PRIVATE _FORTIFY_SOURCE=2)
target_compile_options(lunoxa PRIVATE -fstack-protector-strong)
target_link_options(lunoxa PRIVATE -Wl,-z,relro,-z,now)

# /usr/bin/lunoxa for cmake --install and the Debian source package; debian/ installs the files around it.
include(GNUInstallDirs)
install(TARGETS lunoxa)
