# Run by ctest (not at build time): lists the cases of one GoogleTest
# program and registers them in groups, each group one process.
#
# A test program starts in about a third of a second (libApp's relocations
# and Qt's start), which was most of the time of the many short cases when
# each ran in a process of its own. The cases of a group share the program's
# folder and application object, so each must set up what it uses.
#
# In: TEST_PROGRAM, TEST_NAME, TEST_FILE (what to write), GROUP_SIZE (1:
#     each case alone, named after it), TEST_TIMEOUT, TEST_DIR.
execute_process(
  COMMAND "${TEST_PROGRAM}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_DIR}"
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_error
  RESULT_VARIABLE listed
  TIMEOUT 60)
if(NOT listed EQUAL 0)
  # A program that cannot list its cases fails as one test, which prints
  # why; the listing is tried again at the next run.
  file(REMOVE "${TEST_FILE}")
  file(WRITE "${TEST_FILE}.failed" "add_test(\"${TEST_NAME}:list\" \"${TEST_PROGRAM}\" --gtest_list_tests)\n")
  return()
endif()

# One case a line: "Suite." lines, then "  Case" lines; either may end in a
# comment on its type or parameter ("  # GetParam() = ..."), which may hold
# any character, a list separator included.
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(cases "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([^ #][^ ]*)")
    set(case "${CMAKE_MATCH_1}")
    # gtest lists the cases it never runs too.
    if(NOT suite MATCHES "^DISABLED_" AND NOT case MATCHES "^DISABLED_")
      list(APPEND cases "${suite}${case}")
    endif()
  endif()
endforeach()

set(script "")
list(LENGTH cases count)
set(group 0)
set(index 0)
while(index LESS count)
  math(EXPR group "${group} + 1")
  math(EXPR last "${index} + ${GROUP_SIZE} - 1")
  if(last GREATER_EQUAL count)
    math(EXPR last "${count} - 1")
  endif()
  set(filter "")
  foreach(i RANGE ${index} ${last})
    list(GET cases ${i} name)
    if(filter STREQUAL "")
      set(filter "${name}")
    else()
      string(APPEND filter ":${name}")
    endif()
  endforeach()
  math(EXPR index "${last} + 1")
  if(GROUP_SIZE EQUAL 1)
    set(test "${filter}")
  else()
    set(test "${TEST_NAME}:${group}")
  endif()
  string(APPEND script
    "add_test(\"${test}\" \"${TEST_PROGRAM}\" \"--gtest_filter=${filter}\")\n"
    "set_tests_properties(\"${test}\" PROPERTIES WORKING_DIRECTORY \"${TEST_DIR}\" "
    "ENVIRONMENT \"QT_QPA_PLATFORM=offscreen\" TIMEOUT ${TEST_TIMEOUT} "
    # A group that runs none of its cases (a name gtest no longer knows)
    # would pass unseen.
    "FAIL_REGULAR_EXPRESSION \"\\\\[==========\\\\] 0 tests from\")\n")
endwhile()
file(WRITE "${TEST_FILE}" "${script}")
file(REMOVE "${TEST_FILE}.failed")
