# The limit table and its module, the distance keeper and the calibration channel descriptors: model
# classes that work with the processing chain, so their tests link it too.
tvk_add_test(model_limits_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/LimitsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DistanceTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CalibrationChannelDescTest.cpp
  LIBS tvk_processing tvk_modules tvk_storage tvk_model tvk_modules tvk_storage tvk_processing)

tvk_add_test(model_distance_concurrency_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DistanceConcurrencyTest.cpp
  LIBS tvk_processing tvk_modules tvk_storage tvk_model tvk_modules tvk_storage tvk_processing
  LABELS concurrency)

tvk_add_test(model_calibration_pair_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CalibrationPairConcurrencyTest.cpp
  LIBS tvk_processing tvk_modules tvk_storage tvk_model tvk_modules tvk_storage tvk_processing
  LABELS concurrency)
