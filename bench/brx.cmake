# Measuring-card stream decoding: card records per second out of an in-memory packet stream, beside the
# rate of the packet CRC alone over the same bytes.
add_executable(tvk_bench_brx_stream ${CMAKE_CURRENT_LIST_DIR}/BrxStreamBench.cpp)
target_link_libraries(tvk_bench_brx_stream PRIVATE tvk_brx benchmark::benchmark)
