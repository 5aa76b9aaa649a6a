# Shared build rules for the module folders.

set(VORNAK_WARNINGS -Wall -Wextra -Werror)

# One back end per platform, chosen by the file name's suffix in every library and test folder:
# *_win.cpp (and *_win_test.cpp) on Windows only, *_posix.cpp and *_linux.cpp (and their
# _test.cpp) elsewhere only.
if(WIN32)
  set(VORNAK_OTHER_PLATFORM_SOURCES "_(posix|linux)(_test)?\\.cpp$")
else()
  set(VORNAK_OTHER_PLATFORM_SOURCES "_win(_test)?\\.cpp$")
endif()

# vornak_library(<target> [DEPS <targets...>])
# A static library of every .cpp directly in the calling folder; the folder is its include root.
function(vornak_library target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "${VORNAK_OTHER_PLATFORM_SOURCES}")
  if(NOT sources)
    # A folder that holds only headers so far.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${VORNAK_WARNINGS})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

# vornak_tests(<module> [DEPS <targets...>])
# One test executable from the folder's tests/*.cpp, run by CTest from the repo root.
function(vornak_tests module)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  list(FILTER sources EXCLUDE REGEX "${VORNAK_OTHER_PLATFORM_SOURCES}")
  if(NOT sources)
    return()
  endif()
  set(target ${module}_tests)
  add_executable(${target} ${sources})
  target_compile_options(${target} PRIVATE ${VORNAK_WARNINGS})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_compile_definitions(${target} PRIVATE
      VORNAK_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VORNAK_REFDATA_DIR="${VORNAK_REFDATA_DIR}")
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  add_test(NAME ${target} COMMAND ${target} WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
endfunction()

# vornak_bench(<module> [DEPS <targets...>])
# One bench executable from the folder's bench/*.cpp; never run by CTest.
function(vornak_bench module)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target bench_${module})
  add_executable(${target} EXCLUDE_FROM_ALL ${sources})
  target_compile_options(${target} PRIVATE ${VORNAK_WARNINGS})
  target_compile_definitions(${target} PRIVATE VORNAK_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY VORNAK_BENCHES ${target})
endfunction()

# The generated tables a program may carry (board/translated.h). The host refers to all four
# as optional externals: on Linux weak references, null when a program lacks the table. PE has no
# weak references that link with mingw-w64, so on Windows each executable names the tables its
# own units define, and the link gives the others address 0.
set(VORNAK_TABLE_PROGRAMS main subx suby test)

# vornak_tables(<target> <program>...): the target's own units define these programs' tables.
function(vornak_tables target)
  set_property(TARGET ${target} APPEND PROPERTY VORNAK_TABLES ${ARGN})
endfunction()

function(_vornak_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _vornak_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# vornak_absent_tables(): once every target exists, resolves on Windows each table an executable
# lacks to address 0.
function(vornak_absent_tables)
  if(NOT WIN32)
    return()
  endif()
  _vornak_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    get_target_property(present ${target} VORNAK_TABLES)
    if(NOT present)
      set(present "")
    endif()
    foreach(program IN LISTS VORNAK_TABLE_PROGRAMS)
      if(NOT program IN_LIST present)
        target_link_options(${target} PRIVATE
            "LINKER:--defsym=translated_${program}_table=0,--defsym=translated_${program}_count=0")
      endif()
    endforeach()
  endforeach()
endfunction()
