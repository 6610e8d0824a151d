# Install rules (GNUInstallDirs), the data files made at build time, and the Debian
# package (CPack).
#
# Layout under the prefix: bin/quorin and bin/dorvane; the archiver libraries and
# libqd_winmsg.so in lib/quorin-dorvane, found through the programs' RUNPATH; the menu
# entries, the icon, the AppStream metadata and the manual pages under share/. A program
# that finds itself in <prefix>/bin beside <prefix>/lib/quorin-dorvane/libqd_winmsg.so
# counts as installed and keeps its files in the XDG folders (src/platform/paths.h).

set(QD_PROJECT_URL "https://quorin-dorvane.example.org" CACHE STRING
  "Where the project is published: the package's homepage and the base of the AppStream screenshot addresses")
set(QD_PACKAGE_CONTACT "The Quorin and Dorvane developers <maintainers@quorin-dorvane.example.org>"
  CACHE STRING "The Debian package's maintainer")

if(NOT CMAKE_INSTALL_BINDIR STREQUAL "bin")
  message(FATAL_ERROR "The programs recognise an installed copy by <prefix>/bin: keep CMAKE_INSTALL_BINDIR at bin")
endif()
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Programs.
foreach(program quorin dorvane)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

# The private libraries: the window message table here; every archiver library installs
# itself beside it (qd_add_archiver in libs/).
install(TARGETS qd_winmsg LIBRARY DESTINATION ${QD_INSTALL_PRIVATE_DIR}
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Data made at build time: the PNG icons rendered from the SVG, the manual pages, the
# AppStream metadata and the package's copyright and changelog.
set(QD_DATA_DIR ${PROJECT_SOURCE_DIR}/data)
set(QD_DATA_OUT ${PROJECT_BINARY_DIR}/data)
set(QD_DEB_VERSION ${PROJECT_VERSION}-1)
set(QD_METAINFO org.quorindorvane.quorin.metainfo.xml)
configure_file(${QD_DATA_DIR}/${QD_METAINFO}.in ${QD_DATA_OUT}/${QD_METAINFO} @ONLY)
configure_file(${QD_DATA_DIR}/debian/copyright.in ${QD_DATA_OUT}/copyright @ONLY)
configure_file(${QD_DATA_DIR}/debian/changelog.in ${QD_DATA_OUT}/changelog.Debian @ONLY)

set(QD_DATA_OUTPUTS)
find_program(QD_GZIP gzip REQUIRED)
foreach(page quorin dorvane)
  configure_file(${QD_DATA_DIR}/man/${page}.1 ${QD_DATA_OUT}/man/${page}.1 @ONLY)
  add_custom_command(OUTPUT ${QD_DATA_OUT}/man/${page}.1.gz
    COMMAND ${QD_GZIP} -9nkf ${QD_DATA_OUT}/man/${page}.1
    DEPENDS ${QD_DATA_OUT}/man/${page}.1 VERBATIM)
  list(APPEND QD_DATA_OUTPUTS ${QD_DATA_OUT}/man/${page}.1.gz)
  install(FILES ${QD_DATA_OUT}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
add_custom_command(OUTPUT ${QD_DATA_OUT}/changelog.Debian.gz
  COMMAND ${QD_GZIP} -9nkf ${QD_DATA_OUT}/changelog.Debian
  DEPENDS ${QD_DATA_OUT}/changelog.Debian VERBATIM)
list(APPEND QD_DATA_OUTPUTS ${QD_DATA_OUT}/changelog.Debian.gz)

# The icon: the SVG for any size, PNGs at the usual sizes and at twice them for HiDPI
# screens, each rendered from the SVG at its own size.
install(FILES ${QD_DATA_DIR}/icons/quorin.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
find_program(QD_RSVG_CONVERT rsvg-convert)
if(QD_RSVG_CONVERT)
  foreach(size 16 22 24 32 48 64 128 256 16@2 24@2 32@2 48@2)
    string(REPLACE "@2" "" base ${size})
    if(size MATCHES "@2")
      math(EXPR pixels "${base} * 2")
    else()
      set(pixels ${base})
    endif()
    set(dir ${base}x${size})
    set(png ${QD_DATA_OUT}/icons/${dir}/quorin.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${QD_DATA_OUT}/icons/${dir}
      COMMAND ${QD_RSVG_CONVERT} -w ${pixels} -h ${pixels} -o ${png} ${QD_DATA_DIR}/icons/quorin.svg
      DEPENDS ${QD_DATA_DIR}/icons/quorin.svg VERBATIM)
    list(APPEND QD_DATA_OUTPUTS ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${dir}/apps)
  endforeach()
else()
  message(WARNING "rsvg-convert not found (scripts/setup.sh installs it): only the SVG icon is installed")
endif()
add_custom_target(qd_data ALL DEPENDS ${QD_DATA_OUTPUTS})

install(FILES ${QD_DATA_DIR}/quorin.desktop ${QD_DATA_DIR}/dorvane.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QD_DATA_OUT}/${QD_METAINFO} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${QD_DATA_OUT}/copyright ${QD_DATA_OUT}/changelog.Debian.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorin-dorvane)
# The systemd user unit that runs quorin --headless (systemctl --user enable --now quorin).
# systemd reads user units below <prefix>/lib/systemd/user for /usr and /usr/local alike,
# and finds the program by name in both bin folders.
install(FILES ${PROJECT_SOURCE_DIR}/dist/systemd/quorin.service
  DESTINATION lib/systemd/user)

# The Debian package: scripts/package.sh runs cpack with this configuration.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorin-dorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QD_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VENDOR "The Quorin and Dorvane developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "job card scheduler and file job worker")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QD_PROJECT_URL}")
# Dependencies come from the binaries (dpkg-shlibdeps); the private libraries are found
# through the programs' RUNPATH inside the package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Qt loads its platform plugins and its own catalogs at run time, so no binary names
# them: the Wayland plugin (Quorin as a native Wayland client) and Qt's translations (its
# standard buttons and dialogs in the user's language) are recommended by hand.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n")
# The long description under the summary line (CPack puts the summary first).
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Quorin keeps a table of 100 job cards, each naming a program, its argument,\n"
  "the days (weekdays, a day of the month, the first or last day of the month)\n"
  "and a time to the second, and starts every due card once a second, logging\n"
  "each start. Dorvane keeps file jobs that copy, compress (LHA, ZIP, CAB, TAR,\n"
  "gzip, bzip2, 7-Zip) or delete one file; a Quorin card running\n"
  "dorvane --job NAME exec exit runs such a job unattended.")
include(CPack)
