# Byte links and the byte ring.
tvk_add_test(links_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/links/BRXExtBufferTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/links/SocketLinkTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/links/Rs232LinkTest.cpp
  LIBS tvk_links)
