# Fails when a header that moc reads (Q_OBJECT, Q_GADGET, Q_NAMESPACE) has a
# source of the same name beside it that does not include the header's moc
# output. Included there, the meta-object code compiles in the source's own
# unity batch, whose headers are parsed already; left out, it lands in the
# target's mocs_compilation.cpp, one more translation unit that parses all
# of the target's headers again.
#   cmake -DROOTS="<folder>;<folder>" -P check_moc_includes.cmake
set(failures "")
foreach(root ${ROOTS})
  file(GLOB_RECURSE headers ${root}/*.h)
  foreach(header ${headers})
    file(STRINGS ${header} marks REGEX "^[ \t]*(Q_OBJECT|Q_GADGET|Q_NAMESPACE)([ \t]|$)")
    if(NOT marks)
      continue()
    endif()
    get_filename_component(dir ${header} DIRECTORY)
    get_filename_component(base ${header} NAME_WE)
    if(NOT EXISTS ${dir}/${base}.cpp)
      continue()
    endif()
    file(STRINGS ${dir}/${base}.cpp found REGEX "^#include \"moc_${base}\\.cpp\"")
    if(NOT found)
      list(APPEND failures "${dir}/${base}.cpp: add #include \"moc_${base}.cpp\" at its end")
    endif()
  endforeach()
endforeach()
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Sources that leave their header's meta-object code out:\n  ${text}")
endif()
