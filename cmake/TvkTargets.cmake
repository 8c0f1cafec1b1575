# Helpers that keep each folder's CMakeLists.txt short.

option(TVK_UNITY_TESTS "Compile the sources of each test program as one unit" ON)

# tvk_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>]
#              [PARTS <part>=<gtest filter>...] [PROPERTIES <property> <value>...])
# One GoogleTest executable registered as one CTest test; it ends with 77, shown as skipped, where cases
# were skipped and none failed (tests/support/SkippedCases.h). Tests labelled 'concurrency' also run
# in the ThreadSanitizer build, where every other test is skipped. With PARTS the executable is registered
# as one CTest test per part instead, named <name>_<part> and running the tests its filter selects, so that
# long cases run side by side; a further test, <name>_every_case_selected, fails where a case is in no part.
# PROPERTIES are CTest's test properties, set on every test registered (a longer TIMEOUT than the 300 s every
# test has, RUN_SERIAL).
function(tvk_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;PARTS;PROPERTIES" ${ARGN})
  if(TVK_ONLY_CONCURRENCY_TESTS AND NOT "concurrency" IN_LIST ARG_LABELS)
    return()
  endif()
  # Several people edit the tree at once: a dev build may skip a test whose sources are still being
  # written. The test command never sets this, so CI fails on a missing source.
  if(TVK_SKIP_INCOMPLETE_TESTS)
    foreach(source IN LISTS ARG_SOURCES)
      if(NOT IS_ABSOLUTE ${source})
        set(source ${CMAKE_CURRENT_SOURCE_DIR}/${source})
      endif()
      if(NOT EXISTS ${source})
        message(WARNING "Skipping ${name}: ${source} is missing")
        return()
      endif()
    endforeach()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  # The test sources of one program share the heavy test headers: compiling them together saves most of
  # the test build's time.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${TVK_UNITY_TESTS} UNITY_BUILD_BATCH_SIZE 8)
  # In a unity build each test file is included into a generated one, so GCC takes a fixture in the file's
  # anonymous namespace for one in a header and warns on every TEST_F; each file is its own unit by intent.
  if(TVK_UNITY_TESTS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  # Product sources that a test compiles itself keep their own unit: their file-local names may repeat.
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(path ${source} ABSOLUTE)
    if(NOT path MATCHES "^${PROJECT_SOURCE_DIR}/tests/")
      set_source_files_properties(${source} TARGET_DIRECTORY ${name} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # Where tests find the repository's fixtures when run outside ctest (which sets TVK_SOURCE_DIR).
  target_compile_definitions(${name} PRIVATE TVK_REPO_DIR="${PROJECT_SOURCE_DIR}")
  set(test_names "")
  set(selection_check "")
  if(ARG_PARTS)
    foreach(part IN LISTS ARG_PARTS)
      string(REGEX MATCH "^([^=]+)=(.+)$" matched "${part}")
      if(NOT matched)
        message(FATAL_ERROR "tvk_add_test(${name}): a part is <part>=<gtest filter>, not '${part}'")
      endif()
      add_test(NAME ${name}_${CMAKE_MATCH_1} COMMAND ${name} --gtest_filter=${CMAKE_MATCH_2})
      list(APPEND test_names ${name}_${CMAKE_MATCH_1})
    endforeach()
    # A case that no part's filter selects would never run, and a part that selects none would pass having run
    # nothing: a test of its own lists the program's cases and fails naming each (cmake/CheckEveryCaseSelected.cmake).
    add_test(NAME ${name}_every_case_selected
      COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${name}>
              -P ${PROJECT_SOURCE_DIR}/cmake/CheckEveryCaseSelected.cmake -- ${ARG_PARTS})
    set(selection_check ${name}_every_case_selected)
    if(ARG_LABELS)
      set_tests_properties(${selection_check} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
  else()
    add_test(NAME ${name} COMMAND ${name})
    set(test_names ${name})
  endif()
  # A program whose cases passed or were skipped for what the machine lacks, with at least one skipped, ends
  # with 77 (tests/support/SkippedCases.h): ctest shows it as skipped, never as passed.
  set_tests_properties(${test_names} PROPERTIES
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    ENVIRONMENT "TVK_SOURCE_DIR=${PROJECT_SOURCE_DIR};TVK_SHARED_DIR=${PROJECT_SOURCE_DIR}/../shared"
    SKIP_RETURN_CODE 77
    TIMEOUT 300)
  if(ARG_LABELS)
    set_tests_properties(${test_names} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  if(ARG_PROPERTIES)
    set_tests_properties(${test_names} PROPERTIES ${ARG_PROPERTIES})
  endif()
  set(TVK_ADDED_TESTS ${test_names} ${selection_check} PARENT_SCOPE)
endfunction()

# tvk_add_core_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>] [PARTS ...] [PROPERTIES ...])
# A test that starts the real TVK-Core program (tests/support/RealCore.h): built after the program, and told
# its path through TVK_CORE_BINARY.
function(tvk_add_core_test name)
  tvk_add_test(${name} ${ARGN})
  if(NOT TARGET ${name})
    return()
  endif()
  add_dependencies(${name} TVK-Core)
  target_compile_definitions(${name} PRIVATE TVK_CORE_BINARY="$<TARGET_FILE:TVK-Core>")
  set_property(TEST ${TVK_ADDED_TESTS} APPEND PROPERTY LABELS "real-core")
endfunction()
