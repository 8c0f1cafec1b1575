tvk_add_test(model_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/VariableListTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PendingUserResponseTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NotificationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DataEventTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ConfigurationTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DeviceBacklogTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CardSampleMarksTest.cpp
  LIBS tvk_model
  LABELS concurrency)
