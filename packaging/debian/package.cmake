# The Debian binary package of the linux build (make package): what
# "make install" puts in place, under /usr, and what Debian asks of every
# package besides (layout.cmake), built by CPack. dpkg-shlibdeps computes the
# dependencies from the programs themselves.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME deskhand)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "deskhand developers <deskhand@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "observe and operate desktop applications from a host program")
set(CPACK_PACKAGE_DESCRIPTION [=[
Seven small command-line programs through which a host application
observes and operates the other applications on an X11 desktop, through
the AT-SPI2 accessibility bus: the controls of the frontmost application
(uitree), its menus (barlister), the focused text field (fieldwright), key
presses and idle times (strokecaster), the text of a web page
(pagereader), and two monitors of input (handwatch) and clicks
(tapwatch). Each answers one JSON line, or a stream of them.

The package also holds capture, which records an application's
accessibility tree as a scenario for the programs' simulated desktop.]=])
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The Debian-only files are made while CPack installs, never by make install.
set(CPACK_CUSTOM_INSTALL_VARIABLES DESKHAND_DEB_LAYOUT=ON)

# What the programs carry of other projects, linked statically or compiled
# in: their copyright files go into the package's (layout.cmake).
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.a
                OUTPUT_VARIABLE deskhand_libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
                OUTPUT_VARIABLE deskhand_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
find_file(DESKHAND_JSON_HEADER nlohmann/json.hpp REQUIRED)
set(deskhand_embedded ${ICU_I18N_STATIC} ${ICU_UC_STATIC} ${ICU_DATA_STATIC} ${DESKHAND_STATIC_ARCHIVES}
    ${deskhand_libstdcxx} ${deskhand_libgcc} ${DESKHAND_JSON_HEADER})
install(CODE "set(DESKHAND_EMBEDDED \"${deskhand_embedded}\")
set(DESKHAND_PACKAGING_DIR \"${CMAKE_CURRENT_LIST_DIR}\")
set(DESKHAND_DOCDIR \"${CMAKE_INSTALL_DOCDIR}\")
set(DESKHAND_MANDIR \"${CMAKE_INSTALL_MANDIR}\")")
install(SCRIPT "${CMAKE_CURRENT_LIST_DIR}/layout.cmake")

include(CPack)
