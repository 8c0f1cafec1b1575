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

  # Where the tests find the receiver logs when TVK_SHARED_DIR is not set (a run outside ctest).
  foreach(gps_test nmea_parser_tests gps_reader_tests)
    if(TARGET ${gps_test})  # the ThreadSanitizer build registers only concurrency tests
      target_compile_definitions(${gps_test} PRIVATE TVK_REPO_DIR="${PROJECT_SOURCE_DIR}")
    endif()
  endforeach()
endif()
