# Client code for Wayland protocols: deskhand_wayland_protocol(target xml)
# runs wayland-scanner on a protocol's XML and adds the generated C code and
# its header (<name>-client-protocol.h, included by that name) to `target`;
# each target gets its own copy, so that two targets may speak one protocol.
# DESKHAND_WAYLAND_PROTOCOLS_DIR is wayland-protocols' directory of XML
# (stable/, staging/, unstable/); the core protocol's own code comes with
# libwayland-client.
find_package(PkgConfig REQUIRED)
enable_language(C)
pkg_get_variable(DESKHAND_WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
if(NOT DESKHAND_WAYLAND_PROTOCOLS_DIR)
  message(FATAL_ERROR "wayland-protocols not found (Debian: wayland-protocols)")
endif()
pkg_get_variable(deskhand_wayland_scanner_hint wayland-scanner wayland_scanner)
find_program(DESKHAND_WAYLAND_SCANNER NAMES wayland-scanner HINTS "${deskhand_wayland_scanner_hint}" REQUIRED)

function(deskhand_wayland_protocol target xml)
  if(NOT EXISTS "${xml}")
    message(FATAL_ERROR "no Wayland protocol at ${xml}")
  endif()
  get_filename_component(name "${xml}" NAME_WE)
  set(dir "${CMAKE_BINARY_DIR}/wayland-protocols/${target}")
  set(header "${dir}/${name}-client-protocol.h")
  set(code "${dir}/${name}-protocol.c")
  add_custom_command(OUTPUT "${header}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
    COMMAND "${DESKHAND_WAYLAND_SCANNER}" client-header "${xml}" "${header}"
    DEPENDS "${xml}" VERBATIM)
  add_custom_command(OUTPUT "${code}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}"
    COMMAND "${DESKHAND_WAYLAND_SCANNER}" private-code "${xml}" "${code}"
    DEPENDS "${xml}" VERBATIM)
  target_sources(${target} PRIVATE "${header}" "${code}")
  target_include_directories(${target} PRIVATE "${dir}")
endfunction()
