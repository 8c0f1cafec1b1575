# GPS: the NMEA parser (unit cases, the real receiver logs of the peers folder, a fuzz target) and the GPS
# reader over a pseudo-terminal, UDP on 127.0.0.1 and in simulation.
if(TARGET tvk_devices)
  tvk_add_test(nmea_parser_tests
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/NmeaScanTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/NmeaParserTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/NmeaRealLogTest.cpp
    LIBS tvk_devices)

  tvk_add_test(gps_reader_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/GpsReaderTest.cpp
    LIBS tvk_devices)

  # The real program with a GPS receiver replaying real logs over its serial port and UDP.
  tvk_add_core_test(gps_core_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/GpsCoreTest.cpp
    LIBS tvk_threads tvk_trolley tvk_storage)

  # Where the tests find the receiver logs when TVK_SHARED_DIR is not set (a run outside ctest).
  foreach(gps_test nmea_parser_tests gps_reader_tests)
    if(TARGET ${gps_test})  # the ThreadSanitizer build registers only concurrency tests
      target_compile_definitions(${gps_test} PRIVATE TVK_REPO_DIR="${PROJECT_SOURCE_DIR}")
    endif()
  endforeach()
  # Without the receiver logs their cases are skipped and the program ends with 77 (NmeaLogCases.h), which
  # ctest shows as skipped.
  foreach(gps_test nmea_parser_tests gps_reader_tests gps_core_tests)
    if(TEST ${gps_test})
      set_tests_properties(${gps_test} PROPERTIES SKIP_RETURN_CODE 77)
    endif()
  endforeach()

  # The fuzz target of the parser: clang's libFuzzer where the set-up has it, else the replay driver under
  # this build's sanitizers. Either run is bounded (30 s, or a fixed number of inputs) and fails on any
  # crash, sanitizer report or difference between whole and split input. New inputs go to the corpus folder
  # of the build tree; the target writes its own seeds there and adds the receiver logs, where they are, as
  # read-only seeds (NmeaParserFuzz.cpp).
  set(nmea_fuzz_corpus ${CMAKE_CURRENT_BINARY_DIR}/nmea_fuzz_corpus)
  find_program(TVK_CLANGXX NAMES clang++ clang++-14)
  if(TVK_CLANGXX AND NOT DEFINED TVK_CLANG_HAS_LIBFUZZER)
    # clang alone is not enough: its libFuzzer runtime comes in a package of its own.
    set(probe_dir ${CMAKE_CURRENT_BINARY_DIR}/libfuzzer_probe)
    file(WRITE ${probe_dir}/probe.cpp
      "#include <cstddef>\n#include <cstdint>\nextern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
    execute_process(
      COMMAND ${TVK_CLANGXX} -fsanitize=fuzzer,address,undefined ${probe_dir}/probe.cpp -o ${probe_dir}/probe
      RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
    if(probe_result EQUAL 0)
      set(TVK_CLANG_HAS_LIBFUZZER ON CACHE BOOL "clang++ links libFuzzer targets")
    else()
      set(TVK_CLANG_HAS_LIBFUZZER OFF CACHE BOOL "clang++ links libFuzzer targets")
    endif()
  endif()
  if(NOT TVK_ONLY_CONCURRENCY_TESTS AND TVK_CLANGXX AND TVK_CLANG_HAS_LIBFUZZER)
    set(nmea_fuzzer ${CMAKE_CURRENT_BINARY_DIR}/nmea_parser_fuzzer)
    set(nmea_fuzzer_sources
      ${CMAKE_CURRENT_LIST_DIR}/NmeaParserFuzz.cpp
      ${PROJECT_SOURCE_DIR}/src/devices/NmeaParser.cpp
      ${PROJECT_SOURCE_DIR}/src/devices/NmeaScan.cpp
      ${PROJECT_SOURCE_DIR}/src/devices/NmeaSentences.cpp)
    add_custom_command(OUTPUT ${nmea_fuzzer}
      COMMAND ${TVK_CLANGXX} -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
              -I${PROJECT_SOURCE_DIR}/src "-DTVK_REPO_DIR=\"${PROJECT_SOURCE_DIR}\"" ${nmea_fuzzer_sources}
              -o ${nmea_fuzzer}
      DEPENDS ${nmea_fuzzer_sources}
              ${CMAKE_CURRENT_LIST_DIR}/NmeaLogFiles.h
              ${PROJECT_SOURCE_DIR}/src/devices/NmeaParser.h
              ${PROJECT_SOURCE_DIR}/src/devices/NmeaScan.h
              ${PROJECT_SOURCE_DIR}/src/devices/NmeaSentences.h
              ${PROJECT_SOURCE_DIR}/src/devices/GpsInfo.h
      COMMENT "Building the NMEA parser fuzz target with libFuzzer"
      VERBATIM)
    add_custom_target(nmea_parser_fuzzer_build ALL DEPENDS ${nmea_fuzzer})
    file(MAKE_DIRECTORY ${nmea_fuzz_corpus})
    add_test(NAME nmea_parser_fuzz
      COMMAND ${nmea_fuzzer} -seed=1 -runs=2000000 -max_total_time=30 -max_len=4096 -print_final_stats=1
              ${nmea_fuzz_corpus})
    set_tests_properties(nmea_parser_fuzz PROPERTIES LABELS fuzz TIMEOUT 120)
  elseif(NOT TVK_ONLY_CONCURRENCY_TESTS)
    add_executable(nmea_parser_fuzz_replay
      ${CMAKE_CURRENT_LIST_DIR}/NmeaParserFuzz.cpp
      ${CMAKE_CURRENT_LIST_DIR}/NmeaFuzzReplay.cpp)
    target_link_libraries(nmea_parser_fuzz_replay PRIVATE tvk_devices)
    target_compile_definitions(nmea_parser_fuzz_replay PRIVATE TVK_REPO_DIR="${PROJECT_SOURCE_DIR}")
    file(MAKE_DIRECTORY ${nmea_fuzz_corpus})
    add_test(NAME nmea_parser_fuzz COMMAND nmea_parser_fuzz_replay -runs=100000 ${nmea_fuzz_corpus})
    set_tests_properties(nmea_parser_fuzz PROPERTIES LABELS fuzz TIMEOUT 120)
  endif()
endif()
