# The system state machine: its transition table, follow-ups, observers, log lines and time stamps, and the
# threads that poll and change it at once.
tvk_add_test(core_system_state_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SystemStateTableTest.cpp ${CMAKE_CURRENT_LIST_DIR}/SystemStateTest.cpp
  LIBS tvk_core)
tvk_add_test(core_system_state_threads_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SystemStateThreadsTest.cpp
  LIBS tvk_core
  LABELS concurrency)
