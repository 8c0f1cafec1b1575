# Auto-calibration module with its result and the operator's acceptance.
tvk_add_test(modules_autocalibration_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/AutoCalibrationModuleTest.cpp
  LIBS tvk_modules tvk_processing tvk_storage tvk_model tvk_modules tvk_storage tvk_processing)
