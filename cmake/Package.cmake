# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package (cpack -G DEB in the build folder): everything the install rules lay out,
# below /usr, with the shared-library dependencies that dpkg-shlibdeps finds. Build it from a
# configuration without tests (the release preset) or from any other; the tests are never
# installed.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME telvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "dial-up dialer with a tray companion and a command-line dialer")
# Debian's limit: no line of the extended description longer than 80 characters.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Telvane lists the dial-up connections of the phonebook, keeps for each an\n"
       "ordered list of phone numbers and a dialling prefix, and dials the selected\n"
       "connection, following the call in a small progress window and moving on to\n"
       "the next number on a busy line. Traylark shows the dial-up state in the\n"
       "system tray and tells when a connection comes up, drops or fails;\n"
       "telvane-dial dials from scripts. A real modem is dialled through pppd.")
set(CPACK_PACKAGE_CONTACT "${TELVANE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TELVANE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TELVANE_HOMEPAGE}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A real modem's PPP link is pppd's, set up by the package's /etc/ppp/peers/telvane; Help opens
# its text files with xdg-open.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ppp")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
# Qt's own translations give the standard buttons (Yes, No, Cancel) the user's language too;
# Telvane's own translations are in the package.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
# After stripping, the programs also lose the compiler's notes (.comment), as Debian's own
# packages do.
set(CPACK_TELVANE_OBJCOPY "${CMAKE_OBJCOPY}")
# Calls on a modem run pppd; its options for Telvane go to /etc/ppp/peers as a conffile.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/RemoveCompilerNotes.cmake
    ${CMAKE_CURRENT_LIST_DIR}/PackageEtc.cmake)
file(WRITE ${CMAKE_BINARY_DIR}/package/conffiles "/etc/ppp/peers/telvane\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/package/conffiles)
include(CPack)
