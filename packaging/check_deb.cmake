# Packs a configured Linux build tree as its Debian package, checks that the
# package carries what a desktop and a packager expect, and runs lintian over
# it: no error and no warning may remain (pedantic and informational tags are
# shown, and allowed).
#   cmake -DBUILD_DIR=... -DWORK=... -DCPACK=... -DLINTIAN=... -DDPKG_DEB=...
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

# lintian's "running with root privileges is not recommended" goes to the
# error output and is not a finding; the tags are on the standard output.
execute_process(COMMAND "${LINTIAN}" --fail-on error,warning --pedantic --display-info "${package}"
                RESULT_VARIABLE result OUTPUT_VARIABLE tags ERROR_VARIABLE complaints)
message(STATUS "lintian ${package}:\n${tags}${complaints}")
if(NOT result EQUAL 0 OR tags MATCHES "(^|\n)[EW]: ")
  message(FATAL_ERROR "lintian found errors or warnings (exit status ${result})")
endif()
file(REMOVE_RECURSE "${WORK}")
