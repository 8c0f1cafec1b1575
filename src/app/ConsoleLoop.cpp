#include "ConsoleLoop.h"

#include "LogFileChannel.h"

#include "core/ChangeSignal.h"
#include "core/Clock.h"
#include "core/MeasurementPath.h"
#include "core/SystemStateCode.h"
#include "core/Utf8Text.h"
#include "model/DataModel.h"
#include "model/NumericValue.h"
#include "model/ZAVNotification.h"
#include "platform/ConsoleKeys.h"
#include "platform/StopSignals.h"
#include "threads/CoreSupervisor.h"
#include "trolley/TVKDataModel.h"

#include <Poco/AutoPtr.h>
#include <Poco/ConsoleChannel.h>
#include <Poco/Format.h>
#include <Poco/Logger.h>
#include <Poco/NullChannel.h>

#include <iostream>

namespace {

const int kVariableKindRunTime = 3;

void ConfigureLogger(const std::string& name, Poco::Channel* channel, int level)
{
    Poco::AutoPtr<Poco::Channel> owned(channel);
    Poco::Logger& logger = Poco::Logger::get(name);
    logger.setChannel(owned);
    logger.setLevel(level);
}

// The keys that only request a system state.
struct StateKey {
    int key;
    SystemState state;
};

const StateKey kMeasStateKeys[] = {
    {'u', SystemState::HwStart}, {'d', SystemState::HWStop}, {'s', SystemState::Start},
    {'t', SystemState::Stop},    {'p', SystemState::Pause},  {'o', SystemState::Resume},
    {'w', SystemState::Rewrite}, {'q', SystemState::Quit},
};
const StateKey kEvalStateKeys[] = {{'c', SystemState::Finish}, {'q', SystemState::Quit}};
const StateKey kCalibStateKeys[] = {{'q', SystemState::Quit}};

const char* const kReplayErrorText = "Batch processing - the replay stopped on an error";

// The word for a notification that the batch processor repeats on standard error; null for information.
const char* KindOfNotification(int32_t type)
{
    switch (type) {
    case kNotificationWarning: return "warning";
    case kNotificationError: return "error";
    case kNotificationFatal: return "fatal error";
    default: return nullptr;
    }
}

// Requests the state of the key; false when the key requests none.
template <size_t N>
bool RequestStateOfKey(CDataModel& model, int key, const StateKey (&keys)[N])
{
    for (const StateKey& entry : keys) {
        if (entry.key == key) {
            model.ChangeState(entry.state);
            return true;
        }
    }
    return false;
}

Poco::Channel* FileChannel(const std::string& path)
{
    return new CLogFileChannel(path);
}

}  // namespace

CConsoleLoop::CConsoleLoop(const S_Settings& settings, CCoreSupervisor& supervisor, CConsoleKeys& keys,
                           std::function<bool()> supervisorRunning, CClock& clock)
    : m_settings(settings),
      m_supervisor(supervisor),
      m_keys(keys),
      m_supervisorRunning(std::move(supervisorRunning)),
      m_clock(clock),
      m_logger(Poco::Logger::get("ZavLogger"))
{
}

void CConsoleLoop::CreateLoggers()
{
    const RunMode mode = m_settings.runMode;
    if (mode == MEAS || mode == CALIB)
        ConfigureLogger("BrxLogger", FileChannel(m_settings.brxLogPath), m_settings.debugBRX);
    if (mode == MEAS)
        ConfigureLogger("TqsLogger", FileChannel(m_settings.tqsLogPath), m_settings.debugTQS);
    if (mode == PROC) {
        ConfigureLogger("ZavStd", new Poco::ConsoleChannel(std::cout), Poco::Message::PRIO_NOTICE);
        ConfigureLogger("ZavError", new Poco::ConsoleChannel(std::cerr), Poco::Message::PRIO_ERROR);
    } else {
        ConfigureLogger("ZavError", new Poco::NullChannel, Poco::Message::PRIO_ERROR);
    }
}

bool CConsoleLoop::Run()
{
    switch (m_settings.runMode) {
    case MEAS:
        return RunMeasConsole();
    case EVAL:
        return RunEvalConsole();
    case PROC:
        return RunProcConsole();
    case CALIB:
        return RunCalibConsole();
    default:
        return false;
    }
}

void CConsoleLoop::Print(const std::string& text)
{
    std::cout << text << std::flush;
}

void CConsoleLoop::SayWhereKeysComeFrom()
{
    // Keys typed where none is taken would be dropped without a word: the operator learns why at once.
    switch (m_keys.KeyReach()) {
    case CConsoleKeys::Reach::NoTerminal:
        Print(kNoTerminalText);
        break;
    case CConsoleKeys::Reach::Background:
        Print(kBackgroundText);
        m_listKeysOnceTaken = true;
        break;
    case CConsoleKeys::Reach::Foreground:
        ListKeys();
        break;
    }
}

void CConsoleLoop::ListKeys()
{
    m_listKeysOnceTaken = false;
    if (m_settings.runMode == MEAS || m_settings.runMode == CALIB)
        Print("Keyboard navigate :\n" + KeyHelp(m_settings.runMode));
}

int CConsoleLoop::NextKey()
{
    if (m_listKeysOnceTaken && m_keys.KeyReach() == CConsoleKeys::Reach::Foreground)
        ListKeys();
    return m_keys.KeyPressed() ? m_keys.ReadKey() : -1;
}

void CConsoleLoop::SetStopSignalSource(std::function<int()> takeStopSignal)
{
    m_takeStopSignal = std::move(takeStopSignal);
}

void CConsoleLoop::TakeStopSignals()
{
    if (!m_takeStopSignal)
        return;
    for (int signalNumber = m_takeStopSignal(); signalNumber != 0; signalNumber = m_takeStopSignal()) {
        const std::string name = CStopSignals::Name(signalNumber);
        if (m_stopSignal != 0) {
            m_logger.notice(Poco::format("CONSOLE: Stop signal -> '%s' - already quitting", name));
            continue;
        }
        m_stopSignal = signalNumber;
        m_stopSignalAtMs = m_clock.NowMs();
        m_logger.notice(Poco::format("CONSOLE: Stop signal -> '%s' - stop the measurement and quit", name));
    }
}

void CConsoleLoop::QuitAfterStop(CDataModel& model)
{
    const SystemState current = model.GetState();
    if (model.GetRequestedState() != current) {
        // An open or a re-evaluation's start takes no stop until it has read the stored folder, nor the return to
        // live work until it has read cfg_zav.xml, which a slow or hung disk may hold for minutes; the read
        // changes no file, and the core ends without it.
        if ((model.IsReadingStoredMeasurement() || model.IsLoadingCfgZav()) &&
            !model.IsQuitLeavingStoredReadRequested() &&
            m_clock.NowMs() - m_stopSignalAtMs >= CDataModel::kQuitWaitForStoredReadMs)
            model.RequestQuitLeavingStoredRead("CONSOLE: Stop signal");
        return;
    }
    switch (current) {
    case SystemState::Measure:
    case SystemState::Pause:
        model.ChangeState(SystemState::Stop);
        break;
    case SystemState::Recalculate:
        model.ChangeState(SystemState::RecalculateStop);
        break;
    default:
        model.ChangeState(SystemState::Quit);
        break;
    }
}

bool CConsoleLoop::ChangeLevel(int key)
{
    if (key < '0' || key > '8')
        return false;
    const int level = key - '0';
    m_logger.setLevel(level);
    Print(Poco::format("Change Logger level => (%d)\n", level));
    return true;
}

bool CConsoleLoop::RunUntilQuit(const std::function<void(CDataModel&, int)>& act, bool logKeys)
{
    for (;;) {
        const int key = NextKey();
        if (key >= 0 && logKeys)
            m_logger.notice(Poco::format("CONSOLE: Manual command -> '%c'", static_cast<char>(key)));
        TakeStopSignals();
        CDataModel* model = m_supervisor.GetDataModel();
        const uint64_t seen = ChangesSeen(model);
        if (model != nullptr) {
            if (key >= 0 && !ChangeLevel(key))
                act(*model, key);
            if (m_stopSignal != 0)
                QuitAfterStop(*model);
            if (model->GetState() == SystemState::Quit || model->IsQuitLeavingStoredReadRequested())
                return !EndedFromFatalError(*model);
        }
        // After an error the supervision thread has stopped the threads that would acknowledge Quit.
        if (!m_supervisorRunning())
            return model != nullptr && model->GetState() == SystemState::Quit && !EndedFromFatalError(*model);
        Pause(model, seen, key >= 0);
    }
}

bool CConsoleLoop::EndedFromFatalError(CDataModel& model)
{
    // ErrorFatal leads nowhere but to Quit: a core that was in it quits without having done its work, and a
    // service manager that restarts a failed core must learn so from the exit status.
    if (model.GetReturnState() != SystemState::ErrorFatal)
        return false;
    const std::string text =
        Poco::format("CONSOLE: The core in '%s' mode ends after a fatal error (named in the log above) with a "
                     "failure exit status",
                     RunModeToText(m_settings.runMode));
    m_logger.error(text);
    std::cerr << text << std::endl;
    return true;
}

std::string CConsoleLoop::KeyHelp(RunMode mode)
{
    const std::string levels = "\t'0..8' key to change level logging (default = 5)\n";
    const std::string finish = "\n\t'q' key to finish\n";
    switch (mode) {
    case MEAS:
        return "\t'u' key to HW-UP\n"
               "\t'd' key to HW-StandBy\n"
               "\t's' key to start measure\n"
               "\t't' key to stop  measure\n"
               "\t'p' key to pause measure\n"
               "\t'o' key to resume measure\n"
               "\t'w' key to rewrite measure\n"
               "\t'x' key to step manual domain measure\n"
               "\t'm' key to take a point measurement\n" +
               levels + finish;
    case EVAL:
        return Poco::format("\t'c' key to close the opened measurement\n"
                            "\t'l' key to open the developer's test measurement %s\n",
                            std::string(kEvalTestMeasurement)) +
               levels + finish;
    case PROC:
        return "\t't' key to stop the replay (no stored file is changed)\n" + levels;
    case CALIB:
        return levels + finish;
    default:
        return "";
    }
}

bool CConsoleLoop::RunMeasConsole()
{
    SayWhereKeysComeFrom();
    return RunUntilQuit([this](CDataModel& model, int key) { ActMeas(model, key); }, true);
}

void CConsoleLoop::ActMeas(CDataModel& model, int key)
{
    if (RequestStateOfKey(model, key, kMeasStateKeys))
        return;
    if (key == 'm') {
        // The trolley model notes where the request's card samples begin.
        if (auto* trolley = dynamic_cast<CTVKDataModel*>(&model))
            trolley->RequestPointMeasurement();
        else
            model.SetVariable(NumericValueName(NumericValue::PointMeasurementTrigger), std::string("1"), "",
                              kVariableKindRunTime);
    } else if (key == 'x') {
        // The manual domain steps one record per key press.
        if (auto* trolley = dynamic_cast<CTVKDataModel*>(&model))
            trolley->ManualDomainStep();
    }
}

bool CConsoleLoop::RunEvalConsole()
{
    SayWhereKeysComeFrom();
    return RunUntilQuit([this](CDataModel& model, int key) { ActEval(model, key); }, false);
}

void CConsoleLoop::ActEval(CDataModel& model, int key)
{
    if (RequestStateOfKey(model, key, kEvalStateKeys) || key != 'l')
        return;
    // The developer's test measurement; the model refuses it where it does not lie in the data folder.
    try {
        model.SetMeasurementDir(kEvalTestMeasurement);
        model.ChangeState(SystemState::Prepare);
    } catch (const Poco::Exception& exception) {
        m_logger.error("CONSOLE: " + exception.displayText());
    }
}

bool CConsoleLoop::RunCalibConsole()
{
    SayWhereKeysComeFrom();
    return RunUntilQuit([this](CDataModel& model, int key) { ActCalib(model, key); }, false);
}

void CConsoleLoop::ActCalib(CDataModel& model, int key)
{
    RequestStateOfKey(model, key, kCalibStateKeys);
}

CDataModel* CConsoleLoop::WaitForCoreReady()
{
    CDataModel* model = m_supervisor.GetDataModel();
    while (model == nullptr) {
        if (!m_supervisorRunning())
            return nullptr;
        Pause(nullptr, 0, false);
        model = m_supervisor.GetDataModel();
    }
    for (;;) {
        const uint64_t seen = ChangesSeen(model);
        const SystemState current = model->GetState();
        const SystemState requested = model->GetRequestedState();
        if (current == SystemState::HwStandBy && requested == SystemState::HwStandBy)
            return model;
        if (current == SystemState::Error || current == SystemState::ErrorFatal || !m_supervisorRunning())
            return nullptr;
        Pause(model, seen, false);
    }
}

void CConsoleLoop::SayBatchFailure(const std::string& text)
{
    // Standard error for whoever started the run, the log for whoever reads it later: every nonzero exit's
    // reason is in both.
    Poco::Logger::get("ZavError").error(text);
    m_logger.error(text);
}

bool CConsoleLoop::RunProcConsole()
{
    if (m_settings.inputPath.empty()) {
        // The option is typed as /input:<measurement>; "/i" is only its short name.
        SayBatchFailure(Poco::format("Missing /i parameter - input measure\n\tName the measurement to process with "
                                     "/input:<measurement> (short /i:<measurement>); /input takes %s",
                                     std::string(MeasurementPath::kExpectedForms)));
        return false;
    }
    SayWhereKeysComeFrom();
    CDataModel* model = WaitForCoreReady();
    if (model == nullptr) {
        SayBatchFailure("Batch processing - the core failed before it was ready to replay");
        return false;
    }
    try {
        // The rule of the GUI's re-evaluation: the measurement's name goes into header.xml, which declares UTF-8.
        if (!Utf8Text::IsValid(m_settings.inputPath))
            throw Poco::InvalidArgumentException("the measurement path is not valid UTF-8!");
        // The measurement to re-process must lie in the data folder like any other.
        model->SetMeasurementDir(model->FindStoredMeasurement(m_settings.inputPath));
    } catch (const Poco::Exception& exception) {
        SayBatchFailure(Poco::format("Batch processing - /input:%s is refused: %s\n\t/input takes %s",
                                  Utf8Text::Readable(m_settings.inputPath), exception.displayText(),
                                  std::string(MeasurementPath::kExpectedForms)));
        model->ChangeState(SystemState::Quit);
        return false;
    }
    return ReplayToItsEnd(*model);
}

bool CConsoleLoop::ReplayToItsEnd(CDataModel& model)
{
    // Error passes back to HwStandBy between two polls: the count of error requests tells a replay that
    // stopped on an error from one that ended. The count of replaced file sets tells a replay that the
    // operator stopped from one that reached its end before his key did.
    const uint64_t errorsBefore = model.GetErrorRequestCount();
    const uint64_t replacedBefore = model.GetStagedFiles().GetCommitCount();
    model.ChangeState(SystemState::RecalculateStart);
    bool stopRequested = false;
    for (;;) {
        const uint64_t seen = ChangesSeen(&model);
        const SystemState current = model.GetState();
        const SystemState requested = model.GetRequestedState();
        if (current == SystemState::HwStandBy && requested == SystemState::HwStandBy) {
            model.ChangeState(SystemState::Quit);
            if (model.GetErrorRequestCount() != errorsBefore) {
                SayBatchFailure(kReplayErrorText);
                return false;
            }
            m_stoppedByOperator = m_stopKeyPressed && model.GetStagedFiles().GetCommitCount() == replacedBefore;
            if (m_stoppedByOperator)
                SayBatchFailure("Batch processing - the operator stopped the replay before its end: no stored file is "
                             "changed");
            return !m_stoppedByOperator;
        }
        if (current == SystemState::Error || current == SystemState::ErrorFatal) {
            SayBatchFailure(kReplayErrorText);
            model.ChangeState(SystemState::Quit);
            return false;
        }
        if (!m_supervisorRunning()) {
            SayBatchFailure("Batch processing - the core ended before the replay did");
            return false;
        }
        const int key = NextKey();
        if (key >= 0 && !ChangeLevel(key) && key == 't')
            m_stopKeyPressed = true;
        // The state machine refuses a stop while the replay's start is still in progress: the key is kept
        // until the replay runs.
        if (m_stopKeyPressed && !stopRequested && current == SystemState::Recalculate && requested == current) {
            model.ChangeState(SystemState::RecalculateStop);
            stopRequested = true;
        }
        Pause(&model, seen, key >= 0);
    }
}

uint64_t CConsoleLoop::ChangesSeen(const CDataModel* model)
{
    return model != nullptr ? model->GetStateChangeSignal().GetCount() : 0;
}

void CConsoleLoop::Pause(CDataModel* model, uint64_t seen, bool keyTaken)
{
    // Keys typed ahead are taken one a pause, as they always were: the change a key asked for has then
    // settled before the next key asks for another, which a change still in progress would refuse.
    if (keyTaken)
        m_clock.SleepMs(kLoopPauseMs);
    else if (model != nullptr)
        m_clock.WaitForChange(model->GetStateChangeSignal(), seen, kLoopPauseMs);
    else
        m_supervisor.WaitForDataModel(m_clock, kLoopPauseMs);
}

void CConsoleLoop::ReportProcNotifications()
{
    CDataModel* model = m_supervisor.GetDataModel();
    if (m_settings.runMode != PROC || model == nullptr)
        return;
    Poco::Logger& errors = Poco::Logger::get("ZavError");
    for (int i = 0; i < model->GetNotificationCount(); ++i) {
        const Poco::AutoPtr<CZAVNotification> notification = model->GetNotification(i);
        const char* kind = notification.isNull() ? nullptr : KindOfNotification(notification->GetType());
        if (kind == nullptr)
            continue;
        std::string line = Poco::format("Batch processing - %s: %s", std::string(kind), notification->GetText());
        if (!notification->GetTechnicalDetail().empty())
            line += "\n\t" + notification->GetTechnicalDetail();
        errors.error(line);
    }
}
