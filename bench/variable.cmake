# A run-time value that the data thread publishes once per step and GUI connections read by name: its write
# through the entry, and a read by name in a list as full as the shipped configuration's.
add_executable(tvk_bench_variable ${CMAKE_CURRENT_LIST_DIR}/VariableBench.cpp)
target_link_libraries(tvk_bench_variable PRIVATE tvk_model benchmark::benchmark)
