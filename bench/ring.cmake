# Ring buffer throughput: reserve, fill and commit of card-sized and step-sized records with one reader,
# beside a plain memcpy of the same bytes into the same amount of memory.
add_executable(tvk_bench_ring ${CMAKE_CURRENT_LIST_DIR}/RingBench.cpp)
target_link_libraries(tvk_bench_ring PRIVATE tvk_core tvk_trolley benchmark::benchmark)
