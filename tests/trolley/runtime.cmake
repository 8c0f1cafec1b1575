# The trolley model at run time: events, point-measurement requests, notes, mode switch, life cycle.
tvk_add_test(trolley_runtime_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TVKRunTimeTest.cpp
  LIBS tvk_trolley)
