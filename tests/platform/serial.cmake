tvk_add_test(platform_tests
  SOURCES SerialPortTest.cpp
  LIBS tvk_platform)
