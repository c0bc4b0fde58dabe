# Run after a test program is linked: lists its gtest suites and writes OUTPUT,
# a ctest script with one entry per suite, named NAME:Suite and running
# `PROGRAM --gtest_filter=Suite.*`. A suite's cases thus share one process, and
# with it one browser where they drive one, while the suites run in parallel.
#
# Inputs (-D): PROGRAM, NAME, OUTPUT, ENVIRONMENT (one VAR=value, may be empty),
# BROWSER (true for a program whose suites may launch a browser: its entries
# are labelled "browser", count as two processors, since a browser with its
# renderers keeps about two busy, so that a starved machine does not start
# more browsers than it can serve, and go first, since they take longest),
# WAITING (the program's suites, comma-separated, whose cases mostly wait out
# the browser's or the engine's own time-outs: they count as one processor
# and start before all others, so that they run beside the busy ones instead
# of finishing last).
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...) in a -P script

foreach(input PROGRAM NAME OUTPUT)
  if(NOT DEFINED ${input})
    message(FATAL_ERROR "list_suites.cmake: ${input} is not set")
  endif()
endforeach()

execute_process(
  COMMAND "${PROGRAM}" --gtest_list_tests
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}):\n${listing}${errors}")
endif()

set(waiting "")
if(DEFINED WAITING)
  string(REPLACE "," ";" waiting "${WAITING}")
endif()

# Suite lines start in the first column ("Suite." or "Prefix/Suite.  # TypeParam ...");
# case lines are indented.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(script "# Written by list_suites.cmake from ${PROGRAM} --gtest_list_tests\n")
set(suites 0)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    continue()
  endif()
  set(suite "${CMAKE_MATCH_1}")
  # gtest runs no case of a disabled suite unless asked to.
  if(suite MATCHES "^DISABLED_|/DISABLED_")
    continue()
  endif()
  math(EXPR suites "${suites} + 1")
  set(test "${NAME}:${suite}")
  string(APPEND script
    "add_test([==[${test}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${test}]==] PROPERTIES")
  if(BROWSER AND suite IN_LIST waiting)
    string(APPEND script " LABELS [==[${NAME};browser]==] PROCESSORS 1 COST 5000")
  elseif(BROWSER)
    string(APPEND script " LABELS [==[${NAME};browser]==] PROCESSORS 2 COST 1000")
  else()
    string(APPEND script " LABELS [==[${NAME}]==]")
  endif()
  if(ENVIRONMENT)
    string(APPEND script " ENVIRONMENT [==[${ENVIRONMENT}]==]")
  endif()
  string(APPEND script ")\n")
endforeach()
if(suites EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} lists no test suite:\n${listing}")
endif()

# Rewritten only on a change, so that ctest's own files stay as they are.
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL script)
  file(WRITE "${OUTPUT}" "${script}")
endif()
