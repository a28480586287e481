# cmake -P script: packs the items listed in ITEMS from the ICU data archive
# inside LIBICUDATA (the object PACKAGE_dat.o, whose .rodata is the .dat
# file) into OUT/PACKAGE.dat and turns that into OUT/PACKAGE_dat.o, which
# defines ENTRY_dat as libicudata.a does.
# Inputs: AR OBJCOPY ICUPKG GENCCODE LIBICUDATA PACKAGE TYPE ENTRY ITEMS OUT.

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

# The whole archive as a .dat file.
run("${AR}" x "${LIBICUDATA}" "${PACKAGE}_dat.o")
if(NOT EXISTS "${work}/${PACKAGE}_dat.o")
  message(FATAL_ERROR "${LIBICUDATA} holds no ${PACKAGE}_dat.o: not the ICU the headers belong to?")
endif()
run("${OBJCOPY}" -O binary --only-section=.rodata "${PACKAGE}_dat.o" "${PACKAGE}.dat")
run("${ICUPKG}" -l "${PACKAGE}.dat")

# The listed items, each of which must be there: icupkg skips a missing one
# silently.
run("${ICUPKG}" -x "${ITEMS}" -d items "${PACKAGE}.dat")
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
run("${GENCCODE}" -q -o -m "${PACKAGE}_dat.o" -e "${ENTRY}" -d reduced "reduced/${PACKAGE}.dat")
# genccode's object says nothing about the stack, which would make the
# linker give every program an executable stack: mark it as not needed.
run("${OBJCOPY}" --add-section .note.GNU-stack=/dev/null
    --set-section-flags .note.GNU-stack=noload,readonly
    "reduced/${PACKAGE}_dat.o" "${OUT}/${PACKAGE}_dat.o")
file(COPY "${work}/reduced/${PACKAGE}.dat" DESTINATION "${OUT}")
file(REMOVE_RECURSE "${work}")
file(SIZE "${OUT}/${PACKAGE}.dat" size)
message(STATUS "${PACKAGE}: ${count} items, ${size} bytes")
