# Per-record cost of the computation modules: track calculator, wear calculator (with its profile analysis)
# and laser profile calibration on full-size camera profiles.
add_executable(tvk_bench_computation ${CMAKE_CURRENT_LIST_DIR}/ComputationBench.cpp)
target_include_directories(tvk_bench_computation PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(tvk_bench_computation PRIVATE tvk_modules tvk_processing tvk_storage tvk_model tvk_modules
                      tvk_storage tvk_processing benchmark::benchmark)
