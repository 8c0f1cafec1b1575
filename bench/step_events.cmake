# The events of a crowded step read as the saver and the kilometre module read them, in a full event buffer.
add_executable(tvk_bench_step_events ${CMAKE_CURRENT_LIST_DIR}/StepEventsBench.cpp)
target_link_libraries(tvk_bench_step_events PRIVATE tvk_model tvk_trolley tvk_core benchmark::benchmark)
