tvk_add_test(modules_calibration_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CalibrationModuleChannelTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CalibrationSaveTest.cpp
  LIBS tvk_modules tvk_processing tvk_storage tvk_model tvk_modules tvk_storage tvk_processing
  LABELS concurrency)
