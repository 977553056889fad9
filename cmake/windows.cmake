# The Windows program.

add_executable(Lunoxa WIN32 ${LUNOXA_CORE_SOURCES} src/platform/platform_win.cpp src/platform/picture_win.cpp
  src/platform/picture_file_win.cpp src/platform/picture_wic_win.cpp src/platform/picture_ole_win.cpp
  src/platform/profile_win.cpp src/platform/profile_portable.cpp src/platform/picture_bytes.cpp
  src/platform/runtime_win.cpp
  src/resources/lunoxa.rc)
lunoxa_warnings(Lunoxa)
target_compile_definitions(Lunoxa PRIVATE _WIN32_WINNT=0x0500 WINVER=0x0500)
target_link_libraries(Lunoxa PRIVATE user32 gdi32 kernel32 ole32 oleaut32)
set_source_files_properties(src/resources/lunoxa.rc PROPERTIES
  OBJECT_DEPENDS "${CMAKE_SOURCE_DIR}/src/resources/icon.rc.inc;${CMAKE_SOURCE_DIR}/src/resources/lunoxa.manifest;${CMAKE_SOURCE_DIR}/src/app/version.h;${CMAKE_SOURCE_DIR}/src/resources/texts.h")

if(MINGW)
  set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -I${CMAKE_SOURCE_DIR}/src -I${CMAKE_SOURCE_DIR}/src/resources")
  # Old Windows loads only images whose subsystem version it knows: 5.0 is Windows 2000, and
  # 5.2 the first 64-bit Windows.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(LUNOXA_SUBSYSTEM 5,--minor-subsystem-version,2,--major-os-version,5,--minor-os-version,2)
  else()
    set(LUNOXA_SUBSYSTEM 5,--minor-subsystem-version,0,--major-os-version,5,--minor-os-version,0)
    # 32-bit Windows finds its exception handlers through a chain on the stack, not through
    # tables, so the program needs no unwind tables of its own. 64-bit Windows walks every frame
    # by its table, so there they stay.
    target_compile_options(Lunoxa PRIVATE -fno-asynchronous-unwind-tables)
    # The static runtime's objects bring such tables all the same (6 KiB); the linker drops them.
    target_link_options(Lunoxa PRIVATE -Wl,-T,${CMAKE_SOURCE_DIR}/cmake/no-unwind-tables.ld)
    set_property(TARGET Lunoxa APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/no-unwind-tables.ld)
    # On 64-bit Windows a large-address-aware 32-bit program has 4 GB of address space instead of
    # 2 GB: room for a large picture and the decoder's copy of it.
    target_link_options(Lunoxa PRIVATE -Wl,--large-address-aware)
  endif()
  # The program throws and catches nothing: the runtime's failure reports are handled in
  # runtime_win.cpp, which keeps the exception machinery out of the executable. Source and build
  # folders are named relatively wherever the compiler records a path (__FILE__, debug
  # information), so that the folder of a build never shows in its executable.
  target_compile_options(Lunoxa PRIVATE -fno-exceptions -fno-rtti -ffunction-sections -fdata-sections
    -ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)
  # The steps of a file's examination and of WIC's decoding are routines called once each: inlined
  # into one another they take 0.3 KiB more of the executable, and run no faster.
  set_source_files_properties(src/platform/picture_file_win.cpp src/platform/picture_wic_win.cpp
    PROPERTIES COMPILE_OPTIONS -fno-inline-functions-called-once)
  # A static runtime, so that the program needs only DLLs that ship with Windows; no time stamp,
  # so that two builds of one commit are identical.
  target_link_options(Lunoxa PRIVATE -static -static-libgcc -static-libstdc++ -s -Wl,--gc-sections
    -Wl,--no-insert-timestamp -Wl,--major-subsystem-version,${LUNOXA_SUBSYSTEM})
else()
  target_compile_options(Lunoxa PRIVATE /utf-8)
  target_link_options(Lunoxa PRIVATE /MANIFEST:NO)
  set_property(TARGET Lunoxa PROPERTY MSVC_RUNTIME_LIBRARY "MultiThreaded")
endif()

