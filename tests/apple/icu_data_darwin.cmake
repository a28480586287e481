# cmake -P script: the reduced ICU data in the form Apple builds link
# (genccode's Darwin assembly, cmake/icu_data.cmake), checked on a host that
# has no Apple toolchain:
#  1. the build's PACKAGE_dat.S, assembled by clang for arm64 and x86_64
#     macOS 11.0, defines the global symbol ICU looks for (_ENTRY_dat) in a
#     section that holds exactly the build's reduced .dat;
#  2. the Mac road of reduce_icu_data.cmake (FORMAT macho) on a universal
#     libicudata.a of Mach-O objects gives back the same .dat and assembly,
#     with llvm-lipo and llvm-objcopy standing in for lipo and segedit.
# Inputs: CLANG LLVM_NM LLVM_OBJCOPY LLVM_AR LLVM_LIPO ICUPKG GENCCODE
# SOURCE_DIR DATA_DIR PACKAGE ENTRY TYPE ITEMS WORK.

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${WORK}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(asm "${DATA_DIR}/${PACKAGE}_dat.S")
set(dat "${DATA_DIR}/${PACKAGE}.dat")
file(SHA256 "${dat}" want)
file(SIZE "${dat}" size)
set(symbol "_${ENTRY}_dat")

set(libs "")
foreach(arch arm64 x86_64)
  file(MAKE_DIRECTORY "${WORK}/${arch}")
  set(obj "${WORK}/${arch}/${PACKAGE}_dat.o")
  run("${CLANG}" -c -target ${arch}-apple-macos11.0 "${asm}" -o "${obj}")
  run("${LLVM_NM}" --defined-only --extern-only "${obj}")
  if(NOT out MATCHES "[0-9a-f]+ [DST] ${symbol}\n")
    message(FATAL_ERROR "${arch}: ${symbol} is not defined as global data:\n${out}")
  endif()
  run("${LLVM_OBJCOPY}" --dump-section "__TEXT,__const=${WORK}/${arch}/section.bin" "${obj}" "${WORK}/${arch}/dumped.o")
  file(SHA256 "${WORK}/${arch}/section.bin" got)
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "${arch}: __TEXT,__const differs from ${dat}")
  endif()
  run("${LLVM_AR}" rc "${WORK}/${arch}/libicudata.a" "${obj}")
  list(APPEND libs "${WORK}/${arch}/libicudata.a")
  message(STATUS "${arch}: ${symbol} defined, ${size} bytes of data")
endforeach()

run("${LLVM_LIPO}" -create ${libs} -output "${WORK}/libicudata.a")
run("${CMAKE_COMMAND}" -DFORMAT=macho -DAR=${LLVM_AR} -DLIPO=${LLVM_LIPO} -DSECTION_TOOL=${LLVM_OBJCOPY}
    -DICUPKG=${ICUPKG} -DGENCCODE=${GENCCODE} -DLIBICUDATA=${WORK}/libicudata.a -DPACKAGE=${PACKAGE}
    -DTYPE=${TYPE} -DENTRY=${ENTRY} -DITEMS=${ITEMS} -DOUT=${WORK}/mac
    -P "${SOURCE_DIR}/cmake/reduce_icu_data.cmake")
foreach(file "${PACKAGE}.dat" "${PACKAGE}_dat.S")
  file(SHA256 "${WORK}/mac/${file}" got)
  file(SHA256 "${DATA_DIR}/${file}" built)
  if(NOT got STREQUAL built)
    message(FATAL_ERROR "the Mac road made another ${file} than the build's")
  endif()
endforeach()
if(EXISTS "${WORK}/mac/${PACKAGE}_dat.o")
  message(FATAL_ERROR "the Mac road made an ELF object")
endif()
message(STATUS "universal Mach-O libicudata.a: the same ${PACKAGE}.dat and assembly")
