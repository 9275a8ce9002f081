# Installs the build in BUILD_DIR under a fresh PREFIX, as
# `cmake --install <build> --prefix <prefix>` does, and checks that the
# program, a desktop entry starting it and the icon it names are in place.
#   cmake -DBUILD_DIR=... -DPREFIX=... -P install_check.cmake

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()

set(program "${PREFIX}/bin/idwatch")
if(NOT EXISTS "${program}" OR IS_DIRECTORY "${program}")
  message(FATAL_ERROR "the program is not installed as ${program}")
endif()
execute_process(COMMAND test -x "${program}" RESULT_VARIABLE notExecutable)
if(notExecutable)
  message(FATAL_ERROR "${program} is not executable")
endif()

set(entry "${PREFIX}/share/applications/idwatch.desktop")
if(NOT EXISTS "${entry}")
  message(FATAL_ERROR "no desktop entry at ${entry}")
endif()
file(STRINGS "${entry}" lines)
foreach(expected "[Desktop Entry]" "Type=Application" "Name=idwatch" "Exec=\"${program}\"" "Icon=idwatch")
  list(FIND lines "${expected}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${entry} lacks the line ${expected}:\n${lines}")
  endif()
endforeach()

# The icon theme's pictures: each a PNG as wide and as high as its directory
# says (the PNG signature, then the header chunk's width and height).
foreach(size_hex 16:00000010 32:00000020 48:00000030 256:00000100)
  string(REPLACE ":" ";" size_hex "${size_hex}")
  list(GET size_hex 0 size)
  list(GET size_hex 1 hex)
  set(icon "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/idwatch.png")
  if(NOT EXISTS "${icon}")
    message(FATAL_ERROR "no icon at ${icon}")
  endif()
  file(READ "${icon}" header LIMIT 24 HEX)
  if(NOT header MATCHES "^89504e470d0a1a0a0000000d49484452${hex}${hex}$")
    message(FATAL_ERROR "${icon} is not a ${size} x ${size} PNG: ${header}")
  endif()
endforeach()
file(REMOVE_RECURSE "${PREFIX}")
