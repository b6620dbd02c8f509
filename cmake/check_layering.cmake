# The include graph keeps to the layering CMake declares: a file of a
# subsystem includes headers of its own subsystem and of the ones its
# gatecraft_subsystem(... DEPS ...) names, nothing else. Every library exports
# the same include root, so the compiler would not notice a header reached
# upwards (a window including the shell's state); this check does.
#
#   cmake -DSOURCE_DIR=<folder of the subsystems> -DLAYERS_FILE=<file> -P check_layering.cmake
#
# LAYERS_FILE holds one line per subsystem: "name: dep dep ...".

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR OR NOT LAYERS_FILE)
  message(FATAL_ERROR "check_layering: SOURCE_DIR and LAYERS_FILE are required")
endif()

get_filename_component(SOURCE_DIR ${SOURCE_DIR} ABSOLUTE)
file(STRINGS ${LAYERS_FILE} lines)
set(subsystems "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([a-z0-9_]+):(.*)$")
    message(FATAL_ERROR "check_layering: ${LAYERS_FILE}: not a \"name: deps\" line: ${line}")
  endif()
  set(name ${CMAKE_MATCH_1})
  string(STRIP "${CMAKE_MATCH_2}" deps)
  separate_arguments(deps)
  list(APPEND subsystems ${name})
  set(allowed_${name} ${name} ${deps})
endforeach()

set(violations 0)
set(files_read 0)
foreach(name IN LISTS subsystems)
  file(GLOB_RECURSE sources ${SOURCE_DIR}/${name}/*.h ${SOURCE_DIR}/${name}/*.cpp)
  foreach(f IN LISTS sources)
    math(EXPR files_read "${files_read} + 1")
    file(STRINGS ${f} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[A-Za-z0-9_]+/")
    foreach(inc IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"(([A-Za-z0-9_]+)/[^\"]*)\".*$" "\\1;\\2" parts "${inc}")
      list(GET parts 0 header)
      list(GET parts 1 target)
      # Folders that are not subsystems (none today) are not the layering's concern.
      if(NOT target IN_LIST subsystems)
        continue()
      endif()
      if(NOT target IN_LIST allowed_${name})
        file(RELATIVE_PATH shown ${SOURCE_DIR} ${f})
        list(REMOVE_ITEM allowed_${name} ${name})
        string(REPLACE ";" " " deps_text "${allowed_${name}}")
        list(APPEND allowed_${name} ${name})
        if(deps_text STREQUAL "")
          set(deps_text "nothing")
        endif()
        message("${shown}: includes \"${header}\", but ${name} depends only on ${deps_text}")
        math(EXPR violations "${violations} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(files_read EQUAL 0)
  message(FATAL_ERROR "check_layering: no sources found under ${SOURCE_DIR}")
endif()
if(violations GREATER 0)
  message(FATAL_ERROR "${violations} include(s) against the declared layering; "
          "declare the dependency in CMakeLists.txt or move the code down a layer")
endif()
message(STATUS "layering: ${files_read} files keep to the declared dependencies")
