# Installs the menu entry with an Exec line that works from this prefix:
# the bare name under /usr and /usr/local (on every session's PATH), the
# full path anywhere else (~/.local/bin, /opt/...: often not on the PATH).
# Run by cmake --install with KELVARO_DESKTOP_ENTRY, KELVARO_DESKTOP_OUTPUT
# and KELVARO_INSTALL_BINDIR set.
if(CMAKE_INSTALL_PREFIX MATCHES "^/usr(/local)?/?$")
  set(command kelvaro)
else()
  set(command "${CMAKE_INSTALL_PREFIX}/${KELVARO_INSTALL_BINDIR}/kelvaro")
  if(command MATCHES "[^-A-Za-z0-9_./+]")
    # The desktop entry format: such a path goes in double quotes, in which
    # \ " ` $ take a backslash, itself doubled in the file; % is doubled.
    string(REGEX REPLACE "([\\\\\"`$])" "\\\\\\\\\\1" command "${command}")
    string(REPLACE "%" "%%" command "${command}")
    set(command "\"${command}\"")
  endif()
endif()
file(READ "${KELVARO_DESKTOP_ENTRY}" entry)
if(NOT entry MATCHES "\nExec=kelvaro\n")
  message(FATAL_ERROR "${KELVARO_DESKTOP_ENTRY}: no line \"Exec=kelvaro\" to adapt to the prefix")
endif()
string(REPLACE "\nExec=kelvaro\n" "\nExec=${command}\n" entry "${entry}")
file(WRITE "${KELVARO_DESKTOP_OUTPUT}" "${entry}")
file(INSTALL "${KELVARO_DESKTOP_OUTPUT}" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
