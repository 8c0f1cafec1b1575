tvk_add_test(modules_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CalibrationTest.cpp
  LIBS tvk_modules tvk_processing tvk_storage tvk_model tvk_modules tvk_storage tvk_processing)
