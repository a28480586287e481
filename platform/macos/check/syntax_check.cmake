# Syntax check of the macOS backend on a host without Apple's SDK:
#   cmake -DCLANGXX=<clang++> -DSOURCE_DIR=<repository> [-DWORK_DIR=<dir>] -P syntax_check.cmake
#
# (WORK_DIR, for two generated probe files, defaults to <repository>/build.)
#
# Every .cpp and .mm file of platform/macos/ is compiled with
# `clang++ -fsyntax-only` (Objective-C++ with blocks and ARC for .mm) against
# the declarations in platform/macos/check/, which stand in for the
# framework headers with the names and signatures from Apple's public
# documentation. It catches typos, wrong argument types and missing
# conversions in code that nothing else here compiles. It is NOT a
# substitute for building on a Mac: it knows only what check/ declares, links
# nothing and runs nothing; the Apple CI (.github/workflows/macos.yml) builds
# against the real SDK and runs the programs.
#
# It also proves that the declarations keep the native names at global
# scope, as the real headers do: a file that sees both them and
# common/platform.h must fail to compile, so the name clash cannot come back
# unnoticed.

if(NOT CLANGXX OR NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DCLANGXX=<clang++> -DSOURCE_DIR=<repository> -P syntax_check.cmake")
endif()
if(NOT EXISTS "${CLANGXX}")
  message(FATAL_ERROR "clang++ not found ('${CLANGXX}'): the macOS syntax check needs it (make deps installs clang)")
endif()

set(dir "${SOURCE_DIR}/platform/macos")
set(common_flags -std=c++20 -fsyntax-only -Wall -Wextra -Werror
    -I${dir}/check -I${dir} -I${SOURCE_DIR}/common)
set(objcxx_flags -x objective-c++ -fblocks -fobjc-arc -fobjc-runtime=macosx-11.0)

file(GLOB cpp_files "${dir}/*.cpp")
file(GLOB mm_files "${dir}/*.mm")
if(NOT cpp_files OR NOT mm_files)
  message(FATAL_ERROR "no .cpp or no .mm file found in ${dir}")
endif()

set(failed "")
foreach(file IN LISTS cpp_files mm_files)
  if(file MATCHES "\\.mm$")
    set(lang ${objcxx_flags})
  else()
    set(lang -x c++)
  endif()
  execute_process(COMMAND "${CLANGXX}" ${lang} ${common_flags} "${file}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  get_filename_component(name "${file}" NAME)
  if(status EQUAL 0)
    message(STATUS "ok      ${name}")
  else()
    message("${out}${err}")
    message(STATUS "FAILED  ${name}")
    list(APPEND failed "${name}")
  endif()
endforeach()

# The clash probes: the native names next to platform.h must not compile,
# in either order, in C++ and in Objective-C++.
if(NOT WORK_DIR)
  set(WORK_DIR "${SOURCE_DIR}/build")
endif()
set(probe_dir "${WORK_DIR}/macos_syntax_probe")
file(MAKE_DIRECTORY "${probe_dir}")
file(WRITE "${probe_dir}/native_first.cpp"
     "#include <ApplicationServices/ApplicationServices.h>\n#include \"platform.h\"\n")
file(WRITE "${probe_dir}/platform_first.mm" "#include \"platform.h\"\n#import <AppKit/AppKit.h>\n")
foreach(probe native_first.cpp platform_first.mm)
  if(probe MATCHES "\\.mm$")
    set(lang ${objcxx_flags})
  else()
    set(lang -x c++)
  endif()
  execute_process(COMMAND "${CLANGXX}" ${lang} ${common_flags} "${probe_dir}/${probe}"
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(status EQUAL 0)
    message(STATUS "FAILED  clash probe ${probe}: platform.h and the native declarations compiled together")
    list(APPEND failed "probe ${probe}")
  else()
    message(STATUS "ok      clash probe ${probe} (fails to compile, as it must)")
  endif()
endforeach()

if(failed)
  message(FATAL_ERROR "macOS syntax check failed: ${failed}")
endif()
