# The thread base with its requests, period timer and framed error reports.
tvk_add_test(core_thread_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ThreadTest.cpp
  LIBS tvk_core)
tvk_add_test(core_thread_run_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ThreadRunTest.cpp
  LIBS tvk_core
  LABELS concurrency)
# The writer-first lock whose wait gives up; run under ThreadSanitizer too.
tvk_add_test(core_writer_first_mutex_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WriterFirstMutexTest.cpp
  LIBS tvk_core
  LABELS concurrency)
