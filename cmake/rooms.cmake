# Each room of src/ seen alone: linebench_room(TARGET ROOM) compiles TARGET against a folder of
# links to ROOM and to the rooms src/layers.txt lets it use, and nothing else, so an include of
# another room is not found. The list is read once, here.
file(STRINGS "${PROJECT_SOURCE_DIR}/src/layers.txt" linebench_layer_lines REGEX "^[a-z]+:")
# A changed list configures again, so that every view follows it.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/layers.txt")
foreach(line IN LISTS linebench_layer_lines)
  string(REGEX MATCH "^([a-z]+):(.*)$" matched "${line}")
  string(STRIP "${CMAKE_MATCH_2}" uses)
  separate_arguments(uses)
  set(LINEBENCH_ROOM_USES_${CMAKE_MATCH_1} ${uses})
endforeach()

function(linebench_room target room)
  set(view "${PROJECT_BINARY_DIR}/rooms/${room}")
  file(MAKE_DIRECTORY "${view}")
  foreach(used IN ITEMS ${room} ${LINEBENCH_ROOM_USES_${room}})
    if(NOT IS_SYMLINK "${view}/${used}")
      file(CREATE_LINK "${PROJECT_SOURCE_DIR}/src/${used}" "${view}/${used}" SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PRIVATE "${view}")
endfunction()
