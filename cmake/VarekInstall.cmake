# Installs the library, its headers and a CMake package, so that a host
# builds with find_package(Varek CONFIG REQUIRED) and links Varek::varek.

include(CMakePackageConfigHelpers)

set(VAREK_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Varek)
set(VAREK_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/varek)

install(TARGETS varek EXPORT VarekTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The header tree as the sources include it: varek/..., tolvex/..., framework/...
install(DIRECTORY ${PROJECT_SOURCE_DIR}/src/varek ${PROJECT_SOURCE_DIR}/src/tolvex
                  ${PROJECT_SOURCE_DIR}/src/framework
    DESTINATION ${VAREK_INSTALL_INCLUDEDIR}
    FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_SOURCE_DIR}/include/varek/varek.h
              ${PROJECT_BINARY_DIR}/src/export/varek/varek_export.h
    DESTINATION ${VAREK_INSTALL_INCLUDEDIR}/varek)

install(EXPORT VarekTargets
    NAMESPACE Varek::
    DESTINATION ${VAREK_INSTALL_CMAKEDIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VarekConfig.cmake.in
    ${PROJECT_BINARY_DIR}/VarekConfig.cmake
    INSTALL_DESTINATION ${VAREK_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VarekConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VarekConfig.cmake ${PROJECT_BINARY_DIR}/VarekConfigVersion.cmake
    DESTINATION ${VAREK_INSTALL_CMAKEDIR})
