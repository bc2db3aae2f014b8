# The update public key the bundle ships as "update-public.der". A release names the DER file
# of its key (PILO_UPDATE_PUBLIC_KEY); otherwise a development key pair is generated into the
# build tree, whose private half signs the development service's releases.
set(PILO_UPDATE_PUBLIC_KEY "" CACHE FILEPATH
    "DER SubjectPublicKeyInfo of the Ed25519 key that signs releases; empty: a development key")
if(PILO_UPDATE_PUBLIC_KEY)
  set(_update_public "${PILO_UPDATE_PUBLIC_KEY}")
else()
  set(_update_private "${PILO_DEVCERTS_DIR}/update-dev.pem")
  set(_update_public "${PILO_DEVCERTS_DIR}/update-public.der")
  if(NOT EXISTS "${_update_private}")
    execute_process(
      COMMAND ${OPENSSL_EXECUTABLE} genpkey -algorithm ed25519 -out "${_update_private}"
      RESULT_VARIABLE _rc ERROR_VARIABLE _err)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "Generating the development update key failed:\n${_err}")
    endif()
    file(CHMOD "${_update_private}" PERMISSIONS OWNER_READ OWNER_WRITE)
  endif()
  if(NOT EXISTS "${_update_public}")
    execute_process(
      COMMAND ${OPENSSL_EXECUTABLE} pkey -in "${_update_private}" -pubout -outform DER
              -out "${_update_public}"
      RESULT_VARIABLE _rc ERROR_VARIABLE _err)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "Reading the development update key failed:\n${_err}")
    endif()
  endif()
  set(PILO_UPDATE_SIGNING_KEY "${_update_private}" CACHE INTERNAL "Development release signing key")
endif()
set(PILO_UPDATE_PUBLIC_DER "${_update_public}" CACHE INTERNAL "The bundle's update-public.der")
