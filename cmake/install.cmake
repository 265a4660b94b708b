# Installation: the header, both libraries, a CMake package (msakit::msakit, msakit::host) and
# a pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS msakit msakit_host EXPORT msakitTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(TARGET msakit_tool)
  install(TARGETS msakit_tool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(MSAKIT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/msakit)
install(EXPORT msakitTargets NAMESPACE msakit:: DESTINATION ${MSAKIT_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/msakitConfig.cmake.in
  ${PROJECT_BINARY_DIR}/msakitConfig.cmake INSTALL_DESTINATION ${MSAKIT_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/msakitConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/msakitConfig.cmake
              ${PROJECT_BINARY_DIR}/msakitConfigVersion.cmake
        DESTINATION ${MSAKIT_CMAKE_DIR})

# msakit.pc finds the prefix from its own place (${pcfiledir}), so a prefix given only at
# install time (cmake --install --prefix) or moved afterwards still holds.
file(RELATIVE_PATH MSAKIT_PC_TO_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
     ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" MSAKIT_PC_TO_PREFIX "${MSAKIT_PC_TO_PREFIX}")
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(MSAKIT_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(MSAKIT_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/msakit.pc.in ${PROJECT_BINARY_DIR}/msakit.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/msakit.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
