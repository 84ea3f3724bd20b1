# Run by CPack before it packs: what Debian's own dh_strip also does, take
# the compiler's notes (.comment, .note) out of the stripped binary.
file(GLOB_RECURSE binaries "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/games/kelvaro"
                           "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/kelvaro")
foreach(binary IN LISTS binaries)
  execute_process(COMMAND strip --remove-section=.comment --remove-section=.note "${binary}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot strip ${binary}")
  endif()
endforeach()
