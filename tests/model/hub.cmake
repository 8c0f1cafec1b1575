tvk_add_test(model_hub_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/HubTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConfigFileTest.cpp
  LIBS tvk_model)
