tvk_add_test(storage_field_files_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/FieldFilesTest.cpp
  LIBS tvk_storage tvk_processing tvk_modules tvk_model tvk_storage tvk_processing tvk_modules)
