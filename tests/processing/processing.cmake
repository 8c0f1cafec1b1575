tvk_add_test(processing_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SignalDataAccessorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DomainTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DataModuleTest.cpp
  LIBS tvk_processing tvk_modules tvk_storage tvk_model tvk_modules tvk_storage tvk_processing)
