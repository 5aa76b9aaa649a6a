# A folder includes only folders below it. Run as a test:
#   cmake -DSOURCE_DIR=<repo> -P cmake/check_layering.cmake
# The module folders from the top down; folders joined by "+" share one layer and may include
# each other.
cmake_minimum_required(VERSION 3.25)
set(layers host+tools+translated menu input settings board audio platform)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(above "")
set(failures "")
foreach(layer IN LISTS layers)
  string(REPLACE "+" ";" folders "${layer}")
  foreach(folder IN LISTS folders)
    if(NOT IS_DIRECTORY "${SOURCE_DIR}/${folder}")
      message(FATAL_ERROR "layer folder ${folder}/ is missing")
    endif()
    file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp"
         "${SOURCE_DIR}/${folder}/*.c")
    foreach(file IN LISTS files)
      file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z0-9_]+/")
      foreach(line IN LISTS lines)
        string(REGEX MATCH "\"([a-z0-9_]+)/" _ "${line}")
        if(CMAKE_MATCH_1 IN_LIST above)
          file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
          string(APPEND failures "  ${shown} includes ${CMAKE_MATCH_1}/, which lies above ${folder}/\n")
        endif()
      endforeach()
    endforeach()
  endforeach()
  list(APPEND above ${folders})
endforeach()

if(failures)
  message(FATAL_ERROR "Includes against the layer order:\n${failures}")
endif()
message(STATUS "layer order held: ${layers}")
