# The pkg-config file beside the CMake package, and the Debian package of
# everything installed: `cpack` in the build folder writes varek_VERSION_ARCH.deb.

file(RELATIVE_PATH VAREK_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" VAREK_PC_TO_PREFIX "${VAREK_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/varek.pc.in ${PROJECT_BINARY_DIR}/varek.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/varek.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME varek)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION
    "The Varek library, its headers, CMake package and pkg-config file, and the varek command for the people who maintain drawing archives.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Varek developers <varek@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# The libraries the library and the command link, from dpkg-shlibdeps; the
# headers and the CMake package need Qt's and SQLite's development files.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libpq is loaded when a server archive is opened, so dpkg-shlibdeps does
# not see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libpq5")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-base-dev (>= 6.4), libsqlite3-dev")
include(CPack)
