tvk_add_test(processing_generic_module_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/KmModuleTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EventProcessorModuleTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EventPlacementTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/GPSInterpolateModuleTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PointMeasurementModuleTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CalibrationModuleTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TVKKmMeasureLoaderTest.cpp
  LIBS tvk_processing tvk_modules tvk_storage tvk_model tvk_modules tvk_storage tvk_processing)
