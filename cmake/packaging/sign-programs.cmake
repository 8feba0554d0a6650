# cpack's step between staging the program folder and packing it: with a certificate given
# (CPACK_CORVANA_SIGN_PKCS12), our programs are signed there (cmake/packaging/sign.sh).
if(NOT CPACK_CORVANA_SIGN_PKCS12)
  return()
endif()
foreach(program IN LISTS CPACK_CORVANA_SIGNED_PROGRAMS)
  file(GLOB_RECURSE staged "${CPACK_TEMPORARY_DIRECTORY}/*/${program}")
  if(NOT staged)
    file(GLOB_RECURSE staged "${CPACK_TEMPORARY_DIRECTORY}/${program}")
  endif()
  if(NOT staged)
    message(FATAL_ERROR "sign: ${program} is not in ${CPACK_TEMPORARY_DIRECTORY}")
  endif()
  foreach(file IN LISTS staged)
    execute_process(
      COMMAND sh ${CPACK_CORVANA_SIGN_SCRIPT} "${CPACK_CORVANA_SIGN_PKCS12}"
              "${CPACK_CORVANA_SIGN_PASSWORD_FILE}" "${CPACK_CORVANA_SIGN_TIMESTAMP_URL}" "${file}"
      RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "sign: ${file} could not be signed")
    endif()
  endforeach()
endforeach()
