# Profile-feature analysis and the power-rail wear calculator module.
tvk_add_test(modules_profile_analysis_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ProfileAnalysisTest.cpp
  LIBS tvk_profile_analysis)
tvk_add_test(modules_wear_calculator_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/PowerWearingCalculatorModuleTest.cpp
  LIBS tvk_modules tvk_processing tvk_storage tvk_model tvk_modules tvk_storage tvk_processing)
