# The layering as a step of the build: every quoted include of src/ is resolved as the compiler
# finds it (next to the including file first, then in the room views of cmake/rooms.cmake) and must
# land in the including room or a room src/layers.txt lets it use. The views alone cannot stop
# `#include "../export/csv.h"`: a quoted include is looked up next to the including file before
# any include folder. Included by CMakeLists.txt, this file adds the target linebench_layers, which
# runs itself in script mode (-P) whenever a source or the list changes and fails the build on any
# fault; tests/layers_test.py checks the same rule in the test suite.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  file(GLOB_RECURSE linebench_layer_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/*.h"
       "${PROJECT_SOURCE_DIR}/src/*.cpp")
  set(stamp "${PROJECT_BINARY_DIR}/layers.checked")
  add_custom_command(
    OUTPUT "${stamp}"
    COMMAND "${CMAKE_COMMAND}" "-DSRC=${PROJECT_SOURCE_DIR}/src" "-DSTAMP=${stamp}"
            -P "${CMAKE_CURRENT_LIST_FILE}"
    DEPENDS ${linebench_layer_sources} "${PROJECT_SOURCE_DIR}/src/layers.txt"
            "${CMAKE_CURRENT_LIST_FILE}"
    COMMENT "Checking the includes of src/ against src/layers.txt"
    VERBATIM)
  add_custom_target(linebench_layers ALL DEPENDS "${stamp}")
  add_dependencies(linebench linebench_layers)
  return()
endif()

# Script mode: SRC is the source folder, STAMP the file written when every include holds.
cmake_minimum_required(VERSION 3.25)
file(STRINGS "${SRC}/layers.txt" lines REGEX "^[a-z_]+:")
set(rooms "")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^([a-z_]+):(.*)$" matched "${line}")
  string(STRIP "${CMAKE_MATCH_2}" uses)
  separate_arguments(uses)
  list(APPEND rooms "${CMAKE_MATCH_1}")
  set(uses_${CMAKE_MATCH_1} ${uses})
endforeach()

# The room of a path inside SRC: its first folder, or main for the files at the top.
function(room_of path out)
  file(RELATIVE_PATH relative "${SRC}" "${path}")
  if(relative MATCHES "^([^/]+)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} main PARENT_SCOPE)
  endif()
endfunction()

set(faults "")
file(GLOB_RECURSE sources "${SRC}/*.h" "${SRC}/*.cpp")
foreach(source IN LISTS sources)
  room_of("${source}" room)
  get_filename_component(folder "${source}" DIRECTORY)
  file(RELATIVE_PATH shown "${SRC}" "${source}")
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]*\"")
  foreach(include IN LISTS includes)
    string(REGEX REPLACE "^[^\"]*\"([^\"]*)\".*$" "\\1" header "${include}")
    if(header MATCHES "(^|/)\\.\\.(/|$)" OR IS_ABSOLUTE "${header}")
      list(APPEND faults "src/${shown}: \"${header}\" climbs out of the room ${room}")
      continue()
    endif()
    # Where the compiler finds it: beside the file, else in a room view (SRC stands for them).
    if(EXISTS "${folder}/${header}")
      set(found "${folder}/${header}")
    elseif(EXISTS "${SRC}/${header}")
      set(found "${SRC}/${header}")
    else()
      continue()  # a generated header (build_facts.h, code_sizes.h), none of a room's
    endif()
    room_of("${found}" target)
    if(NOT target STREQUAL room AND NOT target IN_LIST uses_${room})
      list(APPEND faults "src/${shown}: \"${header}\" is in ${target}/, which ${room} may not use")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n" text)
  file(REMOVE "${STAMP}")
  message(FATAL_ERROR "the includes break the layering of src/layers.txt:\n${text}")
endif()
file(TOUCH "${STAMP}")
