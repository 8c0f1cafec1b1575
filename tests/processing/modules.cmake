tvk_add_test(processing_generic_module_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/KmModuleTest.cpp
  LIBS tvk_processing tvk_modules tvk_storage tvk_model tvk_modules tvk_storage tvk_processing)
