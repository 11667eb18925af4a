# One CTest test per GoogleTest suite of a test binary, named
# <module>.<Suite>, so that CTest runs the suites of one binary in parallel
# and a time-out names the suite. The suites are listed when CTest starts
# (the binary's --gtest_list_tests), so a new suite is picked up without
# configuring again.
#
# velmora_gtest_suites(<module> <target> LABELS <label>... ENVIRONMENT <VAR=value>...
#                      TEMP_ROOT <dir> TIMEOUT <seconds>)
# Each suite gets VELMORA_TEST_TMP=<dir>/<Suite>: suites of one binary run in
# separate processes at the same time and must not share a writable folder.
function(velmora_gtest_suites module target)
  cmake_parse_arguments(PARSE_ARGV 2 SUITES "" "TEMP_ROOT;TIMEOUT" "LABELS;ENVIRONMENT")
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${module}_suites.cmake)
  set(content "")
  foreach(var module labels environment temp_root timeout)
    string(TOUPPER ${var} key)
    if(var STREQUAL "module")
      set(value ${module})
    else()
      set(value "${SUITES_${key}}")
    endif()
    string(APPEND content "set(SUITES_${key} [==[${value}]==])\n")
  endforeach()
  string(APPEND content "set(SUITES_CMAKE [==[${CMAKE_COMMAND}]==])\n")
  string(APPEND content "set(SUITES_BINARY [==[$<TARGET_FILE:${target}>]==])\n")
  string(APPEND content "include([==[${PROJECT_SOURCE_DIR}/cmake/GTestSuitesAdd.cmake]==])\n")
  file(GENERATE OUTPUT ${include_file} CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
