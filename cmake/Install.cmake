# What `cmake --install` and `cpack -G DEB` ship: libQuillora.so with its SONAME, the sibling
# libraries beside it in one folder, the public headers, the sample settings, a pkg-config file and
# a CMake package. The installed libraries find each other through $ORIGIN, never the build tree.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QL_SUMMARY "Library that stamps and signs PDF files for a host program")

# libQuillora.so -> libQuillora.so.0 (the SONAME) -> libQuillora.so.0.1.0.
set_target_properties(Quillora PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})

# The siblings keep their unversioned names: the library imports them, and loads the log sink, by
# those names from its own folder.
set(QL_INSTALLED_LIBRARIES Quillora VN_SigReadPDF HandWriteDll VNLog QuilloraQrDialog)
set_target_properties(${QL_INSTALLED_LIBRARIES} PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS ${QL_INSTALLED_LIBRARIES}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

# Hosts include <quillora/Quillora.h> and, for the reader handle they pass in, <quillora/VN_SigReadPDF.h>.
install(FILES ${PROJECT_SOURCE_DIR}/include/quillora/Quillora.h
              ${PROJECT_SOURCE_DIR}/siblings/VN_SigReadPDF/VN_SigReadPDF.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quillora)
install(FILES ${PROJECT_SOURCE_DIR}/config/Quillora.settings.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/quillora)

# quillora.pc names its prefix relative to its own folder, so the tree works wherever it is installed.
set(QL_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${QL_PKGCONFIG_DIR}")
  set(QL_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  string(REGEX REPLACE "[^/]+" ".." QL_PC_UP "${QL_PKGCONFIG_DIR}")
  set(QL_PC_PREFIX "\${pcfiledir}/${QL_PC_UP}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/quillora.pc.in ${PROJECT_BINARY_DIR}/quillora.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quillora.pc DESTINATION ${QL_PKGCONFIG_DIR})

# find_package(Quillora) gives Quillora::Quillora (and the reader, Quillora::VN_SigReadPDF).
set(QL_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quillora)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QuilloraConfig.cmake.in
  ${PROJECT_BINARY_DIR}/QuilloraConfig.cmake
  INSTALL_DESTINATION ${QL_CMAKE_PACKAGE_DIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QuilloraConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QuilloraConfig.cmake ${PROJECT_BINARY_DIR}/QuilloraConfigVersion.cmake
        DESTINATION ${QL_CMAKE_PACKAGE_DIR})

# `cpack -G DEB`: one package of the whole installed tree under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${QL_SUMMARY})
set(CPACK_PACKAGE_CONTACT "Quillora developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
