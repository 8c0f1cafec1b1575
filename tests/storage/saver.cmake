tvk_add_test(storage_saver_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/StorageFieldsTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SaverTest.cpp
  LIBS tvk_storage tvk_processing tvk_modules tvk_model tvk_storage tvk_processing tvk_modules)
