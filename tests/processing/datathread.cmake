tvk_add_test(processing_data_thread_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DataThreadTest.cpp
  LIBS tvk_processing tvk_modules tvk_storage tvk_model tvk_modules tvk_storage tvk_processing)

tvk_add_test(processing_data_thread_concurrency_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DataThreadMeasurementTest.cpp
  LIBS tvk_processing tvk_modules tvk_storage tvk_model tvk_modules tvk_storage tvk_processing
  LABELS concurrency)
