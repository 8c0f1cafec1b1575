tvk_add_core_test(app_readme_example_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ReadmeExampleTest.cpp
  LIBS tvk_app tvk_threads)
tvk_test_runs(app_readme_example_tests tvk-measurement-summary TVK_SUMMARY_BINARY)
# The README's reader run on a disk whose read of a chosen file fails or comes back short.
tvk_test_preloads(app_readme_example_tests tvk_failing_read TVK_FAILING_READ)

tvk_add_core_test(app_core_start_words_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreStartWordsTest.cpp
  LIBS tvk_threads)
tvk_test_runs(app_core_start_words_tests tvk-measurement-summary TVK_SUMMARY_BINARY)
