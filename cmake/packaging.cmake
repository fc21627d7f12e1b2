# Debian package of kroma: `cpack -G DEB` in the build folder makes kroma_<version>_<arch>.deb,
# holding what `cmake --install` installs (the binary and its manual page) under /usr.

set(KROMA_PACKAGE_MAINTAINER "kroma maintainers <kroma@localhost>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kroma)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KROMA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "colour the columns of text reports with ANSI sequences, or strip them again")
set(CPACK_PACKAGE_DESCRIPTION
    "kroma writes a copy of a fixed-column text file in which the header lines stand in one\n\
colour and up to eight column fields each in a colour of its own, using ANSI colour\n\
sequences that cat, less -R and colour terminals show. It also strips its own colour\n\
sequences out of a coloured file again.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The run-time libraries come from dpkg-shlibdeps where it is installed (dpkg-dev); without it
# the package names the C and C++ run-time libraries itself.
find_program(KROMA_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(KROMA_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

include(CPack)
