tvk_add_core_test(app_readme_example_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ReadmeExampleTest.cpp
  LIBS tvk_app tvk_threads)
if(TARGET app_readme_example_tests)
  add_dependencies(app_readme_example_tests tvk-measurement-summary)
  target_compile_definitions(app_readme_example_tests PRIVATE
    TVK_SUMMARY_BINARY="$<TARGET_FILE:tvk-measurement-summary>")
endif()

tvk_add_core_test(app_core_start_words_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreStartWordsTest.cpp
  LIBS tvk_threads)
