# Records, record layouts and the ring buffers that carry them between threads; a producer and two readers
# on one ring, and a reader of its written ranges while they are extended, under ThreadSanitizer.
tvk_add_test(core_ring_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DataObjectBufferTest.cpp ${CMAKE_CURRENT_LIST_DIR}/DataVectorLayoutTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/RecordsMadeOnUseTest.cpp
  LIBS tvk_core)
tvk_add_test(core_ring_threads_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RingThreadsTest.cpp
  LIBS tvk_core
  LABELS concurrency)
