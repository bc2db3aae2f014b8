# Development trust material, generated into the build tree once: the development CA (its
# certificate becomes the bundle's server-ca.pem), the loopback server certificate, and the
# certificates the tests use to prove that other authorities and other host names are refused.
# No private key ever enters the repository.
find_program(OPENSSL_EXECUTABLE openssl REQUIRED)
set(_stamp "${PILO_DEVCERTS_DIR}/.complete")
if(NOT EXISTS "${_stamp}")
  file(MAKE_DIRECTORY "${PILO_DEVCERTS_DIR}")
  execute_process(
    COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/make-dev-certs.sh" "${OPENSSL_EXECUTABLE}" "${PILO_DEVCERTS_DIR}"
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "Generating development certificates failed:\n${_out}")
  endif()
  file(WRITE "${_stamp}" "")
endif()
