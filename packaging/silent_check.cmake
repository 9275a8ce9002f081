# Runs a checker over one file and fails when it reports anything at all, not
# only when its exit status says so (desktop-file-validate prints hints and
# still exits with 0).
#   cmake -DTOOL=<checker> -DFILE=<file> -P silent_check.cmake

execute_process(COMMAND "${TOOL}" "${FILE}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output STREQUAL "")
  message(FATAL_ERROR "${TOOL} ${FILE} (exit status ${result}):\n${output}")
endif()
message(STATUS "${TOOL}: ${FILE} is clean")
