# Writes share/applications/zarizo.desktop for the prefix being installed to
# (run by `cmake --install`, with CMAKE_INSTALL_PREFIX and ZARIZO_SOURCE_DIR).
set(program "${CMAKE_INSTALL_PREFIX}/bin/zarizo")
if(DEFINED ENV{DESTDIR} AND NOT "$ENV{DESTDIR}" STREQUAL "")
  set(destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications")
else()
  set(destination "${CMAKE_INSTALL_PREFIX}/share/applications")
endif()

# One argument of an Exec value: quoted only when it holds a reserved
# character, "%" doubled, and the string escapes over that (as the program
# writes its own entries).
string(REGEX MATCH "[ \t\"'\\\\><~|&;$*?#()`]" needs_quotes "${program}")
set(exec "${program}")
string(REPLACE "%" "%%" exec "${exec}")
if(needs_quotes)
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\"" "\\\"" exec "${exec}")
  string(REPLACE "`" "\\`" exec "${exec}")
  string(REPLACE "$" "\\$" exec "${exec}")
  set(exec "\"${exec}\"")
  string(REPLACE "\\" "\\\\" exec "${exec}")
endif()

set(mime "x-scheme-handler/com.zazevavi.kestrin;x-scheme-handler/com.zazevavi.kestrin.slack;")
file(READ "${ZARIZO_SOURCE_DIR}/assets/config/config.json" config)
string(JSON google_id ERROR_VARIABLE no_google GET "${config}" googleClientIdIOS)
# The Google callback scheme is the account sign-in's client id with its
# dot-separated parts reversed, claimed when that is a URL scheme: the same
# rule as OAuthFlow::googleCallbackScheme, whose list the program checks this
# launcher against.
if(NOT no_google)
  string(STRIP "${google_id}" google_id)
  string(REPLACE "." ";" parts "${google_id}")
  list(REVERSE parts)
  list(JOIN parts "." google_scheme)
  if(google_scheme MATCHES "^[A-Za-z][A-Za-z0-9+.-]*$")
    string(APPEND mime "x-scheme-handler/${google_scheme};")
  endif()
endif()

set(ZARIZO_EXEC "${exec}")
set(ZARIZO_MIME_TYPES "${mime}")
configure_file("${ZARIZO_SOURCE_DIR}/desktop/zarizo.desktop.in" "${destination}/zarizo.desktop" @ONLY)
message(STATUS "Installing: ${destination}/zarizo.desktop")
