# Install script, run last: when CPack installs the Debian package
# (DESKHAND_DEB_LAYOUT) it compresses the man pages and adds the copyright
# file, the changelog and lintian's overrides, as Debian policy asks.
# "make install" skips it.
if(NOT DESKHAND_DEB_LAYOUT)
  return()
endif()

set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(doc "${root}/${DESKHAND_DOCDIR}")

file(GLOB pages "${root}/${DESKHAND_MANDIR}/man1/*.1")
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# The copyright file: the suite's own notice, then the copyright file of
# each Debian package whose code the programs carry, as that package ships it
# (once, with every file taken from it: libstdc++ and libgcc share theirs).
file(READ "${DESKHAND_PACKAGING_DIR}/copyright" copyright)
set(notices "")
foreach(path IN LISTS DESKHAND_EMBEDDED)
  get_filename_component(path "${path}" REALPATH)
  execute_process(COMMAND dpkg-query -S "${path}" OUTPUT_VARIABLE owner RESULT_VARIABLE rc
                  ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "no Debian package owns ${path}: its copyright cannot be given")
  endif()
  string(REGEX REPLACE ":.*$" "" owner "${owner}")
  # A -dev package's copyright may be a link to its library package's.
  file(REAL_PATH "/usr/share/doc/${owner}/copyright" notice)
  string(MD5 key "${notice}")
  list(FIND notices "${notice}" at)
  if(at EQUAL -1)
    list(APPEND notices "${notice}")
  endif()
  get_filename_component(name "${path}" NAME)
  list(APPEND names_${key} "${name} (${owner})")
endforeach()
foreach(notice IN LISTS notices)
  string(MD5 key "${notice}")
  list(JOIN names_${key} ", " names)
  file(READ "${notice}" text)
  string(APPEND copyright "\n-----------------------------------------------------------------------------\n"
         "${names}:\n\n${text}")
endforeach()
file(WRITE "${doc}/copyright" "${copyright}")

execute_process(COMMAND gzip -9nc "${DESKHAND_PACKAGING_DIR}/changelog"
                OUTPUT_FILE "${doc}/changelog.gz" COMMAND_ERROR_IS_FATAL ANY)
file(MAKE_DIRECTORY "${root}/share/lintian/overrides")
configure_file("${DESKHAND_PACKAGING_DIR}/lintian-overrides" "${root}/share/lintian/overrides/deskhand" COPYONLY)
