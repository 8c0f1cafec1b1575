# A whole measurement through the product chain with the data thread, the simulated card and cameras, and
# its re-processing by the batch processor; the clock that paces its simulated devices.
tvk_add_test(trolley_measurement_run_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TVKMeasurementRunTest.cpp ${CMAKE_CURRENT_LIST_DIR}/TurnClockTest.cpp
  LIBS tvk_app tvk_trolley tvk_devices
  LABELS concurrency)
