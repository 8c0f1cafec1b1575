tvk_add_test(threads_gui_connection_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/GuiConnectionTest.cpp
  LIBS tvk_threads
  LABELS concurrency)

tvk_add_test(threads_gui_commands_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/GuiCommandsTest.cpp
  LIBS tvk_threads
  LABELS concurrency)

tvk_add_test(threads_signal_data_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SignalDataServiceTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/HeldValueCopyTest.cpp
  LIBS tvk_threads)

tvk_add_test(threads_status_report_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/StatusReportTest.cpp
  LIBS tvk_threads)

tvk_add_test(threads_main_thread_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/MainThreadTest.cpp
  LIBS tvk_threads
  LABELS concurrency)

tvk_add_test(threads_reply_room_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ReplyRoomTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/OversizedReplyTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ReplyRoomPaceTest.cpp
  LIBS tvk_threads)

tvk_add_test(threads_opened_measurement_reply_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/OpenedMeasurementReplyTest.cpp
  LIBS tvk_threads
  LABELS concurrency)
