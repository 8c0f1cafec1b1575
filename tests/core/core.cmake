tvk_add_test(core_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ZavExceptionTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ObjectCollectionTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DataFoldersTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/UnitConverterTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/XmlCfgTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DataTypeInfoTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TextFormatTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/Utf8TextTest.cpp
  LIBS tvk_core)
