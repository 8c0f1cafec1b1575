tvk_add_test(model_device_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ConnectionTypeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CalibrationTypeTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DataHandlerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ChannelTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DeviceTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SignalTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SegmentTest.cpp
  LIBS tvk_model)
