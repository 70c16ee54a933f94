# Lists a GoogleTest program's tests and writes one CTest test per test suite into OUTPUT: the
# suite's tests run one after the other in one process (--gtest_filter=<suite>.*), so a run
# starts a process per suite rather than per test. Run by CTest (cmake -P) before the tests, when
# the program is newer than OUTPUT. Variables: PROGRAM, EMULATOR (the command the program runs
# under, a list), NAME_PREFIX, LABEL, TIMEOUT (for a suite of one test), PER_TEST (added for each
# further test), WORKING_DIRECTORY, OUTPUT.
cmake_minimum_required(VERSION 3.25)

execute_process(
  COMMAND ${EMULATOR} "${PROGRAM}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  TIMEOUT 120
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "Listing the tests of ${PROGRAM} failed (${status}):\n${listing}\n${errors}")
endif()

set(script "")
set(suite "")
set(count 0)
macro(flush_suite)
  if(NOT suite STREQUAL "")
    math(EXPR limit "${TIMEOUT} + ${PER_TEST} * (${count} - 1)")
    string(APPEND script
      "add_test([==[${NAME_PREFIX}${suite}]==]")
    foreach(word IN LISTS EMULATOR)
      string(APPEND script " [==[${word}]==]")
    endforeach()
    string(APPEND script " [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${NAME_PREFIX}${suite}]==] PROPERTIES"
      " WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==] LABELS [==[${LABEL}]==] TIMEOUT ${limit})\n")
  endif()
endmacro()

string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # A suite's line ("Suite." or "Prefix/Suite/0.  # TypeParam = ...") starts in the first column;
  # its tests follow, indented. gtest_main's own first line ("Running main() from ...") is neither.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    flush_suite()
    set(suite "${CMAKE_MATCH_1}")
    set(count 0)
  elseif(line MATCHES "^  [^ ]" AND NOT suite STREQUAL "")
    math(EXPR count "${count} + 1")
  endif()
endforeach()
flush_suite()

file(WRITE "${OUTPUT}" "${script}")
