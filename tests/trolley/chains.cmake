# The processing chain of each run mode: domains, buffers, resamplers, savers, loaders and module order.
tvk_add_test(trolley_chain_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TVKChainTest.cpp
  LIBS tvk_trolley)
