# The ICU data archive linked into the programs: only the items listed in
# common/icu_data_items.txt, taken at build time from the installed ICU's own
# archive (the object inside libicudata.a; Debian ships no .dat file), so it
# always matches the ICU the programs are linked against.
#
# Defines the static library deskhand_icu_data, which provides the data
# symbol (icudt<major>_dat) in place of libicudata.a: an ELF object made by
# genccode, or on Apple hosts genccode's assembly for Darwin (Mach-O), which
# the Apple toolchain assembles for every architecture of the build.

find_path(ICU_INCLUDE_DIR unicode/uvernum.h REQUIRED)
file(STRINGS "${ICU_INCLUDE_DIR}/unicode/uvernum.h" icu_major_line
     REGEX "^#define U_ICU_VERSION_MAJOR_NUM [0-9]+")
string(REGEX MATCH "[0-9]+$" ICU_MAJOR "${icu_major_line}")
if(CMAKE_CXX_BYTE_ORDER STREQUAL "BIG_ENDIAN")
  set(icu_data_type b)
else()
  set(icu_data_type l)
endif()
set(ICU_DATA_PACKAGE "icudt${ICU_MAJOR}${icu_data_type}")

# ICU's tools sit beside its libraries (Homebrew's keg: sbin and bin).
get_filename_component(icu_lib_dir "${ICU_DATA_STATIC}" DIRECTORY)
get_filename_component(icu_prefix "${icu_lib_dir}" DIRECTORY)
find_program(ICUPKG icupkg HINTS "${icu_prefix}/bin" "${icu_prefix}/sbin" PATHS /usr/sbin /usr/local/sbin REQUIRED)
find_program(GENCCODE genccode HINTS "${icu_prefix}/bin" "${icu_prefix}/sbin" PATHS /usr/sbin /usr/local/sbin REQUIRED)
if(APPLE)
  set(icu_data_format macho)
  # segedit comes with the Xcode command-line tools; llvm-objcopy reads the
  # section as well where it is installed instead.
  find_program(DESKHAND_SEGEDIT NAMES segedit llvm-objcopy REQUIRED)
  find_program(DESKHAND_LIPO lipo)
  set(icu_data_tools -DSECTION_TOOL=${DESKHAND_SEGEDIT} -DLIPO=${DESKHAND_LIPO})
else()
  set(icu_data_format elf)
  if(NOT CMAKE_OBJCOPY)
    find_program(CMAKE_OBJCOPY NAMES objcopy llvm-objcopy REQUIRED)
  endif()
  set(icu_data_tools -DOBJCOPY=${CMAKE_OBJCOPY})
endif()

set(ICU_DATA_ITEMS "${CMAKE_SOURCE_DIR}/common/icu_data_items.txt")
set(ICU_DATA_DIR "${CMAKE_BINARY_DIR}/icu_data")
set(ICU_DATA_ASSEMBLY "${ICU_DATA_DIR}/${ICU_DATA_PACKAGE}_dat.S")
if(APPLE)
  set(ICU_DATA_OBJECT "${ICU_DATA_ASSEMBLY}")
else()
  set(ICU_DATA_OBJECT "${ICU_DATA_DIR}/${ICU_DATA_PACKAGE}_dat.o")
endif()
add_custom_command(
  OUTPUT "${ICU_DATA_OBJECT}" "${ICU_DATA_ASSEMBLY}" "${ICU_DATA_DIR}/${ICU_DATA_PACKAGE}.dat"
  COMMAND ${CMAKE_COMMAND}
          -DFORMAT=${icu_data_format} -DAR=${CMAKE_AR} ${icu_data_tools} -DICUPKG=${ICUPKG} -DGENCCODE=${GENCCODE}
          -DLIBICUDATA=${ICU_DATA_STATIC} -DPACKAGE=${ICU_DATA_PACKAGE} -DTYPE=${icu_data_type}
          -DENTRY=icudt${ICU_MAJOR} -DITEMS=${ICU_DATA_ITEMS} -DOUT=${ICU_DATA_DIR}
          -P "${CMAKE_SOURCE_DIR}/cmake/reduce_icu_data.cmake"
  DEPENDS "${ICU_DATA_ITEMS}" "${ICU_DATA_STATIC}" "${CMAKE_SOURCE_DIR}/cmake/reduce_icu_data.cmake"
  COMMENT "Packing the ICU data items the suite uses (${ICU_DATA_PACKAGE})")
if(APPLE)
  enable_language(ASM)
  set_source_files_properties("${ICU_DATA_ASSEMBLY}" PROPERTIES GENERATED TRUE LANGUAGE ASM)
else()
  set_source_files_properties("${ICU_DATA_OBJECT}" PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
endif()
add_library(deskhand_icu_data STATIC "${ICU_DATA_OBJECT}")
set_target_properties(deskhand_icu_data PROPERTIES LINKER_LANGUAGE CXX)
