find_package(Poco REQUIRED COMPONENTS Zip)
tvk_add_test(storage_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SaverDumpTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ArchiveManagerTest.cpp
  LIBS tvk_storage tvk_processing tvk_modules tvk_model tvk_storage tvk_processing tvk_modules Poco::Zip)
