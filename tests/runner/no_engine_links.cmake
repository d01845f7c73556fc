# Fails when the program or a library it links names the browser engine or
# the media engine among its dependencies: those load at run time, from the
# modules beside libApp, on first use.
#   cmake -DBINARY=<file> -P no_engine_links.cmake
execute_process(COMMAND ldd ${BINARY} OUTPUT_VARIABLE linked RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "ldd could not read ${BINARY}")
endif()
string(REGEX MATCHALL "[^\n\t ]*(WebEngine|mpv|ZarizoWeb|ZarizoPlayer)[^\n\t ]*" engines "${linked}")
if(engines)
  list(REMOVE_DUPLICATES engines)
  message(FATAL_ERROR "${BINARY} links ${engines}")
endif()
message(STATUS "${BINARY}: no engine linked")
