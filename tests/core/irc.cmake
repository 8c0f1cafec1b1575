# Encoder counting.
tvk_add_test(core_irc_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/IrcTest.cpp
  LIBS tvk_core)
