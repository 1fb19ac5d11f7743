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

# What travels in every setup.exe is built for size in release builds: -Os,
# and a section per function and variable, so that the linker (--gc-sections)
# drops launcher code that nothing references. The launcher code catches no
# C++ exception anywhere (failures are status codes), so it is built without
# the unwinding tables and landing pads that only a handler would use (a throw
# ends in std::terminate either way); the linker keeps every function that has
# unwinding tables, so this is also what lets it drop the unused ones.
# win32/slim_runtime.cpp keeps the C++ runtime's reporting parts out.
set(ZV_SETUP_SIZE_OPTIONS "$<$<CONFIG:Release,MinSizeRel>:-Os;-ffunction-sections;-fdata-sections>")
set(ZV_SETUP_SIZE_LINK_OPTIONS "$<$<CONFIG:Release,MinSizeRel>:-Wl,--gc-sections>")

# zv_setup_size_options(<target>): the options above for one launcher target.
function(zv_setup_size_options target)
  target_compile_options(${target} PRIVATE ${ZV_SETUP_SIZE_OPTIONS} -fno-exceptions
                         -fno-asynchronous-unwind-tables)
endfunction()

function(zv_add_setup_exe name)
  cmake_parse_arguments(S "" "ARCHIVE;OUTPUT_DIRECTORY" "DEPENDS" ${ARGN})
  set(sources ${ZV_LAUNCHER_SOURCE_DIR}/win32/win_main.cpp
              ${ZV_LAUNCHER_SOURCE_DIR}/win32/slim_runtime.cpp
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
  zv_setup_size_options(${name})
  target_link_options(${name} PRIVATE ${ZV_SETUP_SIZE_LINK_OPTIONS})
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
