tvk_add_test(processing_resampler_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/TVKTmResamplerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TVKCntResamplerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TVKKmResamplerTest.cpp
  LIBS tvk_processing tvk_modules tvk_storage tvk_model tvk_modules tvk_storage tvk_processing)
