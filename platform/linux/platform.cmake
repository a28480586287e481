# The Linux backend: AT-SPI2, X11 with XRandR, and for input XTest, XInput 2,
# XScreenSaver, X-Resource and the SYNC idle counters (libXext), found
# through pkg-config.
# Debian: libatspi2.0-dev libx11-dev libxrandr-dev libxtst-dev libxi-dev libxss-dev libxres-dev.
find_package(PkgConfig REQUIRED)
pkg_check_modules(DESKHAND_LINUX REQUIRED IMPORTED_TARGET atspi-2 dbus-1 gobject-2.0 glib-2.0 x11 xrandr)
target_link_libraries(deskhand_platform PUBLIC PkgConfig::DESKHAND_LINUX)
pkg_check_modules(DESKHAND_LINUX_INPUT REQUIRED IMPORTED_TARGET xtst xi xext xscrnsaver xres)
target_link_libraries(deskhand_platform PUBLIC PkgConfig::DESKHAND_LINUX_INPUT)
