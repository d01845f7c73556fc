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
string(JSON google_id ERROR_VARIABLE no_google GET "${config}" googleClientIdDesktop)
# The Google callback scheme is the client id's dot-separated parts reversed.
if(NOT no_google AND google_id MATCHES "\\.apps\\.googleusercontent\\.com$")
  string(REPLACE "." ";" parts "${google_id}")
  list(REVERSE parts)
  list(JOIN parts "." google_scheme)
  string(APPEND mime "x-scheme-handler/${google_scheme};")
endif()

set(ZARIZO_EXEC "${exec}")
set(ZARIZO_MIME_TYPES "${mime}")
configure_file("${ZARIZO_SOURCE_DIR}/desktop/zarizo.desktop.in" "${destination}/zarizo.desktop" @ONLY)
message(STATUS "Installing: ${destination}/zarizo.desktop")
