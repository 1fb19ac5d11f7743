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
# drops code that nothing references. Nothing in a launcher catches a C++
# exception (failures are status codes), so everything it links is built
# without exceptions and unwinding tables (a throw ends in std::terminate
# either way), which keeps the C++ runtime's unwinder and exception support
# out; the linker also keeps every function that has unwinding tables, so this
# is what lets it drop the unused ones. The launcher runs on one thread, so
# function-local statics need no guard (which would bring the thread library).
# Nothing asks for a type at run time either, so no type information is built
# (it would bring the runtime's type-info classes).
# win32/slim_runtime.cpp and win32/abort_on_throw.cpp keep the C++ runtime's
# reporting parts out.
# The size-built code keeps the stack aligned to 4 bytes only (what the x86
# calling convention needs; nothing here uses SSE), so no call pads it.
set(ZV_SETUP_SIZE_OPTIONS "$<$<CONFIG:Release,MinSizeRel>:-Os;-mpreferred-stack-boundary=2>")
set(ZV_SETUP_CODE_OPTIONS -fno-exceptions -fno-asynchronous-unwind-tables -fno-threadsafe-statics -fno-rtti
    "$<$<CONFIG:Release,MinSizeRel>:-ffunction-sections;-fdata-sections>")
set(ZV_SETUP_SIZE_LINK_OPTIONS "$<$<CONFIG:Release,MinSizeRel>:-Wl,--gc-sections>")

# zv_setup_size_options(<target>): the options above for one launcher target.
function(zv_setup_size_options target)
  target_compile_options(${target} PRIVATE ${ZV_SETUP_SIZE_OPTIONS} ${ZV_SETUP_CODE_OPTIONS})
endfunction()

# zv_add_setup_library(<name> <original> [SIZE] [COLD <file name>...]
#                      [EXCLUDE <file name>...] [SOURCES <extra source>...]
#                      [LINK <library>...])
#
# The launcher executables' own build of one of our libraries: the sources of
# <original> (less the EXCLUDE'd file names, plus SOURCES) with the original's
# compile options and definitions, built with the launcher code options above
# and, with SIZE, for size; without SIZE only the COLD files are built for
# size. The libraries themselves stay as they are for the tools and the tests.
function(zv_add_setup_library name original)
  cmake_parse_arguments(L "SIZE" "" "COLD;EXCLUDE;SOURCES;LINK" ${ARGN})
  get_target_property(original_sources ${original} SOURCES)
  get_target_property(original_dir ${original} SOURCE_DIR)
  set(sources)
  foreach(source IN LISTS original_sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${original_dir})
    cmake_path(GET source FILENAME file_name)
    if(NOT file_name IN_LIST L_EXCLUDE)
      list(APPEND sources ${source})
      if(file_name IN_LIST L_COLD)
        set_property(SOURCE ${source} APPEND PROPERTY COMPILE_OPTIONS ${ZV_SETUP_SIZE_OPTIONS})
      endif()
    endif()
  endforeach()
  add_library(${name} STATIC ${sources} ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_LINK})
  foreach(property COMPILE_OPTIONS COMPILE_DEFINITIONS)
    get_target_property(values ${original} ${property})
    if(values)
      set_property(TARGET ${name} APPEND PROPERTY ${property} ${values})
    endif()
  endforeach()
  target_compile_options(${name} PRIVATE ${ZV_SETUP_CODE_OPTIONS})
  if(L_SIZE)
    target_compile_options(${name} PRIVATE ${ZV_SETUP_SIZE_OPTIONS})
  endif()
endfunction()

function(zv_add_setup_exe name)
  cmake_parse_arguments(S "" "ARCHIVE;OUTPUT_DIRECTORY" "DEPENDS" ${ARGN})
  set(sources ${ZV_LAUNCHER_SOURCE_DIR}/win32/win_main.cpp
              ${ZV_LAUNCHER_SOURCE_DIR}/win32/slim_runtime.cpp
              ${ZV_LAUNCHER_SOURCE_DIR}/win32/abort_on_throw.cpp
              ${ZV_LAUNCHER_SOURCE_DIR}/win32/process_entry.cpp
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
  # The launcher's own process entry instead of the runtime's start-up code
  # (win32/process_entry.cpp); data imported without a declaration would need
  # that code's relocation pass, so the link refuses it.
  target_link_options(${name} PRIVATE -nostartfiles -Wl,-e,_WinMainCRTStartup
                      -Wl,--disable-auto-import)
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
