# A folder includes only folders below it. Run as a test:
#   cmake -DSOURCE_DIR=<repo> -P cmake/check_layering.cmake
# The module folders from the top down; folders joined by "+" share one layer and may include
# each other. A listed sub-folder (host/play) is a layer of its own: its files belong to it and
# not to the folder around it, and an include names the deepest listed folder it lies in.
# LAYERS replaces the list, for the script's own test on a small tree.
cmake_minimum_required(VERSION 3.25)
set(layers host+tools+translated host/play menu input settings board audio host/romprep host/crash platform)
if(DEFINED LAYERS)
  string(REPLACE " " ";" layers "${LAYERS}")
endif()

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

# Every listed folder with the index of its layer (0 at the top).
set(folders "")
set(index 0)
foreach(layer IN LISTS layers)
  string(REPLACE "+" ";" members "${layer}")
  foreach(folder IN LISTS members)
    if(NOT IS_DIRECTORY "${SOURCE_DIR}/${folder}")
      message(FATAL_ERROR "layer folder ${folder}/ is missing")
    endif()
    list(APPEND folders ${folder})
    set(layer_of_${folder} ${index})
  endforeach()
  math(EXPR index "${index} + 1")
endforeach()

# The deepest listed folder that `path` (a path from the repository root) lies in; empty for
# none.
function(owning_folder path out)
  set(best "")
  foreach(folder IN LISTS folders)
    string(LENGTH "${folder}/" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    string(LENGTH "${best}" best_length)
    if(head STREQUAL "${folder}/" AND length GREATER best_length)
      set(best "${folder}")
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

set(failures "")
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp"
       "${SOURCE_DIR}/${folder}/*.c")
  foreach(file IN LISTS files)
    owning_folder("${file}" owner)
    if(NOT owner STREQUAL folder)
      continue()  # a listed sub-folder's file, checked as its own
    endif()
    file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z0-9_]+/")
    foreach(line IN LISTS lines)
      string(REGEX MATCH "\"([a-z0-9_/]+)/[^/\"]+\"" _ "${line}")
      owning_folder("${CMAKE_MATCH_1}/" included)
      if(included STREQUAL "")
        continue()
      endif()
      if(layer_of_${included} LESS layer_of_${folder})
        string(APPEND failures "  ${file} includes ${included}/, which lies above ${folder}/\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Includes against the layer order:\n${failures}")
endif()
message(STATUS "layer order held: ${layers}")
