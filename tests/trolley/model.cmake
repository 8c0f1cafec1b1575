# The trolley data model: construction, Init in every run mode, devices, channels and signal catalogue.
tvk_add_test(trolley_model_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TVKDataModelTest.cpp
  LIBS tvk_trolley)
