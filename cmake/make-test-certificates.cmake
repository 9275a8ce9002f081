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
  if(EXISTS "${directory}/trusted-ca.crl" AND EXISTS "${directory}/untrusted-localhost.pem")
    set(IDWATCH_TEST_TLS_DIR "${directory}" PARENT_SCOPE)
    return()
  endif()
  file(MAKE_DIRECTORY "${directory}")
  # Each certificate names its authority's revocation list, a file, as a
  # Windows address (the Z: drive is the whole Linux file system under Wine):
  # WinInet under Wine refuses a certificate whose revocation it cannot check.
  set(serial 4096)
  foreach(name trusted untrusted)
    math(EXPR serial "${serial} + 1")
    file(WRITE "${directory}/${name}-server.ext"
         "basicConstraints=critical,CA:FALSE\n"
         "keyUsage=critical,digitalSignature,keyEncipherment\n"
         "extendedKeyUsage=serverAuth\n"
         "subjectAltName=DNS:localhost\n"
         "crlDistributionPoints=URI:file:///Z:${directory}/${name}-ca.crl\n")
    file(WRITE "${directory}/${name}-ca.cnf"
         "[ca]\ndefault_ca=test\n"
         "[test]\ndatabase=${directory}/${name}-index.txt\ncrlnumber=${directory}/${name}-crlnumber\n"
         "default_md=sha256\ndefault_crl_days=3650\n")
    file(WRITE "${directory}/${name}-index.txt" "")
    file(WRITE "${directory}/${name}-crlnumber" "1000\n")
    execute_process(
      COMMAND "${IDWATCH_OPENSSL}" req -x509 -newkey rsa:2048 -sha256 -nodes -days 3650
              -keyout "${name}-ca.key" -out "${name}-ca.pem" -subj "/CN=idwatch ${name} test authority"
              -addext "basicConstraints=critical,CA:TRUE"
              -addext "keyUsage=critical,keyCertSign,cRLSign"
      COMMAND_ERROR_IS_FATAL ANY WORKING_DIRECTORY "${directory}" OUTPUT_QUIET ERROR_QUIET)
    execute_process(
      COMMAND "${IDWATCH_OPENSSL}" ca -gencrl -config "${name}-ca.cnf" -keyfile "${name}-ca.key"
              -cert "${name}-ca.pem" -out "${name}-ca.crl.pem"
      COMMAND_ERROR_IS_FATAL ANY WORKING_DIRECTORY "${directory}" OUTPUT_QUIET ERROR_QUIET)
    execute_process(
      COMMAND "${IDWATCH_OPENSSL}" crl -in "${name}-ca.crl.pem" -outform DER -out "${name}-ca.crl"
      COMMAND_ERROR_IS_FATAL ANY WORKING_DIRECTORY "${directory}" OUTPUT_QUIET ERROR_QUIET)
    execute_process(
      COMMAND "${IDWATCH_OPENSSL}" req -newkey rsa:2048 -sha256 -nodes
              -keyout "${name}-localhost.key" -out "${name}-localhost.csr" -subj "/CN=localhost"
      COMMAND_ERROR_IS_FATAL ANY WORKING_DIRECTORY "${directory}" OUTPUT_QUIET ERROR_QUIET)
    execute_process(
      COMMAND "${IDWATCH_OPENSSL}" x509 -req -sha256 -days 3650 -in "${name}-localhost.csr"
              -CA "${name}-ca.pem" -CAkey "${name}-ca.key" -set_serial ${serial}
              -extfile "${name}-server.ext" -out "${name}-localhost.pem"
      COMMAND_ERROR_IS_FATAL ANY WORKING_DIRECTORY "${directory}" OUTPUT_QUIET ERROR_QUIET)
  endforeach()
  set(IDWATCH_TEST_TLS_DIR "${directory}" PARENT_SCOPE)
endfunction()
