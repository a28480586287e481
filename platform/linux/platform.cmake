# The Linux backend: AT-SPI2 and X11 (with XRandR), found through pkg-config.
# Debian: libatspi2.0-dev libx11-dev libxrandr-dev.
find_package(PkgConfig REQUIRED)
pkg_check_modules(DESKHAND_LINUX REQUIRED IMPORTED_TARGET atspi-2 dbus-1 gobject-2.0 glib-2.0 x11 xrandr)
target_link_libraries(deskhand_platform PUBLIC PkgConfig::DESKHAND_LINUX)
