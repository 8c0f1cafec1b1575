# cmake -DTESTS=<tests folder> -P CheckSkipRule.cmake
#
# A case skips only through the project's skip rule: TVK_SKIP_UNLESS_REQUIRED (tests/support/SkippedCases.h), or
# TVK_NEED_NMEA_LOGS (tests/devices/NmeaLogCases.h) for the receiver logs a checkout may lack. Each makes its
# program end with 77, which ctest shows as skipped, and fails where CI requires the case. A bare GTEST_SKIP leaves
# the program ending with 0: ctest shows it passed, and CI passes without the case. This check fails naming every
# test source that calls GTEST_SKIP outside those two headers.

cmake_minimum_required(VERSION 3.18)

if(NOT TESTS)
  message(FATAL_ERROR "CheckSkipRule: TESTS is required")
endif()

set(rule_headers "${TESTS}/support/SkippedCases.h" "${TESTS}/devices/NmeaLogCases.h")
file(GLOB_RECURSE sources "${TESTS}/*.h" "${TESTS}/*.hpp" "${TESTS}/*.cpp" "${TESTS}/*.cc")
set(bare_skips "")
foreach(source IN LISTS sources)
  if(source IN_LIST rule_headers)
    continue()
  endif()
  # A call, not a word in a comment: the macro's name followed by its parenthesis.
  file(STRINGS "${source}" calls REGEX "GTEST_SKIP_?[ \t]*\\(")
  foreach(call IN LISTS calls)
    string(STRIP "${call}" call)
    file(RELATIVE_PATH name "${TESTS}/.." "${source}")
    string(APPEND bare_skips "  ${name}: ${call}\n")
  endforeach()
endforeach()

if(bare_skips)
  message("Cases skipped with a bare GTEST_SKIP, which ctest shows as passed (use TVK_SKIP_UNLESS_REQUIRED):\n"
          "${bare_skips}")
  message(FATAL_ERROR "A test source skips a case outside the skip rule")
endif()
list(LENGTH sources source_count)
message("No bare GTEST_SKIP in the ${source_count} test sources")
