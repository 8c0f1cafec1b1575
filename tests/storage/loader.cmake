tvk_add_test(storage_loader_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/LoaderTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EventsFileReaderTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EventListCutTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UnstoredGuiEventsTest.cpp
  LIBS tvk_storage tvk_processing tvk_modules tvk_model tvk_storage tvk_processing tvk_modules)

tvk_add_test(storage_domain_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/DomainStorageTest.cpp
  LIBS tvk_storage tvk_processing tvk_modules tvk_model tvk_storage tvk_processing tvk_modules)
