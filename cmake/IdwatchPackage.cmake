# The Debian package of the Linux program: `cpack -G DEB` in a configured
# Linux build tree builds that tree's program and packs what `cmake --install`
# puts in place (bin/idwatch, the desktop entry, the hicolor icons) under /usr
# as idwatch_<version>_<arch>.deb.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME idwatch)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR idwatch)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "idwatch maintainers <idwatch@example.org>")
set(CPACK_PACKAGE_INSTALL_DIRECTORY idwatch)
# Installed with DESTDIR set to the staging directory and the prefix /usr
# (whatever CMAKE_INSTALL_PREFIX the tree has), so the desktop entry written
# at install time names /usr/bin/idwatch, not a path inside the staging
# directory.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The first line of the control file's description is the summary above.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "idwatch watches one forum of a forum service: at a chosen interval it reads
the forum's list of threads, collects the IDs of the users shown as the
threads' last repliers, and exports the collected IDs to a dated text file.
The window is built with Qt 6; pages are fetched with libcurl.")
# The libraries the program links (Qt 6 Widgets and Gui, whose package
# carries the X11 platform plugin, libcurl, the C++ run-time) come from
# dpkg-shlibdeps; what it cannot see is named here: the trusted certificate
# authorities (the forum service answers http:// with a redirect to https://)
# and a font with the Chinese characters every caption of the window uses.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ca-certificates, fonts-wqy-microhei | fonts-noto-cjk")

find_program(IDWATCH_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT IDWATCH_DPKG_SHLIBDEPS)
  message(STATUS "dpkg-shlibdeps (dpkg-dev) not found: `cpack -G DEB` will fail; "
                 "scripts/install-deps.sh installs it")
endif()

include(CPack)
