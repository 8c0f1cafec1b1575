# The trolley model shared between threads: GUI connections inserting events at once.
tvk_add_test(trolley_concurrency_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TVKEventInsertionConcurrencyTest.cpp
  LIBS tvk_trolley
  LABELS concurrency)
