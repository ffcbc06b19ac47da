# Installs the header, the library, a CMake package (find_package(bxpicbuf))
# and a pkg-config file (pkg-config --cflags --libs bxpicbuf).
include(CMakePackageConfigHelpers)

set(BXPICBUF_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/bxpicbuf)

install(TARGETS bxpicbuf EXPORT bxpicbufTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The Microsoft-format import library for hosts built with MSVC (Windows DLL builds).
if(BXPICBUF_MSVC_IMPORT_LIB)
  install(FILES ${BXPICBUF_MSVC_IMPORT_LIB} DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
install(EXPORT bxpicbufTargets NAMESPACE bxpicbuf:: DESTINATION ${BXPICBUF_CMAKE_DIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/bxpicbufConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/bxpicbufConfig.cmake INSTALL_DESTINATION ${BXPICBUF_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/bxpicbufConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/bxpicbufConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/bxpicbufConfigVersion.cmake
  DESTINATION ${BXPICBUF_CMAKE_DIR})

if(BXPICBUF_SHARED)
  set(BXPICBUF_PC_CFLAGS "")
else()
  set(BXPICBUF_PC_CFLAGS "-DBXPICBUF_STATIC")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/bxpicbuf.pc.in ${CMAKE_CURRENT_BINARY_DIR}/bxpicbuf.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/bxpicbuf.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
