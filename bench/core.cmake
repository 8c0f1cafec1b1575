# The measurement core as a whole, started as its own process on fresh copies of the shipped data folder:
# start to the first GUI answer, resident memory from start to minutes of measuring, batch processing of a
# short and a long recorded measurement, the evaluation core's open and signals of the long one (on one
# connection and on two at once), a calibration save, and the data thread's step time while two GUIs read the
# live ring at full speed, each as a ratio against a reference measured in the
# same run (TVK-Core /help, cat of the measurement's files). Runs for minutes: run by hand, never registered
# with CTest.
# The core is started the way the real-core tests start it (tests/support/CoreLauncher.h).
find_package(Poco REQUIRED COMPONENTS Foundation Net)
add_executable(tvk_bench_core
               ${CMAKE_CURRENT_LIST_DIR}/CoreBench.cpp
               ${CMAKE_CURRENT_LIST_DIR}/HelpReference.cpp
               ${CMAKE_CURRENT_LIST_DIR}/StartToFirstAnswer.cpp
               ${CMAKE_CURRENT_LIST_DIR}/ResidentMemoryFigures.cpp
               ${CMAKE_CURRENT_LIST_DIR}/BatchProcessingFigures.cpp
               ${CMAKE_CURRENT_LIST_DIR}/EvaluationFigures.cpp
               ${CMAKE_CURRENT_LIST_DIR}/CalibrationSaveFigures.cpp
               ${CMAKE_CURRENT_LIST_DIR}/LiveReadingFigures.cpp
               ${CMAKE_CURRENT_LIST_DIR}/MeasurementRecording.cpp
               ${CMAKE_CURRENT_LIST_DIR}/BenchDataFolder.cpp
               ${CMAKE_CURRENT_LIST_DIR}/CoreOperator.cpp
               ${CMAKE_CURRENT_LIST_DIR}/FigureReport.cpp
               ${CMAKE_CURRENT_LIST_DIR}/GuiLink.cpp
               ${CMAKE_CURRENT_LIST_DIR}/HugePages.cpp
               ${CMAKE_CURRENT_LIST_DIR}/MeasurementFiles.cpp
               ${CMAKE_CURRENT_LIST_DIR}/PacedServing.cpp
               ${CMAKE_CURRENT_LIST_DIR}/PagedServing.cpp
               ${CMAKE_CURRENT_LIST_DIR}/ResidentMemory.cpp
               ${CMAKE_CURRENT_LIST_DIR}/SignalServing.cpp
               ${CMAKE_CURRENT_LIST_DIR}/ThreadUsage.cpp
               ${CMAKE_CURRENT_LIST_DIR}/TimedProcess.cpp)
target_include_directories(tvk_bench_core PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(tvk_bench_core PRIVATE tvk_messages Poco::Net Poco::Foundation Threads::Threads)
target_compile_definitions(tvk_bench_core PRIVATE TVK_CORE_BINARY="$<TARGET_FILE:TVK-Core>"
                           TVK_SHIPPED_DATA="${PROJECT_SOURCE_DIR}/data/default")
add_dependencies(tvk_bench_core TVK-Core)
