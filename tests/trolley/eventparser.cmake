# The trolley's event XML reader.
tvk_add_test(trolley_event_parser_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TVKEventParserXMLTest.cpp
  LIBS tvk_trolley)
