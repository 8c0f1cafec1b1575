# NMEA parser: sentences per second over the largest real receiver log of the peers folder (found through
# TVK_SHARED_DIR, else the shared folder next to the repository).
if(TARGET tvk_devices)
  add_executable(tvk_bench_nmea_parser ${CMAKE_CURRENT_LIST_DIR}/NmeaParserBench.cpp)
  target_include_directories(tvk_bench_nmea_parser PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(tvk_bench_nmea_parser PRIVATE TVK_REPO_DIR="${PROJECT_SOURCE_DIR}")
  target_link_libraries(tvk_bench_nmea_parser PRIVATE tvk_devices benchmark::benchmark)
endif()
