# The Linux backend: its own AT-SPI2 client on libdbus-1, X11 with XRandR,
# and for input XTest, XInput 2, XScreenSaver, X-Resource and the SYNC idle
# counters (libXext), found through pkg-config.
# Debian: libdbus-1-dev libx11-dev libxrandr-dev libxtst-dev libxi-dev libxss-dev libxres-dev.
find_package(PkgConfig REQUIRED)
pkg_check_modules(DESKHAND_LINUX REQUIRED IMPORTED_TARGET dbus-1 x11 xrandr)

# libdbus-1 statically (Debian ships libdbus-1.a): no libsystemd and what it
# drags in (libgcrypt, liblzma, libzstd, liblz4, libcap...) is loaded by any
# program. Its two references to systemd's socket activation are server-side
# and stand-ins are in atspi_core.cpp.
find_library(DESKHAND_DBUS_ARCHIVE NAMES libdbus-1.a)
if(DESKHAND_DBUS_ARCHIVE)
  target_include_directories(deskhand_platform SYSTEM PUBLIC ${DESKHAND_LINUX_INCLUDE_DIRS})
  pkg_check_modules(DESKHAND_LINUX_X REQUIRED IMPORTED_TARGET x11 xrandr)
  target_link_libraries(deskhand_platform PUBLIC "${DESKHAND_DBUS_ARCHIVE}" PkgConfig::DESKHAND_LINUX_X)
else()
  target_link_libraries(deskhand_platform PUBLIC PkgConfig::DESKHAND_LINUX)
endif()

# The input side. XTest, XScreenSaver and X-Resource are small and only the
# input programs use them, so they are linked statically where the archives
# exist: every shared library costs each short run its loading.
pkg_check_modules(DESKHAND_LINUX_INPUT REQUIRED IMPORTED_TARGET xtst xi xext xscrnsaver xres)
set(DESKHAND_X_STATIC "")
foreach(lib Xtst Xss XRes)
  find_library(DESKHAND_${lib}_ARCHIVE NAMES lib${lib}.a)
  if(DESKHAND_${lib}_ARCHIVE)
    list(APPEND DESKHAND_X_STATIC "${DESKHAND_${lib}_ARCHIVE}")
  endif()
endforeach()
target_link_libraries(deskhand_platform PUBLIC ${DESKHAND_X_STATIC} PkgConfig::DESKHAND_LINUX_INPUT)
