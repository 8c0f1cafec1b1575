# The trolley model under configuration loads: the shipped default configuration, limits, twins.
tvk_add_test(trolley_configuration_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TVKConfigurationTest.cpp
  LIBS tvk_trolley)
