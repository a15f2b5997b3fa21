# Installation and the Debian package.
#
# An installed Quorrel keeps its executables in <prefix>/bin and the files it ships, read
# only, in <prefix>/share/quorrel: the help file and the default settings. Its program
# directory (the control database, the workgroup file, the settings, the sample) cannot live
# beside an executable in /usr/bin, so the first run makes one where the user may write, in
# the user's data directory (see tools/InstalledProgramDirectory.h); the layout here is what
# that code recognises as an installed program.
include(GNUInstallDirs)

set(QUORREL_APP_ID "org.quorrel.Quorrel")
set(QUORREL_SHARED_DIR ${CMAKE_INSTALL_DATADIR}/quorrel)

install(TARGETS quorrel quorrel-setup RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET quorrel-run)
  install(TARGETS quorrel-run RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(FILES ${CMAKE_SOURCE_DIR}/resources/QUORREL.HLP
              ${CMAKE_SOURCE_DIR}/resources/Quorrel.ini.default
        DESTINATION ${QUORREL_SHARED_DIR})

install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/quorrel.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${QUORREL_APP_ID}.svg)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${QUORREL_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/${QUORREL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# systemd user units for the command-line runner, when the tree has them. A unit's own
# ExecStart names the runner where a copied program directory keeps it; the installed units
# name it by its bare name instead, which systemd finds in /usr/bin (or /usr/local/bin).
file(GLOB QUORREL_SYSTEMD_UNITS CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/packaging/systemd/*.service
     ${CMAKE_SOURCE_DIR}/packaging/systemd/*.timer)
foreach(unit IN LISTS QUORREL_SYSTEMD_UNITS)
  get_filename_component(unitName ${unit} NAME)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${unit})
  file(READ ${unit} unitText)
  string(REGEX REPLACE "\nExecStart=[^ \n]*/quorrel-run" "\nExecStart=quorrel-run" unitText
         "${unitText}")
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/packaging/systemd/${unitName} CONTENT "${unitText}")
  install(FILES ${CMAKE_BINARY_DIR}/packaging/systemd/${unitName} DESTINATION lib/systemd/user)
endforeach()

# `cmake --build <dir> --target package` writes <dir>/quorrel_<version>_amd64.deb. The
# libraries the executables link are found by dpkg-shlibdeps; the platform plugins that Qt
# loads at run time are not linked, so they are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorrel")
set(CPACK_PACKAGE_CONTACT "Quorrel maintainers <quorrel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "keeps a list of SQLite database files and repairs and compacts them")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorrel keeps a list of database files and maintains every listed file that is marked\n\
for inclusion: a free-space check, a backup copy, a repair in place, a compaction into\n\
a new file and a swap under the listed name, with a log row for every step.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, sqlite3")
set(CPACK_STRIP_FILES ON)
include(CPack)
