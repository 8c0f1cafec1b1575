# The summary program run on a measurement of the real core, with a preloaded disk whose reads or opens fail.
tvk_add_core_test(app_measurement_summary_read_failure_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/MeasurementSummaryReadFailureTest.cpp
  LIBS tvk_threads)
tvk_test_runs(app_measurement_summary_read_failure_tests tvk-measurement-summary TVK_SUMMARY_BINARY)
tvk_test_preloads(app_measurement_summary_read_failure_tests tvk_failing_read TVK_FAILING_READ)

# Every reader of a stored measurement (the summary program, the batch processor, the evaluation core's open) on a
# header.xml that cannot be loaded.
tvk_add_core_test(app_stored_header_read_failure_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/StoredHeaderReadFailureTest.cpp
  LIBS tvk_threads)
tvk_test_runs(app_stored_header_read_failure_tests tvk-measurement-summary TVK_SUMMARY_BINARY)
tvk_test_preloads(app_stored_header_read_failure_tests tvk_failing_read TVK_FAILING_READ)

# A look at a folder or a staged entry of the data folder that fails for another reason than absence.
tvk_add_core_test(app_core_failed_look_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreFailedLookTest.cpp
  LIBS tvk_threads)
tvk_test_runs(app_core_failed_look_tests tvk-measurement-summary TVK_SUMMARY_BINARY)
tvk_test_preloads(app_core_failed_look_tests tvk_failing_read TVK_FAILING_READ)
