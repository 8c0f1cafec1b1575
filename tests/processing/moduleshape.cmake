tvk_add_test(processing_module_shape_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ModuleShapeTest.cpp
  LIBS tvk_processing tvk_modules tvk_storage tvk_model tvk_modules tvk_storage tvk_processing)
