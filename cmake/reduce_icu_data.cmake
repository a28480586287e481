# cmake -P script: packs the items listed in ITEMS from the ICU data archive
# inside LIBICUDATA (the object PACKAGE_dat.o, whose data section is the .dat
# file) into OUT/PACKAGE.dat, and turns that into what defines ENTRY_dat as
# libicudata.a does: OUT/PACKAGE_dat.S, assembly for Apple's toolchain
# (Mach-O), always; OUT/PACKAGE_dat.o, an ELF object, when FORMAT is elf.
# Inputs: FORMAT (elf or macho) AR ICUPKG GENCCODE LIBICUDATA PACKAGE TYPE
# ENTRY ITEMS OUT; elf: OBJCOPY; macho: LIPO (empty: a one-architecture
# archive) and SECTION_TOOL, what reads a Mach-O object's __TEXT,__const
# section: segedit (a Mac's) or llvm-objcopy.

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${work}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}${err}")
  endif()
endfunction()

set(work "${OUT}/work")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${work}/items" "${work}/reduced")

# The whole archive as a .dat file. A universal archive is thinned to one
# architecture first: both slices hold the same little-endian data.
set(archive "${LIBICUDATA}")
if(FORMAT STREQUAL "macho" AND LIPO)
  execute_process(COMMAND "${LIPO}" -archs "${LIBICUDATA}" OUTPUT_VARIABLE archs RESULT_VARIABLE rc)
  string(REGEX MATCHALL "[^ \n]+" archs "${archs}")
  list(LENGTH archs n)
  if(rc EQUAL 0 AND n GREATER 1)
    list(GET archs 0 arch)
    run("${LIPO}" "${LIBICUDATA}" -thin ${arch} -output thin.a)
    set(archive "${work}/thin.a")
  endif()
endif()
run("${AR}" x "${archive}" "${PACKAGE}_dat.o")
if(NOT EXISTS "${work}/${PACKAGE}_dat.o")
  message(FATAL_ERROR "${LIBICUDATA} holds no ${PACKAGE}_dat.o: not the ICU the headers belong to?")
endif()
if(FORMAT STREQUAL "elf")
  run("${OBJCOPY}" -O binary --only-section=.rodata "${PACKAGE}_dat.o" "${PACKAGE}.dat")
elseif(FORMAT STREQUAL "macho")
  # genccode's Darwin assembly puts the data alone in __TEXT,__const.
  get_filename_component(tool "${SECTION_TOOL}" NAME)
  if(tool MATCHES "segedit")
    run("${SECTION_TOOL}" "${PACKAGE}_dat.o" -extract __TEXT __const "${PACKAGE}.dat")
  else()
    run("${SECTION_TOOL}" --dump-section "__TEXT,__const=${PACKAGE}.dat" "${PACKAGE}_dat.o" dumped.o)
  endif()
else()
  message(FATAL_ERROR "FORMAT must be elf or macho, not '${FORMAT}'")
endif()

# The listed items, each of which must be there: icupkg skips a missing one
# silently. What the items refer to is not taken (see below), so the
# archive need not hold it either.
run("${ICUPKG}" --ignore-deps -x "${ITEMS}" -d items "${PACKAGE}.dat")
file(STRINGS "${ITEMS}" lines)
set(count 0)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "#.*$" "" item "${line}")
  string(STRIP "${item}" item)
  if(item STREQUAL "")
    continue()
  endif()
  if(NOT EXISTS "${work}/items/${item}")
    message(FATAL_ERROR "the installed ICU data (${PACKAGE}) has no item ${item}")
  endif()
  math(EXPR count "${count} + 1")
endforeach()

# A new archive of just those items (the break-iterator bundle names rules
# for other break kinds that are never opened, hence --ignore-deps), then
# the object that defines the data symbol, for the same machine as the
# original object.
run("${ICUPKG}" --ignore-deps -t${TYPE} -s items -a "${ITEMS}" new "reduced/${PACKAGE}.dat")
# Apple's toolchain links no ELF object and genccode writes objects only for
# ELF and COFF, so the Mach-O form is its assembly. It is made on every host
# so that a Linux machine can assemble it for both Apple architectures and
# check the symbol (the icu_data_darwin test).
run("${GENCCODE}" -q -a gcc-darwin -e "${ENTRY}" -d reduced "reduced/${PACKAGE}.dat")
file(COPY "${work}/reduced/${PACKAGE}_dat.S" DESTINATION "${OUT}")
if(FORMAT STREQUAL "elf")
  run("${GENCCODE}" -q -o -m "${PACKAGE}_dat.o" -e "${ENTRY}" -d reduced "reduced/${PACKAGE}.dat")
  # genccode's object says nothing about the stack, which would make the
  # linker give every program an executable stack: mark it as not needed.
  run("${OBJCOPY}" --add-section .note.GNU-stack=/dev/null
      --set-section-flags .note.GNU-stack=noload,readonly
      "reduced/${PACKAGE}_dat.o" "${OUT}/${PACKAGE}_dat.o")
endif()
file(COPY "${work}/reduced/${PACKAGE}.dat" DESTINATION "${OUT}")
file(REMOVE_RECURSE "${work}")
file(SIZE "${OUT}/${PACKAGE}.dat" size)
message(STATUS "${PACKAGE}: ${count} items, ${size} bytes")
