# Aggregation cost of one distance step (camera profile and card channel), beside a plain pass over the
# same bytes.
add_executable(tvk_bench_aggregate ${CMAKE_CURRENT_LIST_DIR}/AggregateBench.cpp)
target_link_libraries(tvk_bench_aggregate PRIVATE tvk_processing tvk_modules tvk_storage tvk_model tvk_modules
                      tvk_storage tvk_processing benchmark::benchmark)
