# The macos backend over the double of Apple's interfaces (docs/macos.md).
#
# The simulator defines the platform layer's names, as the macos backend
# does, so it goes into a shared library of its own whose only exported names
# are desk.h's (exports.map): inside it every call binds to the simulator,
# outside it to the backend. The double itself (the C functions of
# CoreFoundation, the accessibility API, CoreGraphics events, the mach clock,
# and the bridge functions of native_appkit.mm) joins the backend in
# deskhand_platform, compiled like the native files against platform/macos/check.

# check/ marks each declaration with Apple's availability attribute, which
# only clang knows.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "the macos double compiles against platform/macos/check with clang (the macos-double preset)")
endif()

set(double_dir "${CMAKE_SOURCE_DIR}/platform/macos/double")
file(GLOB simdesk_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/platform/sim/*.cpp")
set(sample_json "${CMAKE_SOURCE_DIR}/platform/sim/sample_desktop.json")
set(sample_cpp "${CMAKE_BINARY_DIR}/generated/sample_desktop.cpp")
add_custom_command(
  OUTPUT "${sample_cpp}"
  COMMAND ${CMAKE_COMMAND} -DIN=${sample_json} -DOUT=${sample_cpp}
          -P "${CMAKE_SOURCE_DIR}/platform/sim/embed_json.cmake"
  DEPENDS "${sample_json}" "${CMAKE_SOURCE_DIR}/platform/sim/embed_json.cmake")
add_library(deskhand_simdesk SHARED ${simdesk_sources} "${sample_cpp}" "${double_dir}/desk.cpp"
            "${CMAKE_SOURCE_DIR}/common/platform_values.cpp" "${CMAKE_SOURCE_DIR}/common/utf8.cpp"
            "${CMAKE_SOURCE_DIR}/common/scenario_values.cpp")
target_include_directories(deskhand_simdesk PRIVATE "${CMAKE_SOURCE_DIR}/platform/sim"
                           "${CMAKE_SOURCE_DIR}/platform/macos" "${CMAKE_SOURCE_DIR}/common")
target_link_libraries(deskhand_simdesk PRIVATE deskhand_platform_shared nlohmann_json::nlohmann_json)
target_link_options(deskhand_simdesk PRIVATE "-Wl,--version-script=${double_dir}/exports.map")
set_target_properties(deskhand_simdesk PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${DESKHAND_BIN_DIR}"
                      LINK_DEPENDS "${double_dir}/exports.map")

target_sources(deskhand_platform PRIVATE
  "${double_dir}/objects.cpp" "${double_dir}/corefoundation.cpp" "${double_dir}/values.cpp"
  "${double_dir}/accessibility.cpp" "${double_dir}/events.cpp" "${double_dir}/appkit.cpp"
  "${double_dir}/clock.cpp")
target_include_directories(deskhand_platform PRIVATE "${CMAKE_SOURCE_DIR}/platform/macos/check" "${double_dir}")
target_link_libraries(deskhand_platform PUBLIC deskhand_simdesk ${CMAKE_DL_LIBS})
