# protozero, the header-only protocol-buffer decoder (Debian's
# libprotozero-dev), as the target idwatch::protozero.
#
# The headers are found in the build machine's /usr/include whatever the
# target system. The MinGW-w64 build must not search /usr/include itself, which
# holds the Linux C library's headers, so there the target's include
# directory is one of the build tree's own that holds only a link named
# "protozero" to the headers' directory: sources write
# #include <protozero/pbf_reader.hpp> in both builds and see nothing else.

find_path(IDWATCH_PROTOZERO_INCLUDE_DIR protozero/pbf_reader.hpp
  PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
  DOC "Directory holding protozero/pbf_reader.hpp (Debian: libprotozero-dev)")
if(NOT IDWATCH_PROTOZERO_INCLUDE_DIR)
  message(FATAL_ERROR "protozero not found: install libprotozero-dev (scripts/install-deps.sh)")
endif()

add_library(idwatch::protozero INTERFACE IMPORTED GLOBAL)
if(CMAKE_CROSSCOMPILING)
  set(idwatch_protozero_link_dir ${CMAKE_BINARY_DIR}/protozero-include)
  file(MAKE_DIRECTORY ${idwatch_protozero_link_dir})
  file(CREATE_LINK ${IDWATCH_PROTOZERO_INCLUDE_DIR}/protozero ${idwatch_protozero_link_dir}/protozero SYMBOLIC)
  set_target_properties(idwatch::protozero PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${idwatch_protozero_link_dir})
else()
  set_target_properties(idwatch::protozero PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${IDWATCH_PROTOZERO_INCLUDE_DIR})
endif()
