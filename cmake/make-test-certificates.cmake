# Makes the certificates of the HTTPS tests, once per build tree, with the
# openssl command: two test authorities, each of which signs a certificate
# for "localhost". The tests make the first authority trusted for their own
# duration; nobody ever trusts the second. Nothing of this is committed.
#
#   idwatch_make_test_certificates(<directory>)
# sets IDWATCH_TEST_TLS_DIR in the caller's scope, or leaves it empty when
# openssl is missing (the HTTPS tests then skip).

function(idwatch_make_test_certificates directory)
  set(IDWATCH_TEST_TLS_DIR "" PARENT_SCOPE)
  find_program(IDWATCH_OPENSSL openssl)
  if(NOT IDWATCH_OPENSSL)
    message(WARNING "openssl not found: the HTTPS tests will be skipped")
    return()
  endif()
  if(EXISTS "${directory}/trusted-localhost.pem" AND EXISTS "${directory}/untrusted-localhost.pem")
    set(IDWATCH_TEST_TLS_DIR "${directory}" PARENT_SCOPE)
    return()
  endif()
  file(MAKE_DIRECTORY "${directory}")
  file(WRITE "${directory}/server.ext"
       "basicConstraints=critical,CA:FALSE\n"
       "keyUsage=critical,digitalSignature,keyEncipherment\n"
       "extendedKeyUsage=serverAuth\n"
       "subjectAltName=DNS:localhost\n")
  set(serial 4096)
  foreach(name trusted untrusted)
    math(EXPR serial "${serial} + 1")
    execute_process(
      COMMAND "${IDWATCH_OPENSSL}" req -x509 -newkey rsa:2048 -sha256 -nodes -days 3650
              -keyout "${name}-ca.key" -out "${name}-ca.pem" -subj "/CN=idwatch ${name} test authority"
              -addext "basicConstraints=critical,CA:TRUE"
              -addext "keyUsage=critical,keyCertSign,cRLSign"
      COMMAND_ERROR_IS_FATAL ANY WORKING_DIRECTORY "${directory}" OUTPUT_QUIET ERROR_QUIET)
    execute_process(
      COMMAND "${IDWATCH_OPENSSL}" req -newkey rsa:2048 -sha256 -nodes
              -keyout "${name}-localhost.key" -out "${name}-localhost.csr" -subj "/CN=localhost"
      COMMAND_ERROR_IS_FATAL ANY WORKING_DIRECTORY "${directory}" OUTPUT_QUIET ERROR_QUIET)
    execute_process(
      COMMAND "${IDWATCH_OPENSSL}" x509 -req -sha256 -days 3650 -in "${name}-localhost.csr"
              -CA "${name}-ca.pem" -CAkey "${name}-ca.key" -set_serial ${serial}
              -extfile server.ext -out "${name}-localhost.pem"
      COMMAND_ERROR_IS_FATAL ANY WORKING_DIRECTORY "${directory}" OUTPUT_QUIET ERROR_QUIET)
  endforeach()
  set(IDWATCH_TEST_TLS_DIR "${directory}" PARENT_SCOPE)
endfunction()
