# The Linux backend: AT-SPI2, X11 with XRandR, and for input XTest, XInput 2,
# XScreenSaver, X-Resource and the SYNC idle counters (libXext), found
# through pkg-config.
# Debian: libatspi2.0-dev libx11-dev libxrandr-dev libxtst-dev libxi-dev libxss-dev libxres-dev.
find_package(PkgConfig REQUIRED)
pkg_check_modules(DESKHAND_LINUX REQUIRED IMPORTED_TARGET atspi-2 dbus-1 gobject-2.0 glib-2.0 x11 xrandr)
target_link_libraries(deskhand_platform PUBLIC PkgConfig::DESKHAND_LINUX)

# The input side. libXi and libXext come with AT-SPI2 and XRandR anyway;
# XTest, XScreenSaver and X-Resource are small and only the input programs
# use them, so they are linked statically where the archives exist: every
# shared library costs each short run its loading.
pkg_check_modules(DESKHAND_LINUX_INPUT REQUIRED IMPORTED_TARGET xtst xi xext xscrnsaver xres)
set(DESKHAND_X_STATIC "")
foreach(lib Xtst Xss XRes)
  find_library(DESKHAND_${lib}_ARCHIVE NAMES lib${lib}.a)
  if(DESKHAND_${lib}_ARCHIVE)
    list(APPEND DESKHAND_X_STATIC "${DESKHAND_${lib}_ARCHIVE}")
  endif()
endforeach()
target_link_libraries(deskhand_platform PUBLIC ${DESKHAND_X_STATIC} PkgConfig::DESKHAND_LINUX_INPUT)
