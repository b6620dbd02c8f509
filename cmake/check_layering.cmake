# The include graph keeps to the layering CMake declares: a file of a
# subsystem includes headers of its own subsystem and of the ones its
# gatecraft_subsystem(... DEPS ...) names, nothing else. Every library exports
# the same include root, so the compiler would not notice a header reached
# upwards (a window including the shell's state); this check does.
#
#   cmake -DSOURCE_DIR=<folder of the subsystems> -DLAYERS_FILE=<file> -P check_layering.cmake
#         [-DPLATFORM_ROOT=<folder> -DPLATFORM_DIRS=<folders> -DADAPTERS=<patterns>]
#
# LAYERS_FILE holds one line per subsystem: "name: dep dep ...".
#
# With PLATFORM_ROOT, it also checks that the system's own headers (POSIX's
# <unistd.h>, <sys/...>, Win32's <windows.h>...) appear only in the platform
# adapters: every file under the PLATFORM_DIRS (relative to PLATFORM_ROOT)
# whose relative path matches none of the ADAPTERS regular expressions must do
# without them, so the core and the windows build on every system.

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

# Headers of POSIX and of Win32 that the C and C++ standards do not have.
set(system_header_regex
  "^(unistd|fcntl|spawn|poll|termios|pthread|dlfcn|dirent|pwd|grp|netdb|pty|util|ifaddrs|syslog|glob|semaphore|sched)\\.h$"
  "^(sys|netinet|arpa|net|linux|mach|mach-o)/"
  "^(windows|winsock2?|ws2tcpip|ws2def|iphlpapi|icmpapi|bcrypt|wincrypt|io|direct|process|shellapi|shlobj|winbase|winnt|winreg|tchar|conio|objbase|setupapi|devguid)\\.h$")
if(PLATFORM_ROOT)
  get_filename_component(PLATFORM_ROOT ${PLATFORM_ROOT} ABSOLUTE)
  foreach(dir IN LISTS PLATFORM_DIRS)
    file(GLOB_RECURSE sources ${PLATFORM_ROOT}/${dir}/*.h ${PLATFORM_ROOT}/${dir}/*.cpp)
    foreach(f IN LISTS sources)
      file(RELATIVE_PATH shown ${PLATFORM_ROOT} ${f})
      set(adapter FALSE)
      foreach(pattern IN LISTS ADAPTERS)
        if(shown MATCHES "^${pattern}$")
          set(adapter TRUE)
        endif()
      endforeach()
      if(adapter)
        continue()
      endif()
      math(EXPR files_read "${files_read} + 1")
      file(STRINGS ${f} includes REGEX "^[ \t]*#[ \t]*include[ \t]*<")
      foreach(inc IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>.*$" "\\1" header "${inc}")
        foreach(rx IN LISTS system_header_regex)
          if(header MATCHES "${rx}")
            message("${shown}: includes the system header <${header}>, which only the platform adapters may")
            math(EXPR violations "${violations} + 1")
          endif()
        endforeach()
      endforeach()
    endforeach()
  endforeach()
endif()

if(files_read EQUAL 0)
  message(FATAL_ERROR "check_layering: no sources found under ${SOURCE_DIR}")
endif()
if(violations GREATER 0)
  message(FATAL_ERROR "${violations} include(s) against the declared layering; "
          "declare the dependency in CMakeLists.txt, move the code down a layer, "
          "or move the system's calls into a platform adapter")
endif()
message(STATUS "layering: ${files_read} files keep to the declared dependencies")
