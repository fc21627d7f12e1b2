# Debian package of kroma: `cpack -G DEB` in the build folder makes kroma_<version>_<arch>.deb,
# holding what `cmake --install` installs (the binary, its manual page, its bash completion)
# under /usr, shaped the way Debian wants a package: binary stripped, manual page compressed,
# copyright file, and the changelog that tools/package.sh writes from CHANGELOG.md.
# tools/package.sh builds the package from a fresh clone and checks it; see there.

set(KROMA_MAINTAINER "kroma authors <kroma@users.noreply.github.com>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kroma)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${KROMA_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "colour the columns of text reports, or strip the colours")
# Lines of at most 72 bytes: the control file indents them by one, and lintian wants 80 or less.
set(CPACK_PACKAGE_DESCRIPTION
    "kroma writes a copy of a fixed-column text file in which the header lines\n\
stand in one colour and up to eight column fields each in a colour of its\n\
own, using ANSI colour sequences that cat, less -R and colour terminals\n\
show. It also strips its own colour sequences out of a coloured file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps (from dpkg-dev) names the run-time libraries and their versions.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The copyright file in Debian's machine-readable form, made from LICENSE so the two never
# differ: the copyright line goes into the Files paragraph, the terms into the License one.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE licence_lines)
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence_text)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${licence_text}")
set(licence_holders "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" licence_terms "${licence_text}")
string(REGEX REPLACE "\n+$" "" licence_terms "${licence_terms}")
string(REPLACE "\n\n" "\n.\n" licence_terms "${licence_terms}")
string(REPLACE "\n" "\n " licence_terms " ${licence_terms}")
file(WRITE ${PROJECT_BINARY_DIR}/debian/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: kroma
Upstream-Contact: ${KROMA_MAINTAINER}

Files: *
Copyright: ${licence_holders}
License: Expat
Comment: the MIT licence, as in the file LICENSE of the source.

License: Expat
${licence_terms}
")

# What the staging step adds to the package; CPack hands every CPACK_ variable to it.
set(CPACK_KROMA_COPYRIGHT ${PROJECT_BINARY_DIR}/debian/copyright)
set(CPACK_KROMA_CHANGELOG ${PROJECT_BINARY_DIR}/debian/changelog)
set(CPACK_KROMA_STRIP "${CMAKE_STRIP}")
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian-staging.cmake)

include(CPack)
