# A library preloaded into a core by a test, to make a file call slow or to act at one. Built without
# sanitizers, so that the preloaded library needs no sanitizer runtime of its own.
function(tvk_add_preload_library name source)
  add_library(${name} SHARED ${CMAKE_CURRENT_LIST_DIR}/../support/${source})
  set_target_properties(${name} PROPERTIES COMPILE_OPTIONS "" LINK_OPTIONS "")
  target_link_libraries(${name} PRIVATE ${CMAKE_DL_LIBS})
endfunction()

# Gives a test program the path of a target it runs (a program, a preloaded library) under a macro of the given
# name, built before it.
function(tvk_test_runs test target macro)
  if(TARGET ${test})
    add_dependencies(${test} ${target})
    target_compile_definitions(${test} PRIVATE ${macro}="$<TARGET_FILE:${target}>")
  endif()
endfunction()

# Gives a test program the path of a library it preloads into a core.
function(tvk_test_preloads test library macro)
  tvk_test_runs(${test} ${library} ${macro})
endfunction()

tvk_add_test(app_start_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/AppStartTest.cpp
  LIBS tvk_app
  LABELS concurrency)

tvk_add_test(app_console_loop_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ConsoleLoopTest.cpp
  LIBS tvk_app
  LABELS concurrency)

tvk_add_test(app_platform_pieces_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/PlatformPiecesTest.cpp
  LIBS tvk_platform tvk_core)

tvk_add_core_test(app_core_run_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreRunTest.cpp
  LIBS tvk_threads)

# The core as a job of an interactive shell's terminal, in its background and its foreground.
tvk_add_core_test(app_core_terminal_job_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreTerminalJobTest.cpp
  LIBS tvk_app tvk_threads)

tvk_add_core_test(app_simulated_pace_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SimulatedPaceTest.cpp
  LIBS tvk_app tvk_threads tvk_trolley tvk_storage)

tvk_add_core_test(app_core_pause_resume_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CorePauseResumeTest.cpp
  LIBS tvk_threads tvk_trolley tvk_storage)

tvk_add_core_test(app_core_kill_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreKillTest.cpp
  LIBS tvk_threads)

tvk_add_core_test(app_core_operator_notice_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreOperatorNoticeTest.cpp
  LIBS tvk_threads)

# Preloaded into a core: a data folder on which making a folder is slow.
tvk_add_preload_library(tvk_slow_folder_creation SlowFolderCreation.cpp)

tvk_add_core_test(app_core_shared_data_folder_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreSharedDataFolderTest.cpp
  LIBS tvk_threads)
tvk_test_preloads(app_core_shared_data_folder_tests tvk_slow_folder_creation TVK_SLOW_FOLDER_CREATION)

tvk_add_core_test(app_core_bad_request_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreBadRequestTest.cpp
  LIBS tvk_threads)

tvk_add_core_test(app_core_batch_exit_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreBatchExitTest.cpp
  LIBS tvk_threads)

# Preloaded into a batch processor: killed at a chosen rename or unlink of a measurement folder.
tvk_add_preload_library(tvk_kill_at_file_call KillAtFileCall.cpp)

# Preloaded into a batch processor: every read and write in a measurement folder is slow.
tvk_add_preload_library(tvk_slow_file_access SlowFileAccess.cpp)

tvk_add_core_test(app_core_batch_replace_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreBatchReplaceTest.cpp
  LIBS tvk_threads
  PARTS kills=*AKillAtAnyMoment* others=-*AKillAtAnyMoment*)
if(TARGET app_core_batch_replace_tests)
  # Some fifty batch runs one after another (the batch processor's lock is one per data folder's locks).
  set_tests_properties(app_core_batch_replace_tests_kills PROPERTIES TIMEOUT 1200)
endif()
tvk_test_preloads(app_core_batch_replace_tests tvk_kill_at_file_call TVK_KILL_AT_FILE_CALL)
tvk_test_preloads(app_core_batch_replace_tests tvk_slow_file_access TVK_SLOW_FILE_ACCESS)

tvk_test_preloads(app_core_bad_request_tests tvk_slow_file_access TVK_SLOW_FILE_ACCESS)

tvk_add_core_test(app_core_unsettled_folder_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreUnsettledFolderTest.cpp
  LIBS tvk_threads)
tvk_test_preloads(app_core_unsettled_folder_tests tvk_kill_at_file_call TVK_KILL_AT_FILE_CALL)

tvk_add_core_test(app_core_events_file_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreEventsFileTest.cpp
  LIBS tvk_threads)
tvk_test_runs(app_core_events_file_tests tvk-measurement-summary TVK_SUMMARY_BINARY)

tvk_add_core_test(app_core_stored_events_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreStoredEventsTest.cpp
  LIBS tvk_threads
  PARTS blank=*BlankSymbol* unreadable=*CannotBeRead* damaged=*DamagedInTheMiddle* unclosed=*UnclosedComment*
        full=*EventBuffer*)
tvk_test_runs(app_core_stored_events_tests tvk-measurement-summary TVK_SUMMARY_BINARY)

# Preloaded into a core: one of its threads held between two of its steps while a test acts.
tvk_add_preload_library(tvk_hold_thread_at_sleep HoldThreadAtSleep.cpp)

tvk_add_core_test(app_core_event_storage_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreEventStorageTest.cpp
  LIBS tvk_threads
  PARTS refused=*TooLong* failedstop=*StopFailed* crowded=*TwoHundred* points=*PointMeasurements* pointatstop=*PointMeasurementRequestedAtTheStop*
        pointbefore=*StartsAtTheSampleBeforeTheRequest* pointabsorbed=*WhileAnotherTakesItsSamples*
        pointwindow=*MidRunPointMeasurement* pointtexts=*OwnRequestsText* pointpause=*DuringAPause*
        twoevents=*TextOfTwoEvents* pointstill=*PointMeasurementSentWithTheStopOfAStillRun*
        pointquit=*PointMeasurementLeftWaitingForARun* pointreplay=*PointMeasurementWaitingForARunIsNotTaken*
        between=*BetweenRuns* characters=*EveryCharacter* afterstop=*AfterTheStopsAnswer*
        cardheld=*TheCardTookNoSample* cardstart=*BeforeTheCardStarted*)
tvk_test_preloads(app_core_event_storage_tests tvk_hold_thread_at_sleep TVK_HOLD_THREAD_AT_SLEEP)

# Where a point measurement stands and what it holds when the data thread runs behind the card: the data thread
# held between two of its passes, a pause longer than the card's ring.
tvk_add_core_test(app_core_point_measurement_place_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CorePointMeasurementPlaceTest.cpp
  LIBS tvk_threads
  PARTS held=*WhileTheDataThreadIsHeld* paused=*DuringAPause* lapped=*LappedOnceItsPositionWasRead*)
tvk_test_preloads(app_core_point_measurement_place_tests tvk_hold_thread_at_sleep TVK_HOLD_THREAD_AT_SLEEP)

# Every replay stores each event where the run stored it: Notes sent while the data thread is held, behind an event
# naming its location, on a point measurement's step, written before their places and killed, and a folder whose GUI
# event records lack their places.
tvk_add_core_test(app_core_replayed_event_place_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreReplayedEventPlaceTest.cpp
  LIBS tvk_threads
  PARTS held=*WhileTheDataThreadIsHeld* located=*NamingItsLocation* order=*KeepTheRunsOrder*
        unplaced=*BeforeItsEventWasPlaced* killed=*KilledWith* unstored=*OnlyAReplayGivesBack*
        writtenbefore=*WrittenBeforeTheirPlaces* lostlocated=*LocatedNotePlacedAfterLaterNotes*)
tvk_test_preloads(app_core_replayed_event_place_tests tvk_hold_thread_at_sleep TVK_HOLD_THREAD_AT_SLEEP)
tvk_test_runs(app_core_replayed_event_place_tests tvk-measurement-summary TVK_SUMMARY_BINARY)

tvk_add_test(app_log_file_channel_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/LogFileChannelTest.cpp
  LIBS tvk_app
  LABELS concurrency)

tvk_add_core_test(app_core_log_file_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreLogFileTest.cpp
  LIBS tvk_threads)

tvk_add_core_test(app_gui_link_core_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/GuiLinkCoreTest.cpp
  LIBS tvk_threads)

tvk_add_core_test(app_gui_link_fuzz
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/GuiLinkFuzzTest.cpp
  LIBS tvk_threads
  LABELS fuzz)

tvk_add_core_test(app_stored_measurement_fuzz
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/StoredMeasurementFuzzTest.cpp
  LIBS tvk_threads
  LABELS fuzz)

tvk_add_core_test(app_measurement_start_fuzz
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/MeasurementStartFuzzTest.cpp
  LIBS tvk_threads
  LABELS fuzz)

tvk_add_core_test(app_core_calibration_save_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreCalibrationSaveTest.cpp
  LIBS tvk_threads)
# A save while the stop's reload of cfg_zav.xml holds the bytes it read, on a slow disk.
tvk_test_preloads(app_core_calibration_save_tests tvk_slow_file_access TVK_SLOW_FILE_ACCESS)

tvk_add_core_test(app_core_measurement_path_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreMeasurementPathTest.cpp
  LIBS tvk_threads)

tvk_add_core_test(app_core_cfg_zav_round_trip_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreCfgZavRoundTripTest.cpp
  LIBS tvk_threads tvk_trolley)

tvk_add_core_test(app_camera_dump_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CameraDumpTest.cpp
  LIBS tvk_threads)

tvk_add_core_test(app_core_gui_port_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreGuiPortTest.cpp
  LIBS tvk_threads)

tvk_add_core_test(app_core_stop_signal_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreStopSignalTest.cpp
  LIBS tvk_threads)

# A quit or a stop signal while a stored measurement is evaluated again, on a slow disk that makes it last.
tvk_add_core_test(app_core_re_evaluation_quit_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreReEvaluationQuitTest.cpp
  LIBS tvk_threads)
tvk_test_preloads(app_core_re_evaluation_quit_tests tvk_slow_file_access TVK_SLOW_FILE_ACCESS)

# A quit or a stop signal while a stored measurement is opened from a disk that holds each read for 30 s; each
# core's open is a part of its own.
tvk_add_core_test(app_core_open_quit_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreOpenQuitTest.cpp
  LIBS tvk_threads
  PARTS
    evaluation=*EvaluationOpen*
    preview=*PreviewOpen*
    readers=*WaitingReader*)
if(TARGET app_core_open_quit_tests)
  # Four cores one after another, each quit after its open's 20 s and the quit's own 20 s.
  set_tests_properties(app_core_open_quit_tests_readers PROPERTIES TIMEOUT 600)
endif()
tvk_test_preloads(app_core_open_quit_tests tvk_slow_file_access TVK_SLOW_FILE_ACCESS)

# An open whose header.xml reads outlast its answer's wait: what the opening GUI and the other GUI are told.
tvk_add_core_test(app_core_slow_open_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreSlowOpenTest.cpp
  LIBS tvk_threads)
tvk_test_preloads(app_core_slow_open_tests tvk_slow_file_access TVK_SLOW_FILE_ACCESS)

# Preloaded into a core: another process that swaps data/ for a link, or renames a folder of its own over the
# run's, just after the start made the run's folder.
tvk_add_preload_library(tvk_swap_after_folder_creation SwapAfterFolderCreation.cpp)

# A run writes only inside the folder it made, whatever is swapped meanwhile.
tvk_add_core_test(app_core_run_folder_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreRunFolderTest.cpp
  LIBS tvk_threads)
tvk_test_preloads(app_core_run_folder_tests tvk_swap_after_folder_creation TVK_SWAP_AFTER_FOLDER_CREATION)

# What a stop packs into the measurement's archives and what it leaves out.
tvk_add_core_test(app_core_archive_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreArchiveTest.cpp
  LIBS tvk_threads)
# Preloaded into a core: one read of a chosen stored file fails.
tvk_add_preload_library(tvk_failing_read FailingRead.cpp)
tvk_test_preloads(app_core_archive_tests tvk_failing_read TVK_FAILING_READ)
# Preloaded into a core: killed at a chosen write of the archive.
tvk_test_preloads(app_core_archive_tests tvk_kill_at_file_call TVK_KILL_AT_FILE_CALL)
# Preloaded into a core: the order of its fsync, rename and unlink calls, recorded.
tvk_add_preload_library(tvk_record_file_calls RecordFileCalls.cpp)
tvk_test_preloads(app_core_archive_tests tvk_record_file_calls TVK_RECORD_FILE_CALLS)
tvk_test_preloads(app_core_operator_notice_tests tvk_failing_read TVK_FAILING_READ)
tvk_test_preloads(app_core_batch_exit_tests tvk_failing_read TVK_FAILING_READ)

tvk_add_core_test(app_run_script_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/RunScriptTest.cpp
  LIBS tvk_threads)
# run.sh prints what the measurement holds through the summary program.
tvk_test_runs(app_run_script_tests tvk-measurement-summary TVK_SUMMARY_BINARY)

tvk_add_core_test(app_core_calibration_run_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreCalibrationRunTest.cpp
  LIBS tvk_threads)
# One GUI starts and stops the calibration while the other asks its status without pause: the status reads
# what each stop's reload of cfg_zav.xml replaces; run under ThreadSanitizer too.
tvk_add_core_test(app_core_calibration_status_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreCalibrationStatusTest.cpp
  LIBS tvk_threads
  LABELS concurrency)

tvk_add_core_test(app_core_refused_request_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreRefusedRequestTest.cpp
  LIBS tvk_threads)

tvk_add_core_test(app_refused_request_fuzz
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/RefusedRequestFuzzTest.cpp
  LIBS tvk_threads
  LABELS fuzz)

# Two GUIs poll the ranges and the newest data of a running measurement while the data thread writes them;
# run under ThreadSanitizer too.
tvk_add_core_test(app_signal_ranges_poll_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreSignalRangesPollTest.cpp
  LIBS tvk_threads
  LABELS concurrency)

# The ranges a core names for its signals, and what it serves of them.
tvk_add_core_test(app_core_held_ranges_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreHeldRangesTest.cpp
  LIBS tvk_threads)

# What the operator sees of a measurement, live and in evaluation, against what the folder stores.
tvk_add_core_test(app_core_served_values_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreServedValuesTest.cpp
  LIBS tvk_threads)

# An evaluation serves a channel's signal through the calibration header.xml records: the one the run measured with.
tvk_add_core_test(app_core_recorded_calibration_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreRecordedCalibrationTest.cpp
  LIBS tvk_threads)

# A measurement of more than a thousand steps, asked random windows live and in an evaluation core.
tvk_add_core_test(app_core_signal_windows_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreSignalWindowsTest.cpp
  LIBS tvk_threads
  PROPERTIES TIMEOUT 900)

# Two GUIs at once on one core, while it measures and on a stored measurement opened and closed between
# their requests; run under ThreadSanitizer too.
tvk_add_core_test(app_core_two_guis_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreTwoGuisTest.cpp
  LIBS tvk_threads
  LABELS concurrency
  PROPERTIES TIMEOUT 1200)
# Two GUIs asking for the kilometre of the last step while the trolley measures; run under ThreadSanitizer too.
tvk_add_core_test(app_core_two_guis_last_stop_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreTwoGuisLastStopTest.cpp
  LIBS tvk_threads
  LABELS concurrency
  PROPERTIES TIMEOUT 1200)
# Two GUIs on one core: the event list, the measurement info and the notes while the other opens, closes and
# re-opens the measurement, and the event list while the core places events.
tvk_add_core_test(app_core_two_guis_events_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreTwoGuisEventsTest.cpp
  LIBS tvk_threads
  LABELS concurrency
  PROPERTIES TIMEOUT 1200)
# Two GUIs asking the measurement info and the identification without pause while measurements start and
# stop; run under ThreadSanitizer too.
tvk_add_core_test(app_core_two_guis_description_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreTwoGuisDescriptionTest.cpp
  LIBS tvk_threads
  LABELS concurrency)
tvk_test_preloads(app_core_two_guis_description_tests tvk_slow_file_access TVK_SLOW_FILE_ACCESS)
# Two GUIs reading the whole live ring without pause hold up no step of the measurement: the pace is compared
# with and without them in the same run, so the test runs alone, with no other test taking the processors.
tvk_add_core_test(app_core_live_reading_pace_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreLiveReadingPaceTest.cpp
  LIBS tvk_threads
  LABELS concurrency
  PROPERTIES TIMEOUT 900 RUN_SERIAL TRUE)

tvk_add_core_test(app_core_stored_measurement_open_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreStoredMeasurementOpenTest.cpp
  LIBS tvk_threads)
tvk_test_preloads(app_core_stored_measurement_open_tests tvk_failing_read TVK_FAILING_READ)

# A read of an opened measurement's file that fails while a GUI's range is served.
tvk_add_core_test(app_core_stored_read_failure_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreStoredReadFailureTest.cpp
  LIBS tvk_threads)
tvk_test_preloads(app_core_stored_read_failure_tests tvk_failing_read TVK_FAILING_READ)

# Links, FIFOs and directories under the names the core reads and writes in a data folder, one part per kind of
# entry, so that they run side by side.
tvk_add_core_test(app_core_data_folder_names_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreDataFolderNamesTest.cpp
  LIBS tvk_threads
  PARTS SymbolicLink=*/SymbolicLink HardLink=*/HardLink Fifo=*/Fifo Directory=*/Directory
        StagingRace=CoreDataFolderStagingRaceTest.*)

# cfg_zav.xml replaced by saves and by the acceptance of an automatic calibration.
tvk_add_core_test(app_core_cfg_zav_replacement_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreCfgZavReplacementTest.cpp
  LIBS tvk_threads)
# Preloaded into a core: a file system that refuses to lock a file.
tvk_add_preload_library(tvk_failing_file_lock FailingFileLock.cpp)
tvk_test_preloads(app_core_cfg_zav_replacement_tests tvk_failing_file_lock TVK_FAILING_FILE_LOCK)
# Two GUIs answering the operator's question after an automatic calibration; run under ThreadSanitizer too.
tvk_add_core_test(app_core_operator_answer_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreOperatorAnswerTest.cpp
  LIBS tvk_threads
  LABELS concurrency
  PROPERTIES TIMEOUT 1200)

# Preloaded into a core: another process that swaps a folder for a symbolic link just as the core opens it.
tvk_add_preload_library(tvk_swap_at_folder_open SwapAtFolderOpen.cpp)

tvk_add_core_test(app_core_folder_removal_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreFolderRemovalTest.cpp
  LIBS tvk_threads)
tvk_test_preloads(app_core_folder_removal_tests tvk_swap_at_folder_open TVK_SWAP_AT_FOLDER_OPEN)

# The test command's list of skipped cases and their reasons (scripts/skipped_cases.py), read from a real
# ctest run over cases of the program itself.
tvk_add_test(app_skipped_cases_script_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/SkippedCasesScriptTest.cpp
  LIBS tvk_core)
if(TARGET app_skipped_cases_script_tests)
  target_compile_definitions(app_skipped_cases_script_tests PRIVATE TVK_CTEST_COMMAND="${CMAKE_CTEST_COMMAND}")
endif()

# Preloaded into a core: another process that swaps a folder for a link as the core opens a chosen file.
tvk_add_preload_library(tvk_swap_at_file_open SwapAtFileOpen.cpp)

# A replay writes only inside the stored folder it reached, whatever is swapped meanwhile.
tvk_add_core_test(app_core_replay_folder_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreReplayFolderTest.cpp
  LIBS tvk_threads)
tvk_test_preloads(app_core_replay_folder_tests tvk_swap_at_file_open TVK_SWAP_AT_FILE_OPEN)

# Preloaded into a core: another process that swaps a file for a link as the core renames it.
tvk_add_preload_library(tvk_swap_at_rename SwapAtRename.cpp)

# A replay puts in place only the files it wrote, whatever is swapped for them as they are renamed.
tvk_add_core_test(app_core_staged_file_swap_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreStagedFileSwapTest.cpp
  LIBS tvk_threads)
tvk_test_preloads(app_core_staged_file_swap_tests tvk_swap_at_rename TVK_SWAP_AT_RENAME)

# An event list longer than one reply is refused with where to ask for it, and the link stays.
tvk_add_core_test(app_core_long_event_list_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreLongEventListTest.cpp
  LIBS tvk_threads)

# Starves the core's data thread on one processor with busy threads of its own: run alone. On a loaded machine the
# simulated card slows too, so each starvation doubles until one outlasts the card's ring: its four runs took 175 to
# over 300 s on two processors beside two busy loops (45 s on an idle machine).
tvk_add_core_test(app_core_lost_samples_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreLostSamplesTest.cpp
  LIBS tvk_threads
  LABELS concurrency
  PROPERTIES RUN_SERIAL TRUE TIMEOUT 900)
# Its run whose first card samples are lost holds the data thread at a sleep.
tvk_test_preloads(app_core_lost_samples_tests tvk_hold_thread_at_sleep TVK_HOLD_THREAD_AT_SLEEP)

tvk_add_core_test(app_core_restart_while_reading_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreRestartWhileReadingTest.cpp
  LIBS tvk_threads
  LABELS concurrency)
# Two simulated cameras at a thousand profiles a second race a held data thread by the clock: run alone.
tvk_add_core_test(app_core_card_outruns_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreCardOutrunsTest.cpp
  LIBS tvk_threads
  PROPERTIES RUN_SERIAL TRUE)
tvk_test_preloads(app_core_card_outruns_tests tvk_hold_thread_at_sleep TVK_HOLD_THREAD_AT_SLEEP)

# The calibration core's data thread held longer than the card's ring lasts: the stretch of steps whose samples
# were lost is told by card samples and time.
tvk_add_core_test(app_core_calibration_lost_samples_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreCalibrationLostSamplesTest.cpp
  LIBS tvk_threads)
tvk_test_preloads(app_core_calibration_lost_samples_tests tvk_hold_thread_at_sleep TVK_HOLD_THREAD_AT_SLEEP)

# The operator's pause, resume and stop, and the marks sent as a run starts, take effect at the card sample at which
# the core accepted them: the data thread held while they are sent, the card's thread held while a run starts.
tvk_add_core_test(app_core_command_moment_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreCommandMomentTest.cpp
  LIBS tvk_threads
  PARTS pause=*APauseSent* stop=*AStopSent* start=*MarksSentBeforeTheCard*)
tvk_test_preloads(app_core_command_moment_tests tvk_hold_thread_at_sleep TVK_HOLD_THREAD_AT_SLEEP)

# A calibration command acts on the readings up to the card sample at which the core accepted it: the calibration
# core's data thread held while the command is sent.
tvk_add_core_test(app_core_calibration_command_moment_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/CoreCalibrationCommandMomentTest.cpp
  LIBS tvk_threads)
tvk_test_preloads(app_core_calibration_command_moment_tests tvk_hold_thread_at_sleep TVK_HOLD_THREAD_AT_SLEEP)
