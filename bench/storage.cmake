# Reading events.xml: a file whole, and the same file with a comment left unclosed in every event, which is read
# event by event.
add_executable(tvk_bench_events_file ${CMAKE_CURRENT_LIST_DIR}/EventsFileBench.cpp)
target_link_libraries(tvk_bench_events_file PRIVATE tvk_storage tvk_model benchmark::benchmark)
