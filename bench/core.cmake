# The measurement core as a whole, started as its own process on a fresh copy of the shipped data folder:
# resident memory after start and while measuring, time from start to the first GUI answer, and the wall
# time of batch processing a short stored measurement.
# The core is started the way the real-core tests start it (tests/support/CoreLauncher.h).
find_package(Poco REQUIRED COMPONENTS Foundation Net)
add_executable(tvk_bench_core ${CMAKE_CURRENT_LIST_DIR}/CoreBench.cpp ${CMAKE_CURRENT_LIST_DIR}/GuiLink.cpp
                              ${CMAKE_CURRENT_LIST_DIR}/ResidentMemory.cpp)
target_include_directories(tvk_bench_core PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(tvk_bench_core PRIVATE tvk_messages Poco::Net Poco::Foundation)
target_compile_definitions(tvk_bench_core PRIVATE TVK_CORE_BINARY="$<TARGET_FILE:TVK-Core>"
                           TVK_SHIPPED_DATA="${PROJECT_SOURCE_DIR}/data/default")
add_dependencies(tvk_bench_core TVK-Core)
