# Read by CTest (see GTestSuites.cmake): lists the suites of SUITES_BINARY and
# adds one test per suite. A binary that is missing or cannot list its tests
# becomes one failing test under the module's name, so the failure shows.

function(_velmora_add_suite name)
  add_test(${name} ${ARGN})
  set(environment ${SUITES_ENVIRONMENT} "VELMORA_TEST_TMP=${SUITES_TEMP_ROOT}/${_suite_dir}")
  set_tests_properties(${name} PROPERTIES
    LABELS "${SUITES_LABELS}"
    ENVIRONMENT "${environment}"
    TIMEOUT ${SUITES_TIMEOUT})
endfunction()

set(_listing "")
set(_listed 1)
if(EXISTS "${SUITES_BINARY}")
  # The listing runs in the tests' environment (sanitizer options included).
  execute_process(
    COMMAND "${SUITES_CMAKE}" -E env ${SUITES_ENVIRONMENT} "${SUITES_BINARY}" --gtest_list_tests
    OUTPUT_VARIABLE _listing
    ERROR_VARIABLE _listing_errors
    RESULT_VARIABLE _listed
    TIMEOUT 120)
endif()

if(NOT _listed EQUAL 0)
  set(_suite_dir "${SUITES_MODULE}")
  _velmora_add_suite(${SUITES_MODULE} "${SUITES_BINARY}")
  return()
endif()

# Suite lines start in the first column and end in "." (a typed or
# parameterised suite may add "  # TypeParam = ..."); test lines are indented.
string(REPLACE ";" "\\;" _listing "${_listing}")
string(REPLACE "\n" ";" _lines "${_listing}")
foreach(line IN LISTS _lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    string(REPLACE "/" "_" _suite_dir "${suite}")
    _velmora_add_suite(${SUITES_MODULE}.${suite} "${SUITES_BINARY}" "--gtest_filter=${suite}.*")
  endif()
endforeach()
