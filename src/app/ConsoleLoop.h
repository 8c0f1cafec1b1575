// The console loop of each run mode on the process's first thread: the loggers of the mode, single keys
// that request system states, and the end of the loop when the core reaches Quit (the batch processor:
// when its run has ended). The loops reach the core only through the supervision thread's data model.
// Between two looks a loop pauses at most 100 ms, and less when the system state changes (or the model
// appears): it follows the core at once, and still reads its keys and stop signals at least that often.
// After a key it pauses the whole 100 ms, so that keys typed ahead are taken one a pause, as always.
#pragma once

#include "core/RunMode.h"

#include <Poco/LocalDateTime.h>

#include <cstdint>
#include <functional>
#include <string>

namespace Poco {
class Logger;
}

class CClock;
class CConsoleKeys;
class CCoreSupervisor;
class CDataModel;

class CConsoleLoop {
public:
    // The longest pause between two looks at the keys, the stop signals and the core.
    static constexpr int kLoopPauseMs = 100;
    static constexpr const char* kEvalTestMeasurement = "D:\\DATA_TVK\\data\\TVK_160519103122";

    // What the loops take of the application object.
    struct S_Settings {
        RunMode runMode = MEAS;
        std::string inputPath;
        int debugBRX = 4;
        int debugTQS = 4;
        std::string brxLogPath;
        std::string tqsLogPath;
    };

    // supervisorRunning tells whether the supervision thread still runs; a loop whose core can no longer
    // reach Quit (the thread ended after an error) returns false instead of waiting for ever.
    CConsoleLoop(const S_Settings& settings, CCoreSupervisor& supervisor, CConsoleKeys& keys,
                 std::function<bool()> supervisorRunning, CClock& clock);

    // The loggers of the mode; made before the supervision thread starts, so that its configuration load
    // finds the device loggers by name.
    void CreateLoggers();

    // Where the loop takes the stop signals (SIGTERM, SIGINT, SIGHUP) from: the number of one that arrived,
    // 0 when none. A stop signal quits the core as the quit key does, after stopping a running measurement.
    // Without a source no signal is looked for (the batch processor).
    void SetStopSignalSource(std::function<int()> takeStopSignal);

    // The loop of the settings' mode; true for a normal end.
    bool Run();
    // What a loop says at its start in place of its key list where it takes no key.
    static constexpr const char* kNoTerminalText =
        "Console keys: standard input is no terminal, and the keys need one: no key is taken.\n";
    static constexpr const char* kBackgroundText =
        "Console keys: the core runs in its terminal's background, where no key is taken; brought to the "
        "foreground (fg), it takes them.\n";

    // The keys that the mode's console acts on, a line each: the measurement and calibration consoles list them
    // once they take keys, and /help lists those of every mode.
    static std::string KeyHelp(RunMode mode);
    // PROC: the operator's stop key ended the replay before its end, so no stored file was changed; the
    // batch processor ends with an exit code of its own for it.
    bool WasStoppedByOperator() const { return m_stoppedByOperator; }
    bool RunMeasConsole();
    bool RunEvalConsole();
    bool RunProcConsole();
    bool RunCalibConsole();
    // PROC, once the supervision thread has ended: the warnings and errors the core noted for the
    // operator, on standard error, so that a batch run never ends without its reasons.
    void ReportProcNotifications();

private:
    // The loop of MEAS, EVAL and CALIB around the key action of the mode.
    bool RunUntilQuit(const std::function<void(CDataModel&, int)>& act, bool logKeys);
    // Says once, at the loop's start, where the keys stand: the mode's key list where they are taken, else why
    // none is (no terminal; a core in its terminal's background lists them once brought to the foreground).
    void SayWhereKeysComeFrom();
    // The measurement and calibration consoles list their keys; the others list none.
    void ListKeys();
    int NextKey();
    // True, and the reason said on standard error and in the log, when the core reached Quit from ErrorFatal.
    bool EndedFromFatalError(CDataModel& model);
    // Takes the signals that arrived; the first one starts the quit, later ones change nothing.
    void TakeStopSignals();
    // One step towards Quit: a running measurement is stopped first, so that every step it holds in memory
    // reaches its files; a change in progress is left to finish, the read of a stored measurement only for a while.
    void QuitAfterStop(CDataModel& model);
    // Keys 0 to 8 set the level of ZavLogger; true when the key was one of them.
    bool ChangeLevel(int key);
    void ActMeas(CDataModel& model, int key);
    void ActEval(CDataModel& model, int key);
    void ActCalib(CDataModel& model, int key);
    // PROC: the model once the core is in HwStandBy, null when it failed first.
    CDataModel* WaitForCoreReady();
    // PROC: starts the replay of the model's measurement and waits for its end, taking the stop key; true
    // when it ran to its end, else the reason is on the error logger.
    bool ReplayToItsEnd(CDataModel& model);
    // A reason the batch processor ends nonzero: on standard error and in the log.
    void SayBatchFailure(const std::string& text);
    void Print(const std::string& text);
    // The count of state changes to pause after, taken before a look at the state; 0 without a model.
    static uint64_t ChangesSeen(const CDataModel* model);
    // The pause between two looks: 100 ms after a look that took a key; else at most that, ended by a state
    // change after the one seen, or without a model by its appearance.
    void Pause(CDataModel* model, uint64_t seen, bool keyTaken);

    S_Settings m_settings;
    CCoreSupervisor& m_supervisor;
    CConsoleKeys& m_keys;
    std::function<bool()> m_supervisorRunning;
    CClock& m_clock;
    Poco::Logger& m_logger;
    std::function<int()> m_takeStopSignal;
    int m_stopSignal = 0;
    // When the first stop signal was taken (the loop's clock).
    int64_t m_stopSignalAtMs = 0;
    bool m_stopKeyPressed = false;
    bool m_stoppedByOperator = false;
    // A core started in its terminal's background lists its keys once it takes them.
    bool m_listKeysOnceTaken = false;
};
