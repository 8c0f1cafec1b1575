# The zone read before the threads start; run under the thread sanitizer as well.
tvk_add_test(platform_time_zone_tests
  SOURCES TimeZoneTest.cpp
  LIBS tvk_platform tvk_core
  LABELS concurrency)
