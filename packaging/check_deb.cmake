# Packs a configured Linux build tree as its Debian package, checks that the
# package carries what a desktop and a packager expect, that its program
# keeps every protection of a hardened build (read from the program with
# readelf), and runs lintian over it: no tag at all may remain, not even a
# pedantic or an informational one.
#   cmake -DBUILD_DIR=... -DWORK=... -DCPACK=... -DLINTIAN=... -DDPKG_DEB=... -DREADELF=...
#         -DVERSION=... -DMETAINFO=<file name> -DCHANGELOG=<source changelog>
#         -DMETAINFO_SOURCE=<source AppStream entry> -P check_deb.cmake

# The changelog's latest entry and the AppStream entry's latest release (the
# first listed) are the version packed.
file(STRINGS "${CHANGELOG}" first LIMIT_COUNT 1)
if(NOT first MATCHES "^idwatch \\(${VERSION}\\) ")
  message(FATAL_ERROR "the changelog's latest entry is \"${first}\", not version ${VERSION}: "
                      "add an entry for it to packaging/changelog")
endif()
file(READ "${METAINFO_SOURCE}" metainfo)
if(NOT metainfo MATCHES "<releases>[ \n]*<release version=\"([^\"]*)\"" OR NOT CMAKE_MATCH_1 STREQUAL VERSION)
  message(FATAL_ERROR "the AppStream entry's latest release is \"${CMAKE_MATCH_1}\", not version ${VERSION}: "
                      "add a release for it to ${METAINFO_SOURCE}")
endif()

file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${CPACK}" -G DEB -B "${WORK}" WORKING_DIRECTORY "${BUILD_DIR}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
file(GLOB package "${WORK}/idwatch_${VERSION}_*.deb")
if(NOT result EQUAL 0 OR NOT package)
  message(FATAL_ERROR "cpack -G DEB failed (${result}):\n${output}")
endif()

execute_process(COMMAND "${DPKG_DEB}" --contents "${package}" RESULT_VARIABLE result OUTPUT_VARIABLE contents)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dpkg-deb cannot list ${package}")
endif()
foreach(path
    ./usr/bin/idwatch
    ./usr/share/applications/idwatch.desktop
    ./usr/share/icons/hicolor/256x256/apps/idwatch.png
    ./usr/share/man/man1/idwatch.1.gz
    ./usr/share/metainfo/${METAINFO}
    ./usr/share/doc/idwatch/copyright
    ./usr/share/doc/idwatch/changelog.gz)
  string(REPLACE "." "\\." pattern "${path}")
  if(NOT contents MATCHES " ${pattern}\n")
    message(FATAL_ERROR "the package lacks ${path}:\n${contents}")
  endif()
endforeach()

# The program as packaged, hardened as Debian builds its programs. Each
# protection is looked for where the loader and lintian look for it.
set(unpacked "${WORK}/unpacked")
execute_process(COMMAND "${DPKG_DEB}" -x "${package}" "${unpacked}" RESULT_VARIABLE result)
set(program "${unpacked}/usr/bin/idwatch")
if(NOT result EQUAL 0 OR NOT EXISTS "${program}")
  message(FATAL_ERROR "dpkg-deb cannot unpack ${package}")
endif()
# readelf_of(<variable> <option>...): what readelf says of the program.
function(readelf_of variable)
  execute_process(COMMAND "${READELF}" -W ${ARGN} "${program}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "readelf ${ARGN} ${program} failed (${result}): ${errors}")
  endif()
  set(${variable} "${output}" PARENT_SCOPE)
endfunction()
readelf_of(header --file-header)
readelf_of(segments --program-headers)
readelf_of(dynamic --dynamic)
readelf_of(sections --section-headers)
readelf_of(symbols --dyn-syms)
set(lost "")
if(NOT header MATCHES "Type: +DYN " OR NOT dynamic MATCHES "\\(FLAGS_1\\)[^\n]* PIE")
  list(APPEND lost "position-independent executable (-fPIE, -pie)")
endif()
if(NOT segments MATCHES "(^|\n) *GNU_RELRO ")
  list(APPEND lost "read-only relocations (-z relro)")
endif()
if(NOT dynamic MATCHES "\\(FLAGS\\)[^\n]* BIND_NOW" AND NOT dynamic MATCHES "\\(FLAGS_1\\)[^\n]* NOW")
  list(APPEND lost "immediate binding (-z now)")
endif()
if(NOT symbols MATCHES " __stack_chk_fail(@|\n)")
  list(APPEND lost "stack protector (-fstack-protector-strong)")
endif()
if(NOT symbols MATCHES " __[a-z0-9_]+_chk(@|\n)")
  list(APPEND lost "fortified C library calls (-D_FORTIFY_SOURCE)")
endif()
if(sections MATCHES "\\] \\.comment ")
  list(APPEND lost "stripping of the .comment section")
endif()
if(sections MATCHES "\\] \\.(symtab|debug_[a-z]+) ")
  list(APPEND lost "stripping of symbols and debugging sections")
endif()
if(lost)
  list(JOIN lost "; " lost)
  message(FATAL_ERROR "usr/bin/idwatch in ${package} lacks: ${lost}")
endif()
message(STATUS "usr/bin/idwatch: PIE, RELRO, BIND_NOW, stack protector, fortified calls, stripped")

# lintian's "running with root privileges is not recommended" goes to the
# error output and is not a finding; the tags are on the standard output,
# one "<letter>: <package>..." line each.
execute_process(COMMAND "${LINTIAN}" --fail-on error,warning,info,pedantic --pedantic --display-info "${package}"
                RESULT_VARIABLE result OUTPUT_VARIABLE tags ERROR_VARIABLE complaints)
message(STATUS "lintian ${package}:\n${tags}${complaints}")
if(NOT result EQUAL 0 OR tags MATCHES "(^|\n)[A-Z]: ")
  message(FATAL_ERROR "lintian reported tags (exit status ${result})")
endif()
file(REMOVE_RECURSE "${WORK}")
