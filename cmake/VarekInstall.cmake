# Installs the library, its headers and a CMake package, so that a host
# builds with find_package(Varek CONFIG REQUIRED) and links Varek::varek.

include(CMakePackageConfigHelpers)

set(VAREK_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Varek)
set(VAREK_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/varek)

install(TARGETS varek EXPORT VarekTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The headers <varek/varek.h> reaches and no others, each where the sources
# include it from (varek/..., tolvex/..., framework/...). A public header
# that includes another one changes the list, so configuring runs again.
include(${CMAKE_CURRENT_LIST_DIR}/VarekHeaders.cmake)
varek_header_closure(VAREK_PUBLIC_HEADERS varek/varek.h
    ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/src/export)
foreach(header file IN ZIP_LISTS VAREK_PUBLIC_HEADERS VAREK_PUBLIC_HEADERS_FILES)
    get_filename_component(folder ${header} DIRECTORY)
    install(FILES ${file} DESTINATION ${VAREK_INSTALL_INCLUDEDIR}/${folder})
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR ${file} generated)
    if(NOT generated)
        set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    endif()
endforeach()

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
