# The summary program run on a measurement of the real core, with a preloaded disk whose reads or opens fail.
tvk_add_core_test(app_measurement_summary_read_failure_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/MeasurementSummaryReadFailureTest.cpp
  LIBS tvk_threads)
tvk_test_runs(app_measurement_summary_read_failure_tests tvk-measurement-summary TVK_SUMMARY_BINARY)
tvk_test_preloads(app_measurement_summary_read_failure_tests tvk_failing_read TVK_FAILING_READ)
