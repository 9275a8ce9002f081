# Configures the project afresh in BINARY_DIR from SOURCE_DIR with the cache
# options in OPTIONS (a ;-list) and the generator GENERATOR, and fails when
# configuring fails: a build option that leaves a directory behind that needs
# what the option turned off shows up here. Run by ctest (cmake -P).
file(REMOVE_RECURSE "${BINARY_DIR}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${BINARY_DIR}" -G "${GENERATOR}" ${OPTIONS}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
file(REMOVE_RECURSE "${BINARY_DIR}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring with ${OPTIONS} failed:\n${output}")
endif()
