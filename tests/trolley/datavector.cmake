# The combined step record and its event index list.
tvk_add_test(trolley_data_vector_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TVKDataVectorTest.cpp
  LIBS tvk_trolley)
