# zv_add_setup_exe(<name> [ARCHIVE <container file>] [OUTPUT_DIRECTORY <dir>])
#
# Builds a launcher executable <name>.exe that carries <container file> as its
# ARCHIVE resource (type "Binary"). Without ARCHIVE (or with an empty one) the
# executable has no ARCHIVE resource. The resource script is generated per
# executable; the container, the icon and the resource ids are listed as
# dependencies, since windres reports none, so changing the container rebuilds
# the executable. The container may itself be the output of a custom command:
# pass a target that makes it through DEPENDS.
set(ZV_LAUNCHER_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "launcher sources, for zv_add_setup_exe")

function(zv_add_setup_exe name)
  cmake_parse_arguments(S "" "ARCHIVE;OUTPUT_DIRECTORY" "DEPENDS" ${ARGN})
  set(sources ${ZV_LAUNCHER_SOURCE_DIR}/win32/win_main.cpp
              ${ZV_LAUNCHER_SOURCE_DIR}/resources/launcher.rc)
  set_source_files_properties(${ZV_LAUNCHER_SOURCE_DIR}/resources/launcher.rc PROPERTIES
    OBJECT_DEPENDS "${ZV_LAUNCHER_SOURCE_DIR}/resources/setup.ico;${ZV_LAUNCHER_SOURCE_DIR}/resources/resource_ids.h")
  if(S_ARCHIVE)
    get_filename_component(ZV_SETUP_ARCHIVE_FILE "${S_ARCHIVE}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})
    set(archive_rc ${CMAKE_CURRENT_BINARY_DIR}/${name}_archive.rc)
    configure_file(${ZV_LAUNCHER_SOURCE_DIR}/resources/archive.rc.in ${archive_rc} @ONLY)
    set_source_files_properties(${archive_rc} PROPERTIES OBJECT_DEPENDS "${ZV_SETUP_ARCHIVE_FILE}")
    list(APPEND sources ${archive_rc})
  endif()
  add_executable(${name} WIN32 ${sources})
  target_link_libraries(${name} PRIVATE zv_launcher_win32)
  # Release launchers carry no symbol table: smaller, and nothing follows the image.
  target_link_options(${name} PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  if(S_OUTPUT_DIRECTORY)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${S_OUTPUT_DIRECTORY})
  endif()
  if(S_DEPENDS)
    add_dependencies(${name} ${S_DEPENDS})
  endif()
endfunction()
