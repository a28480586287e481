# The Linux backend: its own AT-SPI2 client on libdbus-1, X11 with XRandR,
# and for input XTest, XInput 2, XScreenSaver, X-Resource and the SYNC idle
# counters (libXext), found through pkg-config.
# Debian: libdbus-1-dev libx11-dev libxrandr-dev libxtst-dev libxi-dev libxss-dev libxres-dev,
# and for Wayland sessions libwayland-dev wayland-protocols (wayland_protocols.cmake).
find_package(PkgConfig REQUIRED)
# xcb: the stroke's child process speaks to the server through it directly.
pkg_check_modules(DESKHAND_LINUX REQUIRED IMPORTED_TARGET dbus-1 x11 xrandr xcb)

# Static where Debian ships the archives: libdbus-1 (no libsystemd and what it
# drags in: libgcrypt, liblzma, libzstd, liblz4, libcap...), the X client
# libraries and the C++ runtime. Loading and relocating shared libraries costs
# a short run more than its own work; what is left is libc, libm and the
# dynamic loader. libdbus-1's two references to systemd's socket activation
# are server-side; stand-ins are in bus_client.cpp.
set(DESKHAND_STATIC_LIBS dbus-1 Xrandr Xrender Xtst Xss XRes Xi Xext X11 xcb Xau Xdmcp)
set(DESKHAND_STATIC_ARCHIVES "")
foreach(lib IN LISTS DESKHAND_STATIC_LIBS)
  find_library(DESKHAND_${lib}_ARCHIVE NAMES lib${lib}.a)
  if(NOT DESKHAND_${lib}_ARCHIVE)
    set(DESKHAND_STATIC_ARCHIVES "")
    break()
  endif()
  list(APPEND DESKHAND_STATIC_ARCHIVES "${DESKHAND_${lib}_ARCHIVE}")
endforeach()
pkg_check_modules(DESKHAND_LINUX_INPUT REQUIRED IMPORTED_TARGET xtst xi xext xscrnsaver xres)
if(DESKHAND_STATIC_ARCHIVES)
  target_include_directories(deskhand_platform SYSTEM PUBLIC ${DESKHAND_LINUX_INCLUDE_DIRS}
                             ${DESKHAND_LINUX_INPUT_INCLUDE_DIRS})
  target_link_libraries(deskhand_platform PUBLIC ${DESKHAND_STATIC_ARCHIVES} ${CMAKE_DL_LIBS})
  target_link_options(deskhand_platform PUBLIC -static-libstdc++ -static-libgcc)
else()
  target_link_libraries(deskhand_platform PUBLIC PkgConfig::DESKHAND_LINUX PkgConfig::DESKHAND_LINUX_INPUT)
endif()

# Wayland: libwayland-client, linked shared (Debian ships no static archive of
# it; it brings libffi along), and the client code of the protocols the
# backend speaks, generated from their XML by wayland-scanner.
include("${CMAKE_CURRENT_LIST_DIR}/wayland_protocols.cmake")
pkg_check_modules(DESKHAND_WAYLAND REQUIRED IMPORTED_TARGET wayland-client)
target_link_libraries(deskhand_platform PUBLIC PkgConfig::DESKHAND_WAYLAND)
deskhand_wayland_protocol(deskhand_platform "${DESKHAND_WAYLAND_PROTOCOLS_DIR}/unstable/xdg-output/xdg-output-unstable-v1.xml")
# The virtual keyboard of wlroots' compositors (posting on sway): Debian
# ships no XML for it, so it is kept in wayland/protocols/.
deskhand_wayland_protocol(deskhand_platform "${CMAKE_CURRENT_LIST_DIR}/wayland/protocols/virtual-keyboard-unstable-v1.xml")

# The backend's parts, a folder each (docs/linux.md): a file added to a
# folder is built with it. The session rules and the entry are the top's
# sources (CMakeLists.txt).
foreach(part bus atspi x11 wayland evdev)
  file(GLOB deskhand_linux_part CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/${part}/*.cpp")
  target_sources(deskhand_platform PRIVATE ${deskhand_linux_part})
endforeach()
# KWin's fake input (posting under KWin): plasma-wayland-protocols' XML.
find_path(DESKHAND_PLASMA_PROTOCOLS_DIR fake-input.xml PATHS /usr/share/plasma-wayland-protocols REQUIRED)
deskhand_wayland_protocol(deskhand_platform "${DESKHAND_PLASMA_PROTOCOLS_DIR}/fake-input.xml")
