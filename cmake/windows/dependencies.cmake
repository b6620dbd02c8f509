# The libraries of the Windows build.
#
# Cross build (GATECRAFT_WINDOWS_DEPS set): Debian ships pugixml, CLI11 and
# GoogleTest for Linux only, so scripts/windows-deps.sh puts pugixml's source
# package and CLI11's headers into that folder, and GoogleTest is built from
# the source Debian installs in /usr/src/googletest.
# Native build on Windows (the "windows" preset): the three come from vcpkg
# (or any CMake package folder on CMAKE_PREFIX_PATH).
# Either way decryption uses the system's CNG (bcrypt), so no OpenSSL.
set(GATECRAFT_WINDOWS_DEPS "" CACHE PATH "Folder filled by scripts/windows-deps.sh (cross build only)")

if(GATECRAFT_WINDOWS_DEPS)
  if(NOT EXISTS "${GATECRAFT_WINDOWS_DEPS}/pugixml/src/pugixml.cpp")
    message(FATAL_ERROR "GATECRAFT_WINDOWS_DEPS (${GATECRAFT_WINDOWS_DEPS}) has no pugixml; "
                        "run scripts/windows-deps.sh <folder> and pass that folder")
  endif()
  add_library(pugixml STATIC ${GATECRAFT_WINDOWS_DEPS}/pugixml/src/pugixml.cpp)
  target_include_directories(pugixml SYSTEM PUBLIC ${GATECRAFT_WINDOWS_DEPS}/pugixml/src)
  add_library(pugixml::pugixml ALIAS pugixml)

  add_library(CLI11 INTERFACE)
  target_include_directories(CLI11 SYSTEM INTERFACE ${GATECRAFT_WINDOWS_DEPS}/cli11/include)
  add_library(CLI11::CLI11 ALIAS CLI11)

  if(GATECRAFT_TESTS)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  endif()
else()
  find_package(pugixml CONFIG REQUIRED)
  find_package(CLI11 CONFIG REQUIRED)
endif()

# CNG for decryption, the ICMP echo API for ping, sockets, the UTF-16 command line.
set(GATECRAFT_PLATFORM_LIBS bcrypt iphlpapi ws2_32 shell32)
