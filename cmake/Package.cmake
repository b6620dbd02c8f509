# The Debian package (cpack in the build folder): the programs and the LANGUAGE
# folder in /opt/gatecraft (the portable layout, whose workspace moves to the
# user's data folder because /opt is not theirs), links in /usr/bin, the
# sample projects, a desktop entry with its icon and a man page per
# command-line program. The package's own files are left out of a plain
# `cmake --install` (EXCLUDE_FROM_ALL), so run.sh's workspace stays as it was.

# Links from /usr/bin to the programs, made here and installed as links.
set(links ${CMAKE_BINARY_DIR}/package-files/bin)
file(MAKE_DIRECTORY ${links})
foreach(program Gatecraft Romloader7410 gatecraft-cli gateway-sim)
  file(CREATE_LINK ../../opt/gatecraft/${program} ${links}/${program} SYMBOLIC)
endforeach()
install(DIRECTORY ${links}/ DESTINATION /usr/bin EXCLUDE_FROM_ALL COMPONENT package)

install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/samples/ DESTINATION samples EXCLUDE_FROM_ALL COMPONENT package)
install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/gatecraft.desktop
        DESTINATION /usr/share/applications EXCLUDE_FROM_ALL COMPONENT package)
install(FILES ${CMAKE_SOURCE_DIR}/data/desktop/gatecraft.svg
        DESTINATION /usr/share/icons/hicolor/scalable/apps EXCLUDE_FROM_ALL COMPONENT package)

# Man pages from each command-line program's --help, written when the package
# is made (the programs exist then).
find_program(HELP2MAN help2man)
if(HELP2MAN)
  set(man ${CMAKE_BINARY_DIR}/package-files/man)
  set(summary_gatecraft-cli "commission M-Bus to Modbus gateways from the command line")
  set(summary_gateway-sim "a simulated gateway with its meters, radio module and Modbus side")
  foreach(program gatecraft-cli gateway-sim)
    install(CODE "
      file(MAKE_DIRECTORY \"${man}\")
      execute_process(COMMAND \"${HELP2MAN}\" --no-info --no-discard-stderr --version-string=${PROJECT_VERSION}
                              --name \"${summary_${program}}\"
                              --output \"${man}/${program}.1\" \"$<TARGET_FILE:${program}>\"
                      RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR \"help2man failed for ${program}\")
      endif()
      execute_process(COMMAND gzip -9nf \"${man}/${program}.1\")"
      EXCLUDE_FROM_ALL COMPONENT package)
    install(FILES ${man}/${program}.1.gz DESTINATION /usr/share/man/man1 EXCLUDE_FROM_ALL COMPONENT package)
  endforeach()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME gatecraft)
set(CPACK_PACKAGE_VENDOR "Gatecraft")
set(CPACK_PACKAGE_CONTACT "Gatecraft developers <gatecraft@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Commissioning tool for M-Bus / wireless M-Bus to Modbus gateways")
set(CPACK_PACKAGE_DESCRIPTION "Gatecraft configures M-Bus and wireless M-Bus to Modbus gateways: it scans \
the meters, compiles the project into the gateway's memory images, flashes them over a serial line or \
Ethernet and shows the live values. With gatecraft-cli, Romloader7410 and the gateway-sim simulator.")
set(CPACK_PACKAGING_INSTALL_PREFIX /opt/gatecraft)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL Unspecified package)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
# The libraries the programs link (Qt among them) by dpkg-shlibdeps; the X11
# platform plugin is loaded at run time, so it is named.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
include(CPack)
