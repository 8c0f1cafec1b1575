# Laser profile calibration, laser block, track calculator and profile resampling modules.
tvk_add_test(modules_laser_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/VarnexProfileCalibratorModuleTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TVKLaserBlockModuleTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TVKCalculatorModuleTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TVKResamplingModuleTest.cpp
  LIBS tvk_modules tvk_processing tvk_storage tvk_model tvk_modules tvk_storage tvk_processing)
