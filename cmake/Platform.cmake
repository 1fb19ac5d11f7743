# Settings that differ between the native and the Windows build.
if(ZV_WINDOWS)
  # A fully static runtime: the .exe and .dll files import only system DLLs.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
else()
  add_compile_definitions(_FILE_OFFSET_BITS=64)
endif()

if(ZV_WINDOWS AND CMAKE_CROSSCOMPILING)
  # One Wine prefix per build tree, created on first use by the wrapper.
  set(ZV_WINE_PREFIX "${CMAKE_BINARY_DIR}/wineprefix")
  configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
endif()
