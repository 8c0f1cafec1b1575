# Device threads: the device-thread base, the card thread against the fake card (pseudo-terminal and TCP),
# in simulation and replaying a file, and the GPS thread over a pseudo-terminal and in simulation. Every
# one runs threads, so all are concurrency tests (they also run under ThreadSanitizer).
if(TARGET tvk_devices)
  tvk_add_test(device_thread_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/DeviceThreadTest.cpp
    LIBS tvk_devices
    LABELS concurrency)
  tvk_add_test(gps_thread_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/GpsThreadTest.cpp
    LIBS tvk_devices
    LABELS concurrency)
  if(TEST gps_thread_tests)  # its case over a receiver log is skipped without the logs (NmeaLogCases.h)
    set_tests_properties(gps_thread_tests PROPERTIES SKIP_RETURN_CODE 77)
  endif()
endif()

if(TARGET tvk_devices AND TARGET tvk_fake_card)
  tvk_add_test(card_thread_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/BrxThreadTest.cpp
    LIBS tvk_devices tvk_fake_card
    LABELS concurrency)
endif()
